#include "io/xlsx_xml_parser.hpp"

#include <fmt/format.h>

#include <cstring>

#include "core/doctor_exception.hpp"

namespace qelvora {
namespace {

// A start tag with its attributes must fit in this many bytes; real tags are a few hundred bytes.
constexpr std::uint64_t kMaxTagBytes = std::uint64_t{64} << 20;

// Between a name's namespace URI and its local name: a character no XML document can hold.
constexpr char kSeparator = '\x01';

}  // namespace

std::string invalid_workbook_text(std::string_view detail) {
    return fmt::format("文件不是有效的xlsx工作簿: {}", detail);
}

XmlPartParser::XmlPartParser(std::string part, XmlChunkSource& source)
    : part_(std::move(part)), source_(source) {
    parser_ = XML_ParserCreateNS("UTF-8", kSeparator);
    if (parser_ == nullptr) throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &start_handler, &end_handler);
    XML_SetCharacterDataHandler(parser_, &text_handler);
    XML_SetStartDoctypeDeclHandler(parser_, &doctype_handler);
    XML_SetNamespaceDeclHandler(parser_, &namespace_start_handler, &namespace_end_handler);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlPartParser::~XmlPartParser() { XML_ParserFree(parser_); }

XmlNs classify_namespace(std::string_view uri) {
    static constexpr std::pair<std::string_view, XmlNs> kKnown[] = {
        {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", XmlNs::Main},
        {"http://purl.oclc.org/ooxml/spreadsheetml/main", XmlNs::Main},
        {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", XmlNs::Relationships},
        {"http://purl.oclc.org/ooxml/officeDocument/relationships", XmlNs::Relationships},
        {"http://schemas.openxmlformats.org/package/2006/relationships", XmlNs::Package},
        {"http://schemas.openxmlformats.org/markup-compatibility/2006", XmlNs::Compatibility},
    };
    for (const auto& [known, ns] : kKnown) {
        if (uri == known) return ns;
    }
    return XmlNs::Other;
}

XmlName XmlPartParser::split_name(const char* name) {
    // One pass for the separator and the length: this runs for every element of a sheet.
    const char* separator = nullptr;
    const char* p = name;
    for (; *p != '\0'; ++p) {
        if (*p == kSeparator) separator = p;
    }
    if (separator == nullptr) return {XmlNs::None, {name, static_cast<std::size_t>(p - name)}};
    return {classify_namespace({name, static_cast<std::size_t>(separator - name)}),
            {separator + 1, static_cast<std::size_t>(p - separator - 1)}};
}

const char* XmlPartParser::attribute(const char** attributes, std::string_view name) {
    for (const char** a = attributes; *a != nullptr; a += 2) {
        if (name == a[0]) return a[1];
    }
    return nullptr;
}

const char* XmlPartParser::attribute(const char** attributes, XmlNs ns, std::string_view local) {
    for (const char** a = attributes; *a != nullptr; a += 2) {
        const XmlName n = split_name(a[0]);
        if (n.ns == ns && n.local == local) return a[1];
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
    if (parser->skip_depth_ > 0) {
        ++parser->skip_depth_;
        return;
    }
    const XmlName n = split_name(name);
    if (!parser->seen_root_) {
        parser->seen_root_ = true;
        if (parser->root_ && (n.ns != parser->root_->ns || n.local != parser->root_->local)) {
            parser->fail(invalid_workbook_text(
                fmt::format("部件 {} 的根元素应为 {}（在其规定的命名空间中）", parser->part_, parser->root_->local)));
            return;
        }
    }
    if (n.ns == XmlNs::Compatibility) {
        // A choice needs an extension this reader does not know; the fallback is read in its place.
        if (n.local != "AlternateContent" && n.local != "Fallback") parser->skip_depth_ = 1;
        return;
    }
    if (n.ns == XmlNs::Main && n.local == "extLst") {
        parser->skip_depth_ = 1;
        return;
    }
    parser->on_start(n, attributes);
}

void XmlPartParser::end_handler(void* self, const XML_Char* name) {
    auto* parser = static_cast<XmlPartParser*>(self);
    parser->fed_at_last_event_ = parser->fed_;
    if (parser->skip_depth_ > 0) {
        --parser->skip_depth_;
        return;
    }
    const XmlName n = split_name(name);
    if (n.ns == XmlNs::Compatibility) return;
    parser->on_end(n);
}

void XmlPartParser::namespace_start_handler(void* self, const XML_Char* prefix, const XML_Char* uri) {
    static_cast<XmlPartParser*>(self)->on_namespace_start(prefix, uri);
}

void XmlPartParser::namespace_end_handler(void* self, const XML_Char* prefix) {
    static_cast<XmlPartParser*>(self)->on_namespace_end(prefix);
}

void XmlPartParser::text_handler(void* self, const XML_Char* text, int length) {
    auto* parser = static_cast<XmlPartParser*>(self);
    parser->fed_at_last_event_ = parser->fed_;
    if (parser->skip_depth_ > 0) return;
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
