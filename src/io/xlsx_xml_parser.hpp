#pragma once
// A hardened expat parser over one part of a workbook, fed in chunks. No DTD is accepted (so no
// entity can be declared or expanded, and nothing external is ever loaded), a single tag cannot grow
// without bound, and failures inside handlers are carried out of expat as DoctorException after the
// parser has returned (exceptions never cross expat's C frames).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <expat.h>

namespace qelvora {

// Where a part's bytes come from: successive chunks, empty at the end. A chunk stays valid until the
// next call.
class XmlChunkSource {
  public:
    virtual ~XmlChunkSource() = default;
    virtual std::string_view next() = 0;
};

class XmlPartParser {
  public:
    // part is the name used in messages; source must outlive the parser.
    XmlPartParser(std::string part, XmlChunkSource& source);
    virtual ~XmlPartParser();
    XmlPartParser(const XmlPartParser&) = delete;
    XmlPartParser& operator=(const XmlPartParser&) = delete;

    // Parses on until a handler calls suspend() (returns true) or the part ends (returns false).
    // Throws DoctorException for malformed XML, a DTD, or a failure a handler reported.
    bool run();

    const std::string& part() const { return part_; }

  protected:
    // Element names come without their namespace prefix; attributes are name/value pairs ending in null.
    virtual void on_start(std::string_view name, const char** attributes) = 0;
    virtual void on_end(std::string_view name) = 0;
    virtual void on_text(const char* text, int length) = 0;

    // From a handler: stop after the current event; run() returns true, the next run() goes on.
    void suspend();
    // From a handler: stop with this failure text (the full user text).
    void fail(std::string text);
    // Line of the current event, for messages.
    std::uint64_t line() const;

    static std::string_view local_name(const char* name);
    // The value of the attribute with this local name, or null.
    static const char* attribute(const char** attributes, std::string_view name);

  private:
    static void XMLCALL start_handler(void* self, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL end_handler(void* self, const XML_Char* name);
    static void XMLCALL text_handler(void* self, const XML_Char* text, int length);
    static void XMLCALL doctype_handler(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int);
    [[noreturn]] void throw_parse_error();

    std::string part_;
    XmlChunkSource& source_;
    XML_Parser parser_ = nullptr;
    bool suspended_ = false;
    bool finished_ = false;
    bool stopped_ = false;
    bool final_fed_ = false;
    std::string failure_;
    std::uint64_t fed_ = 0;
    std::uint64_t fed_at_last_event_ = 0;
};

// The user text for a malformed or unusable workbook: "文件不是有效的xlsx工作簿: {detail}".
std::string invalid_workbook_text(std::string_view detail);

}  // namespace qelvora
