#pragma once
// A hardened expat parser over one part of a workbook, fed in chunks. No DTD is accepted (so no
// entity can be declared or expanded, and nothing external is ever loaded), a single tag cannot grow
// without bound, and failures inside handlers are carried out of expat as DoctorException after the
// parser has returned (exceptions never cross expat's C frames).
//
// Names are resolved against their namespaces: an element counts by namespace and local name, so an
// extension's element that shares a local name with a SpreadsheetML one (x15:workbookPr) is not
// taken for it. Extension lists (extLst) and the choices of markup-compatibility blocks
// (mc:AlternateContent) are skipped whole, as a consumer that knows no extension must; the fallback
// of such a block is read as if it stood in its place.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <expat.h>

namespace qelvora {

// Where a part's bytes come from: successive chunks, empty at the end. A chunk stays valid until the
// next call.
class XmlChunkSource {
  public:
    virtual ~XmlChunkSource() = default;
    virtual std::string_view next() = 0;
};

// The namespaces the reader tells apart; the transitional and the strict URI of a namespace are one.
enum class XmlNs : std::uint8_t {
    None,           // no namespace (unprefixed attributes)
    Main,           // SpreadsheetML
    Relationships,  // officeDocument relationships (r:id)
    Package,        // package relationships (.rels parts)
    Compatibility,  // markup compatibility (mc:)
    Other,
};

struct XmlName {
    XmlNs ns = XmlNs::None;
    std::string_view local;
};

// The namespace of a URI.
XmlNs classify_namespace(std::string_view uri);
// The root element a part must have: a part with any other root is refused.
struct XmlRoot {
    XmlNs ns;
    std::string_view local;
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
    // Elements come as namespace and local name; attributes are name/value pairs ending in null, an
    // unprefixed attribute by its plain name, a prefixed one as namespace URI, '\x01', local name.
    virtual void on_start(XmlName name, const char** attributes) = 0;
    virtual void on_end(XmlName name) = 0;
    virtual void on_text(const char* text, int length) = 0;
    // A namespace declaration coming into scope (uri null for xmlns="") and going out of it.
    virtual void on_namespace_start(const char* /*prefix*/, const char* /*uri*/) {}
    virtual void on_namespace_end(const char* /*prefix*/) {}

    // The root element the part must have (checked at its first element); none by default.
    void expect_root(XmlRoot root) { root_ = root; }

    // From a handler: stop after the current event; run() returns true, the next run() goes on.
    void suspend();
    // From a handler: stop with this failure text (the full user text).
    void fail(std::string text);
    // Line of the current event, for messages.
    std::uint64_t line() const;

  public:
    static XmlName split_name(const char* name);
    // The value of the unprefixed attribute with this name, or null.
    static const char* attribute(const char** attributes, std::string_view name);
    // The value of the attribute with this namespace and local name, or null.
    static const char* attribute(const char** attributes, XmlNs ns, std::string_view local);

  private:
    static void XMLCALL start_handler(void* self, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL end_handler(void* self, const XML_Char* name);
    static void XMLCALL text_handler(void* self, const XML_Char* text, int length);
    static void XMLCALL doctype_handler(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int);
    static void XMLCALL namespace_start_handler(void* self, const XML_Char* prefix, const XML_Char* uri);
    static void XMLCALL namespace_end_handler(void* self, const XML_Char* prefix);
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
    std::uint64_t skip_depth_ = 0;  // inside an element that is skipped whole
    bool seen_root_ = false;
    std::optional<XmlRoot> root_;
};

// ---- a fast path for plain element content --------------------------------------------------------

// Receives what scan_plain_content finds, as XmlPartParser's handlers would.
class PlainContentHandler {
  public:
    virtual ~PlainContentHandler() = default;
    virtual void on_start(XmlName name, const char** attributes) = 0;
    virtual void on_end(XmlName name) = 0;
    virtual void on_text(const char* text, int length) = 0;
    // True once a handler met something it refuses: the scan stops and reports false.
    virtual bool refused() const = 0;
};

// The namespace declarations in scope where the content stands.
struct PlainContentScope {
    std::vector<std::string> main_prefixes;      // prefixes bound to SpreadsheetML ("" for the default)
    std::vector<std::string> declared_prefixes;  // every prefix bound to any namespace
};

// Scans element content (what stands between a start tag and its end tag) that uses only the plain
// forms of XML: elements of SpreadsheetML, attributes whose prefixes are declared in scope, the
// predefined entities and character references, and valid characters. Reports to the handler what
// expat would, and returns true when the content is well-formed. Returns false as soon as it meets
// anything else - comments, CDATA, processing instructions, namespace declarations, extension lists,
// other namespaces, line-break normalisation, any malformed markup - or the handler refuses: nothing
// the scan reported then counts, and the caller parses the content with expat, which gives the
// exact answer (and the exact error text).
bool scan_plain_content(std::string_view content, const PlainContentScope& scope, PlainContentHandler& handler);

// The user text for a malformed or unusable workbook: "文件不是有效的xlsx工作簿: {detail}".
std::string invalid_workbook_text(std::string_view detail);

}  // namespace qelvora
