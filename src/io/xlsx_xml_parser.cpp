/*
 * Reads one XML part of a workbook through expat and, separately, scans plain stretches of
 * SpreadsheetML without it. run() pulls chunks from the source and feeds them to expat, whose
 * callbacks land in the static handlers; these drop skipped subtrees, classify the namespace and
 * pass the rest to the on_* methods. From within those calls suspend() makes run() return early,
 * to be resumed by the next run(), while fail() records a text that run() throws once expat has
 * returned. scan_plain_content() reports starts, ends and text to a handler in a similar form, but
 * returns false on input it does not cover, possibly after events have been delivered.
 */
#include "io/xlsx_xml_parser.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/doctor_exception.hpp"
#include "util/text.hpp"

namespace qelvora {
namespace {

// A start tag with its attributes must fit in this many bytes; real tags are a few hundred bytes.
constexpr std::uint64_t kMaxTagBytes = std::uint64_t{64} << 20;

// Between a name's namespace URI and its local name: a character no XML document can hold.
constexpr char kSeparator = '\x01';

}  // namespace

// Text given to fail() is thrown as it stands, so a caller of fail() adds this prefix itself, as
// the handlers below do.
std::string invalid_workbook_text(std::string_view detail) {
    return fmt::format("文件不是有效的xlsx工作簿: {}", detail);
}

// The address of this object is handed to expat as user data, so the object must stay where it is
// while the parser lives.
XmlPartParser::XmlPartParser(std::string part, XmlChunkSource& source)
    : part_(std::move(part)), source_(source) {
    // Names in a namespace arrive as the URI, the separator and the local name in one string.
    // Naming UTF-8 here overrides the encoding the part declares for itself.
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

// Both SpreadsheetML URIs give Main, so the rest of the code need not tell strict from
// transitional parts. The comparison is exact and in list order; the SpreadsheetML URIs come
// first, so the names of ordinary sheet elements are settled after one or two comparisons.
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

// For "uri\x01row" the result is the class of uri and the local name "row". The local name is a
// view into the argument, so for a name from expat it must not be kept beyond the callback.
XmlName XmlPartParser::split_name(const char* name) {
    // One pass for the separator and the length: this runs for every element of a sheet.
    const char* separator = nullptr;
    const char* p = name;
    for (; *p != '\0'; ++p) {
        if (*p == kSeparator) separator = p;
    }
    // None means no namespace at all, as for a plain attribute "r", and is distinct from Other, an
    // unlisted URI.
    if (separator == nullptr) return {XmlNs::None, {name, static_cast<std::size_t>(p - name)}};
    return {classify_namespace({name, static_cast<std::size_t>(separator - name)}),
            {separator + 1, static_cast<std::size_t>(p - separator - 1)}};
}

// The list alternates names and values and ends with a null pointer. The raw name is compared, so
// "r" finds only an unprefixed attribute. An absent attribute gives null, an empty one an empty
// string, and the value lives no longer than the list it came from.
const char* XmlPartParser::attribute(const char** attributes, std::string_view name) {
    for (const char** a = attributes; *a != nullptr; a += 2) {
        if (name == a[0]) return a[1];
    }
    return nullptr;
}

// Works on names in expat's form. PlainScanner passes attribute names as written, such as "p:id",
// which hold no separator and therefore count as having no namespace here.
const char* XmlPartParser::attribute(const char** attributes, XmlNs ns, std::string_view local) {
    for (const char** a = attributes; *a != nullptr; a += 2) {
        const XmlName n = split_name(a[0]);
        if (n.ns == ns && n.local == local) return a[1];
    }
    return nullptr;
}

// To be called from within a callback. expat may still deliver an event after it, such as the end
// of an empty element whose start asked for the pause, so on_end must cope with that. Does nothing
// once the parse is already stopped, which keeps a failure from being turned into a pause.
void XmlPartParser::suspend() {
    if (stopped_) return;
    suspended_ = true;
    stopped_ = true;
    XML_StopParser(parser_, XML_TRUE);
}

// The first failure wins. The text must not be empty, because a non-empty failure_ is the sign by
// which run() knows that the parse was refused.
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
    // Noted before the skip test, so that a long skipped subtree counts as progress and is not
    // taken for one overlong tag in run().
    parser->fed_at_last_event_ = parser->fed_;
    // skip_depth_ counts the open elements of a skipped subtree, its top included. For an extLst
    // holding one ext it goes 1, 2, 1, 0, and neither element reaches on_start or on_end.
    if (parser->skip_depth_ > 0) {
        ++parser->skip_depth_;
        return;
    }
    const XmlName n = split_name(name);
    // Only the first element is compared with root_, and only if root_ is set. A wrong root is
    // refused before on_start has seen anything of the part.
    if (!parser->seen_root_) {
        parser->seen_root_ = true;
        if (parser->root_ && (n.ns != parser->root_->ns || n.local != parser->root_->local)) {
            parser->fail(invalid_workbook_text(
                fmt::format("部件 {} 的根元素应为 {}（在其规定的命名空间中）", parser->part_, parser->root_->local)));
            return;
        }
    }
    // AlternateContent and Fallback are transparent: their own tags are dropped, but their
    // children reach on_start as if they stood directly in the parent. Other elements of this
    // namespace, Choice among them, are skipped with their content.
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
    // The end tag that brings the depth back to 0 belongs to the skipped element itself, whose
    // start was not passed on, so it is swallowed too.
    if (parser->skip_depth_ > 0) {
        --parser->skip_depth_;
        return;
    }
    const XmlName n = split_name(name);
    // Matches the start handler, which held back the starts of these wrappers; otherwise on_end
    // would see an end without a start.
    if (n.ns == XmlNs::Compatibility) return;
    parser->on_end(n);
}

// Forwarded even inside skipped subtrees, so that declarations and their ends stay paired. expat
// gives a null prefix for the default namespace and a null uri where that is undeclared.
void XmlPartParser::namespace_start_handler(void* self, const XML_Char* prefix, const XML_Char* uri) {
    static_cast<XmlPartParser*>(self)->on_namespace_start(prefix, uri);
}

void XmlPartParser::namespace_end_handler(void* self, const XML_Char* prefix) {
    static_cast<XmlPartParser*>(self)->on_namespace_end(prefix);
}

// expat may split one run of text over several calls, at a chunk border or an entity for instance,
// so on_text has to append. The text has no terminating NUL.
void XmlPartParser::text_handler(void* self, const XML_Char* text, int length) {
    auto* parser = static_cast<XmlPartParser*>(self);
    parser->fed_at_last_event_ = parser->fed_;
    if (parser->skip_depth_ > 0) return;
    parser->on_text(text, length);
}

// The parse ends as the declaration opens, before entities of an internal subset are read.
void XmlPartParser::doctype_handler(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* parser = static_cast<XmlPartParser*>(self);
    parser->fail(invalid_workbook_text(fmt::format("部件 {} 含有不允许的DTD声明", parser->part_)));
}

// A recorded failure goes first, since after fail() expat itself could only report that parsing
// was aborted. expat counts columns from 0, hence the added 1.
void XmlPartParser::throw_parse_error() {
    if (!failure_.empty()) throw DoctorException(failure_);
    throw DoctorException(invalid_workbook_text(
        fmt::format("部件 {} 第{}行第{}列XML格式错误: {}", part_, XML_GetCurrentLineNumber(parser_),
                    XML_GetCurrentColumnNumber(parser_) + 1, XML_ErrorString(XML_GetErrorCode(parser_)))));
}

// Returns true when a callback paused the parse and false when the part has been read to its end;
// further calls after that return false again. Errors leave as exceptions from here, after expat
// has returned.
bool XmlPartParser::run() {
    if (finished_) return false;
    if (suspended_) {
        suspended_ = false;
        stopped_ = false;
        // Resuming first works through the rest of the chunk expat already holds. It may pause
        // again there, or run out and fall through to the loop for the next chunk.
        const XML_Status status = XML_ResumeParser(parser_);
        if (status == XML_STATUS_ERROR || !failure_.empty()) throw_parse_error();
        if (status == XML_STATUS_SUSPENDED) return true;
        // The pause came during the closing call, so the document is complete now and expat must
        // not be fed again.
        if (final_fed_) {
            finished_ = true;
            return false;
        }
    }
    for (;;) {
        // An empty chunk means the end of the part, so a source must not return one earlier. It is
        // still passed on as the final piece, which lets expat report a document that breaks off
        // with elements open.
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
        // expat holds back an incomplete tag until its end arrives, so bytes fed without an event
        // measure its length. The count starts at the end of the chunk with the last event and is
        // checked once per chunk. Comments and processing instructions have no handler here and
        // count as well.
        if (fed_ - fed_at_last_event_ > kMaxTagBytes) {
            throw DoctorException(invalid_workbook_text(fmt::format("部件 {} 中有过长的XML标记", part_)));
        }
    }
}

// ---- plain content ---------------------------------------------------------------------------------

namespace {

// Character classes of the scanner, one table lookup per byte.
enum : std::uint8_t { kOther = 0, kNameStart = 1, kNameChar = 2, kSpace = 4 };

// Letters and '_' get 3 (start and inner), digits, '-' and '.' get 2, white space 4. The colon and
// all bytes from 0x80 stay 0: name() treats the colon itself and stops at a non-ASCII letter,
// which makes the scan give up.
constexpr std::array<std::uint8_t, 256> kClass = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = kNameStart | kNameChar;
    for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = kNameStart | kNameChar;
    table['_'] = kNameStart | kNameChar;
    for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = kNameChar;
    table['-'] = kNameChar;
    table['.'] = kNameChar;
    table[' '] = kSpace;
    table['\t'] = kSpace;
    table['\n'] = kSpace;
    table['\r'] = kSpace;
    return table;
}();

// The cast matters: where char is signed, a byte from 0x80 would otherwise be a negative index.
bool is_space(char c) { return (kClass[static_cast<unsigned char>(c)] & kSpace) != 0; }

// Appends the UTF-8 form of a character that XML allows; false for one it does not.
bool append_xml_char(std::string& out, std::uint32_t c) {
    // Needed for numeric references, which can name characters that XML bars: "&#0;" and
    // "&#xD800;" are turned down here.
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    if (allowed) utf8_append(out, static_cast<char32_t>(c));
    return allowed;
}

// The length of the valid UTF-8 sequence of an XML character at p (a byte of 0x80 or more), or 0.
std::size_t utf8_char_length(const unsigned char* p, const unsigned char* end) {
    // Checks the bound before reading, so a sequence cut off by the end of the content gives 0
    // instead of a read past it.
    const auto cont = [&](std::size_t i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    const unsigned char b = p[0];
    if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (b == 0xE0 && p[1] < 0xA0) return 0;   // overlong
        if (b == 0xED && p[1] >= 0xA0) return 0;  // surrogates
        if (b == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) return 0;  // U+FFFE, U+FFFF
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        // Below 0x90 the character would fit in three bytes; after F4, 0x90 or more lies beyond
        // the last code point, as F4 90 80 80 would be U+110000.
        if (b == 0xF0 && p[1] < 0x90) return 0;
        if (b == 0xF4 && p[1] >= 0x90) return 0;
        return 4;
    }
    return 0;
}

// One forward pass with p_ as the only position; the helpers move it on or return false, which
// ends the scan for good. Comments, CDATA sections and processing instructions fail because no
// name follows their '<'. An object serves a single scan.
class PlainScanner {
  public:
    PlainScanner(std::string_view content, const PlainContentScope& scope, PlainContentHandler& handler)
        : p_(content.data()), end_(content.data() + content.size()), scope_(scope), handler_(handler) {}

