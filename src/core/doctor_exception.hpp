#pragma once
#include <stdexcept>
#include <string>

namespace qelvora {

// A rejection meant for the user: its Chinese text is shown unchanged after "发生了错误 - ".
class DoctorException : public std::runtime_error {
public:
    explicit DoctorException(const std::string& text) : std::runtime_error(text) {}
    const std::string text() const { return what(); }
};

}  // namespace qelvora
