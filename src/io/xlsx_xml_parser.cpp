#include "io/xlsx_xml_parser.hpp"

#include <fmt/format.h>

#include <cstring>

#include "core/doctor_exception.hpp"

namespace qelvora {
namespace {

// A start tag with its attributes must fit in this many bytes; real tags are a few hundred bytes.
constexpr std::uint64_t kMaxTagBytes = std::uint64_t{64} << 20;

}  // namespace

std::string invalid_workbook_text(std::string_view detail) {
    return fmt::format("文件不是有效的xlsx工作簿: {}", detail);
}

XmlPartParser::XmlPartParser(std::string part, XmlChunkSource& source)
    : part_(std::move(part)), source_(source) {
    parser_ = XML_ParserCreate("UTF-8");
    if (parser_ == nullptr) throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &start_handler, &end_handler);
    XML_SetCharacterDataHandler(parser_, &text_handler);
    XML_SetStartDoctypeDeclHandler(parser_, &doctype_handler);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlPartParser::~XmlPartParser() { XML_ParserFree(parser_); }

std::string_view XmlPartParser::local_name(const char* name) {
    // One pass for the prefix and the length: this runs for every element of a sheet.
    const char* start = name;
    const char* p = name;
    for (; *p != '\0'; ++p) {
        if (*p == ':') start = p + 1;
    }
    return {start, static_cast<std::size_t>(p - start)};
}

const char* XmlPartParser::attribute(const char** attributes, std::string_view name) {
    for (const char** a = attributes; *a != nullptr; a += 2) {
        if (local_name(a[0]) == name) return a[1];
    }
    return nullptr;
}

void XmlPartParser::suspend() {
    if (stopped_) return;
    suspended_ = true;
    stopped_ = true;
    XML_StopParser(parser_, XML_TRUE);
}

void XmlPartParser::fail(std::string text) {
    if (!failure_.empty()) return;
    failure_ = std::move(text);
    // A pending suspension turns into an abort.
    XML_StopParser(parser_, XML_FALSE);
    stopped_ = true;
}

std::uint64_t XmlPartParser::line() const { return XML_GetCurrentLineNumber(parser_); }

void XmlPartParser::start_handler(void* self, const XML_Char* name, const XML_Char** attributes) {
    auto* parser = static_cast<XmlPartParser*>(self);
    parser->fed_at_last_event_ = parser->fed_;
    parser->on_start(local_name(name), attributes);
}

void XmlPartParser::end_handler(void* self, const XML_Char* name) {
    auto* parser = static_cast<XmlPartParser*>(self);
    parser->fed_at_last_event_ = parser->fed_;
    parser->on_end(local_name(name));
}

void XmlPartParser::text_handler(void* self, const XML_Char* text, int length) {
    auto* parser = static_cast<XmlPartParser*>(self);
    parser->fed_at_last_event_ = parser->fed_;
    parser->on_text(text, length);
}

void XmlPartParser::doctype_handler(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* parser = static_cast<XmlPartParser*>(self);
    parser->fail(invalid_workbook_text(fmt::format("部件 {} 含有不允许的DTD声明", parser->part_)));
}

void XmlPartParser::throw_parse_error() {
    if (!failure_.empty()) throw DoctorException(failure_);
    throw DoctorException(invalid_workbook_text(
        fmt::format("部件 {} 第{}行第{}列XML格式错误: {}", part_, XML_GetCurrentLineNumber(parser_),
                    XML_GetCurrentColumnNumber(parser_) + 1, XML_ErrorString(XML_GetErrorCode(parser_)))));
}

bool XmlPartParser::run() {
    if (finished_) return false;
    if (suspended_) {
        suspended_ = false;
        stopped_ = false;
        const XML_Status status = XML_ResumeParser(parser_);
        if (status == XML_STATUS_ERROR || !failure_.empty()) throw_parse_error();
        if (status == XML_STATUS_SUSPENDED) return true;
        if (final_fed_) {
            finished_ = true;
            return false;
        }
    }
    for (;;) {
        const std::string_view chunk = source_.next();
        final_fed_ = chunk.empty();
        fed_ += chunk.size();
        const XML_Status status = XML_Parse(parser_, chunk.data(), static_cast<int>(chunk.size()),
                                            final_fed_ ? XML_TRUE : XML_FALSE);
        if (status == XML_STATUS_ERROR || !failure_.empty()) throw_parse_error();
        if (status == XML_STATUS_SUSPENDED) return true;
        if (final_fed_) {
            finished_ = true;
            return false;
        }
        if (fed_ - fed_at_last_event_ > kMaxTagBytes) {
            throw DoctorException(invalid_workbook_text(fmt::format("部件 {} 中有过长的XML标记", part_)));
        }
    }
}

}  // namespace qelvora