    // The content is a fragment: several top-level elements, or none, are fine. "<row/><row/>"
    // gives true, while "<row>" gives false at the end because open_ still holds it, although its
    // start was already reported.
    bool scan() {
        while (p_ < end_) {
            if (*p_ == '<') {
                if (!tag() || handler_.refused()) return false;
            } else if (!text() || handler_.refused()) {
                return false;
            }
        }
        return open_.empty();
    }

  private:
    // Character data up to the next '<', checked and decoded as expat would.
    bool text() {
        const char* start = p_;
        const char* run = p_;  // start of the part not yet passed on
        decoded_.clear();
        bool decoding = false;
        while (p_ < end_ && *p_ != '<') {
            const auto c = static_cast<unsigned char>(*p_);
            if (c >= 0x80) {
                if (!skip_utf8_char()) return false;
            } else if (c == '&') {
                // Text is copied only from the first reference on. For "a&amp;b" decoded_ becomes
                // "a", then "a&", run moves to "b", and the tail makes it "a&b", reported in one
                // call.
                if (!decoding) {
                    decoded_.assign(start, static_cast<std::size_t>(p_ - start));
                    decoding = true;
                } else {
                    decoded_.append(run, static_cast<std::size_t>(p_ - run));
                }
                if (!reference(decoded_)) return false;
                run = p_;
            } else if (c == '>') {
                // "]]>" may not stand in content.
                if (p_ - start >= 2 && p_[-1] == ']' && p_[-2] == ']') return false;
                ++p_;
            } else if (c < 0x20 && c != '\t' && c != '\n') {
                return false;  // control characters, and CR, which expat would normalise
            } else {
                ++p_;
            }
        }
        if (decoding) {
            decoded_.append(run, static_cast<std::size_t>(p_ - run));
            handler_.on_text(decoded_.data(), static_cast<int>(decoded_.size()));
        } else {
            // Without references the handler gets a pointer straight into the content. In the
            // other branch it points into decoded_, which the next text overwrites, so a handler
            // must copy what it keeps.
            handler_.on_text(start, static_cast<int>(p_ - start));
        }
        return true;
    }

