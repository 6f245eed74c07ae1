#include "check/validation_result.hpp"

namespace qelvora {

std::string_view validation_error_color_value(ValidationErrorColorEnum color) {
    return color == ValidationErrorColorEnum::Red ? "红色错误" : "黄色警告";
}

}  // namespace qelvora