    // Steps over the multi-byte character at p_; false when it is no valid XML character.
    bool skip_utf8_char() {
        const std::size_t n = utf8_char_length(reinterpret_cast<const unsigned char*>(p_),
                                               reinterpret_cast<const unsigned char*>(end_));
        p_ += n;
        return n != 0;
    }

    // An entity or character reference at p_ ('&'), appended to out.
    bool reference(std::string& out) {
        // Twelve bytes cover the longest form accepted below, "&#x" with seven digits and ';',
        // which is eleven. The limit also stops a stray '&' from searching the rest of the sheet.
        const char* semicolon = static_cast<const char*>(std::memchr(p_, ';', static_cast<std::size_t>(std::min<std::ptrdiff_t>(end_ - p_, 12))));
        if (semicolon == nullptr) return false;
        const std::string_view name(p_ + 1, static_cast<std::size_t>(semicolon - p_ - 1));
        p_ = semicolon + 1;
        if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "amp") {
            out += '&';
        } else if (name == "quot") {
            out += '"';
        } else if (name == "apos") {
            out += '\'';
        } else if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            // Seven digits reach the highest code point, 1114111 in decimal, and even seven hex
            // digits, at most 0xFFFFFFF, cannot overflow 32 bits. The range itself is checked
            // afterwards by append_xml_char.
            if (digits.empty() || digits.size() > 7) return false;
            std::uint32_t value = 0;
            for (const char d : digits) {
                int digit = -1;
                if (d >= '0' && d <= '9') digit = d - '0';
                else if (hex && d >= 'a' && d <= 'f') digit = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F') digit = d - 'A' + 10;
                if (digit < 0) return false;
                // "#x41" gives 4, then 4 * 16 + 1 = 65, the letter A; "#65" gives the same through
                // 6 * 10 + 5.
                value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            }
            return append_xml_char(out, value);
        } else {
            return false;
        }
        return true;
    }

    // A name of ASCII name characters with at most one inner colon; empty when there is none.
    std::string_view name() {
        // A second colon ends the name: for "a:b:c" p_ stops before ":c", where the callers expect
        // white space, '=', '>' or '/', and so return false.
        const char* start = p_;
        if (p_ >= end_ || (kClass[static_cast<unsigned char>(*p_)] & kNameStart) == 0) return {};
        ++p_;
        bool colon = false;
        while (p_ < end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if ((kClass[c] & kNameChar) != 0) {
                ++p_;
            } else if (c == ':' && !colon && p_ + 1 < end_ &&
                       (kClass[static_cast<unsigned char>(p_[1])] & kNameStart) != 0) {
                colon = true;
                ++p_;
            } else {
                break;
            }
        }
        return {start, static_cast<std::size_t>(p_ - start)};
    }

    static bool contains(const std::vector<std::string>& list, std::string_view item) {
        for (const auto& entry : list)
            if (entry == item) return true;
        return false;
    }

    // The element's name in SpreadsheetML; false for any other namespace and for what expat would skip.
    bool element_name(std::string_view qualified, XmlName& out) const {
        // A name without a colon has the empty prefix, so main_prefixes must hold an empty entry
        // for unprefixed elements to be accepted. With "x" listed, "x:c" gives the local name "c".
        const std::size_t colon = qualified.find(':');
        const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
        if (!contains(scope_.main_prefixes, prefix)) return false;
        out = {XmlNs::Main, colon == std::string_view::npos ? qualified : qualified.substr(colon + 1)};
        // out is already filled when this is false. In a start tag, false ends the whole scan, not
        // just the reading of that element.
        return out.local != "extLst" && out.local != "sheetData";
    }

    bool tag() {
        ++p_;
        if (p_ >= end_) return false;
        if (*p_ == '/') {
            ++p_;
            const std::string_view qualified = name();
            while (p_ < end_ && is_space(*p_)) ++p_;
            // Start and end are compared as written, prefix included, so "<x:c></c>" fails even
            // where both prefixes mean SpreadsheetML.
            if (qualified.empty() || p_ >= end_ || *p_ != '>' || open_.empty() || open_.back() != qualified)
                return false;
            ++p_;
            open_.pop_back();
            XmlName element;
            // The result can be ignored: the same qualified name passed this test when its start
            // tag was pushed to open_.
            element_name(qualified, element);
            handler_.on_end(element);
            return true;
        }
        const std::string_view qualified = name();
        XmlName element;
        if (qualified.empty() || !element_name(qualified, element)) return false;
        // Attributes: names and values, each ending in a NUL, then pointers to them.
        scratch_.clear();
        // Offsets are kept instead of pointers because scratch_ may move as it grows. For r="A1"
        // s="2" it holds r, A1, s and 2, each with its NUL, at offsets 0, 2, 5 and 7.
        offsets_.clear();
        for (;;) {
            const char* before = p_;
            while (p_ < end_ && is_space(*p_)) ++p_;
            if (p_ >= end_) return false;
            if (*p_ == '>' || *p_ == '/') break;
            if (p_ == before) return false;  // attributes are apart
            if (!attribute()) return false;
        }
        bool empty = false;
        if (*p_ == '/') {
            ++p_;
            if (p_ >= end_ || *p_ != '>') return false;
            empty = true;
        }
        ++p_;
        pointers_.clear();
        for (const std::size_t offset : offsets_) pointers_.push_back(scratch_.data() + offset);
        // The closing null gives the list the shape XmlPartParser::attribute walks over. The
        // pointers hold until the next start tag refills scratch_.
        pointers_.push_back(nullptr);
        handler_.on_start(element, pointers_.data());
        // An empty element reports its end at once and does not enter open_. The handler is asked
        // in between, so one that refuses at the start gets no end.
        if (empty) {
            if (handler_.refused()) return false;
            handler_.on_end(element);
        } else {
            open_.push_back(qualified);
        }
        return true;
    }

    // Appends one name and value to scratch_ and their two offsets to offsets_. Declarations are
    // refused because scope_ is fixed for the whole scan and could not follow a change of
    // prefixes.
    bool attribute() {
        const std::string_view qualified = name();
        if (qualified.empty()) return false;
        const std::size_t colon = qualified.find(':');
        if (qualified == "xmlns") return false;  // a declaration: expat keeps the scopes
        if (colon != std::string_view::npos) {
            const std::string_view prefix = qualified.substr(0, colon);
            if (prefix == "xmlns") return false;
            // The prefix "xml" is bound by the XML namespace standard itself and needs no
            // declaration.
            if (prefix != "xml" && !contains(scope_.declared_prefixes, prefix)) return false;
        }
        // Two attributes of one name (or one local name under two prefixes, which may be one namespace).
        for (std::size_t i = 0; i < offsets_.size(); i += 2) {
            // Names sit at the even offsets, hence the step of two. "a:id" beside "b:id" is
            // refused because both prefixes may stand for one URI, while "id" beside "a:id"
            // passes, as an unprefixed attribute has no namespace.
            const std::string_view other(scratch_.data() + offsets_[i]);
            if (other == qualified) return false;
            const std::size_t other_colon = other.find(':');
            if (colon != std::string_view::npos && other_colon != std::string_view::npos &&
                other.substr(other_colon) == qualified.substr(colon))
                return false;
        }
        while (p_ < end_ && is_space(*p_)) ++p_;
        if (p_ >= end_ || *p_ != '=') return false;
        ++p_;
        while (p_ < end_ && is_space(*p_)) ++p_;
        if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) return false;
        // Only the same kind of quote closes the value, so the other kind may stand inside it.
        const char quote = *p_++;
        offsets_.push_back(scratch_.size());
        scratch_.append(qualified);
        scratch_ += '\0';
        offsets_.push_back(scratch_.size());
        const char* run = p_;
        while (p_ < end_ && *p_ != quote) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c >= 0x80) {
                if (!skip_utf8_char()) return false;
            } else if (c == '&') {
                // Decodes in place behind the name. A reference cannot add a NUL, since
                // append_xml_char turns 0 down, so the terminators in scratch_ stay unambiguous.
                scratch_.append(run, static_cast<std::size_t>(p_ - run));
                if (!reference(scratch_)) return false;  // a referenced tab stays a tab, as in expat
                run = p_;
            } else if (c < 0x20 || c == '<') {
                return false;  // tab and line breaks are normalised by expat; the rest is malformed
            } else {
                ++p_;
            }
        }
        if (p_ >= end_) return false;
        scratch_.append(run, static_cast<std::size_t>(p_ - run));
        scratch_ += '\0';
        ++p_;
        if (p_ < end_ && !is_space(*p_) && *p_ != '>' && *p_ != '/') return false;
        return true;
    }

    // p_ does not pass end_, and it is compared with end_ before a read, so the content needs no
    // terminating NUL.
    const char* p_;
    const char* end_;
    const PlainContentScope& scope_;
    PlainContentHandler& handler_;
    // The views point into the scanned content, not into scratch_, which the next start tag
    // clears.
    std::vector<std::string_view> open_;  // qualified names of the open elements
    std::string decoded_;
    std::string scratch_;
    std::vector<std::size_t> offsets_;
    std::vector<const char*> pointers_;
};

}  // namespace

// True means that the content was read to its end, its elements are closed and the handler refused
// nothing. After false the handler may hold part of the content, which must be dropped before the
// same stretch is read another way, or rows would count twice.
bool scan_plain_content(std::string_view content, const PlainContentScope& scope, PlainContentHandler& handler) {
    PlainScanner scanner(content, scope, handler);
    return scanner.scan();
}

}  // namespace qelvora
