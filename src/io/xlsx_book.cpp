/*
 * Opens a spreadsheet package held in memory, edits cells, column widths and sheets, and writes
 * the package back. Parts are inflated and parsed on first use; edit() hands out a part's document
 * and marks it to be saved from there, while parts nobody inflated are copied still compressed.
 * XlsxSheet handles forward to XlsxBookImpl, which finds or creates the cell node, writes the
 * value and derives the cell format. Blocks of rows below the existing ones skip the node tree and
 * stay deflated text until a later edit reaches them or save() splices them in.
 */
#include "io/xlsx_book.hpp"
#include "io/package_part.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include <fmt/format.h>
#include <pugixml.hpp>

#include <zip.h>
#include "core/doctor_exception.hpp"

#include "io/deflated_piece.hpp"
#include "io/zip_reader.hpp"
#include "io/zip_writer.hpp"
#include "util/py_float.hpp"
#include "util/text.hpp"

namespace qelvora {

namespace {

// Rows and columns count from 1, so the last cell of a sheet is XFD1048576: X, F and D stand for
// 24, 6 and 4, and 24 * 676 + 6 * 26 + 4 = 16384. Zero is no position and can therefore mean
// "none" in the code below.
constexpr std::uint32_t kMaxRows = 1048576;
constexpr std::uint32_t kMaxColumns = 16384;
// Compared with utf8_length(), not with the byte count: 20000 characters of three bytes each fit,
// although they take 60000 bytes.
constexpr std::size_t kMaxCellTextLength = 32767;

// Whitespace-only text must survive (a cell holding " "), so such text nodes are kept when parsing.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A namespace prefix is the document's own choice, so "x:Relationship" and "Relationship" must
// compare equal. The view points into the node's name and lives no longer than the node.
std::string_view local_name(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Text and comment children are passed over, and a miss gives a null node. pugixml answers a query
// on a null node with another null node, so calls can be nested and tested once at the end, as
// remove_from_app_properties() does.
pugi::xml_node child_local(const pugi::xml_node& parent, std::string_view name) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && local_name(child) == name) return child;
    }
    return {};
}

// Base 26 without a zero digit, hence the "- 1" before each division. 28 gives rest 27 % 26 = 1,
// "B", then 27 / 26 = 1 gives "A", so "AB"; 26 gives rest 25, "Z", and stops. Column 0 gives an
// empty string.
std::string column_letters(std::uint32_t column) {
    std::string letters;
    while (column > 0) {
        const std::uint32_t rest = (column - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + rest));
        column = (column - 1) / 26;
    }
    return letters;
}

// Callers pass positions from 1 on; row 12 and column 28 give "AB12", which parse_cell_reference()
// reads back to the same pair.
std::string cell_reference(std::uint32_t row, std::uint32_t column) {
    return column_letters(column) + std::to_string(row);
}

// "AB12" → row 12, column 28. Returns false for anything else.
bool parse_cell_reference(std::string_view ref, std::uint32_t& row, std::uint32_t& column) {
    // Capitals are read first, then digits: "AB" is 1 * 26 + 2 = 28. Lower case letters and "$"
    // are refused. The outputs are written at the very end, so a caller's values survive a
    // failure; load_sheet() counts on this for its running column.
    std::size_t i = 0;
    std::uint64_t col = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
        col = col * 26 + static_cast<std::uint64_t>(ref[i] - 'A' + 1);
        // Testing the bound after every letter, and below after every digit, keeps the sums small,
        // so a reference of any length cannot overflow them.
        if (col > kMaxColumns) return false;
        ++i;
    }
    if (i == 0 || i == ref.size()) return false;
    std::uint64_t r = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9') return false;
        r = r * 10 + static_cast<std::uint64_t>(ref[i] - '0');
        if (r > kMaxRows) return false;
    }
    if (r == 0) return false;
    row = static_cast<std::uint32_t>(r);
    column = static_cast<std::uint32_t>(col);
    return true;
}

// The part whose relationships a .rels part holds (the inverse of rels_of).
std::string source_of_rels(std::string_view rels) {
    // The package's own relationships belong to no part; their source is the empty name, the same
    // name open() passes to ask for them.
    if (rels == "_rels/.rels") return {};
    // For "xl/_rels/workbook.xml.rels" the folder is "xl/" and the file "workbook.xml.rels";
    // without its last five characters the result is "xl/workbook.xml".
    const std::size_t marker = rels.rfind("_rels/");
    const std::string_view folder = rels.substr(0, marker);
    std::string_view file = rels.substr(marker + 6);
    file.remove_suffix(5);  // ".rels"
    return std::string(folder) + std::string(file);
}

// XML booleans may be written either way. A missing attribute has an empty value and so counts as
// false.
bool is_true_attribute(const pugi::xml_attribute& attribute) {
    const std::string_view value = attribute.value();
    return value == "1" || value == "true";
}

// Built-in number formats that show dates or times (including the East Asian ones).
bool is_builtin_date_format(std::uint32_t id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

bool is_date_format_code(std::string_view code) {
    // Letters count only outside quotes, brackets and escapes. "yyyy-mm-dd" is a date at its first
    // character, while [Red]0.00 and 0.0"d" are not, because their d sits in brackets or in
    // quotes.
    bool in_quotes = false;
    bool in_brackets = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char ch = code[i];
        if (in_quotes) {
            in_quotes = ch != '"';
        } else if (in_brackets) {
            in_brackets = ch != ']';
        } else if (ch == '"') {
            in_quotes = true;
        } else if (ch == '[') {
            in_brackets = true;
        } else if (ch == '\\' || ch == '_' || ch == '*') {
            ++i;  // the next character is literal or padding
        } else {
            // Setting this bit turns an ASCII capital into its small letter, so "YYYY" and "yyyy"
            // are treated alike.
            const char lower = static_cast<char>(ch | 0x20);
            if (lower == 'y' || lower == 'm' || lower == 'd' || lower == 'h' || lower == 's') return true;
        }
    }
    return false;
}

// Text for a cell: characters XML cannot carry become _xHHHH_, and a literal "_xHHHH_" is protected
// with _x005F_ so that readers do not decode it.
std::string cell_text(std::string_view text) {
    const auto is_hex = [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of multi-byte UTF-8 characters are 0x80 or more and would be negative in a signed
        // char, which would make them look like control characters. As unsigned they pass through
        // unchanged.
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') {
            out += fmt::format("_x{:04X}_", static_cast<unsigned>(ch));
        } else if (ch == '_' && i + 6 < text.size() && text[i + 1] == 'x' && is_hex(text[i + 2]) &&
                   is_hex(text[i + 3]) && is_hex(text[i + 4]) && is_hex(text[i + 5]) && text[i + 6] == '_') {
            // Just the underscore is replaced, and the rest follows as ordinary characters:
            // "_x0041_" becomes "_x005F_x0041_", which a reader decodes back to "_x0041_" and not
            // to "A".
            out += "_x005F_";
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

// Sets tabSelected="1" on the first sheetView start tag before sheetData, in the part's text; false
// (nothing changed) when the text has no such tag in the expected form, so the caller parses the part.
bool select_first_view_in_text(std::string& xml) {
    const auto is_name_end = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '/' || ch == '>'; };
    const auto find_tag = [&](std::string_view local, std::size_t from) -> std::size_t {
        for (std::size_t at = xml.find(local, from); at != std::string::npos; at = xml.find(local, at + 1)) {
            const std::size_t end = at + local.size();
            // The search text also occurs at the start of longer names: "sheetView" is found
            // inside "sheetViews", where the next character is "s", so that hit is skipped.
            if (end >= xml.size() || !is_name_end(xml[end])) continue;
            std::size_t start = at;  // back over an optional prefix to the '<'
            while (start > 0 && xml[start - 1] != '<' && xml[start - 1] != ' ' && xml[start - 1] != '>') --start;
            // The name must begin right after "<", or after "<" and a prefix; the same word in
            // cell text or in an attribute does not qualify.
            if (start == 0 || xml[start - 1] != '<') continue;
            // Whatever stands between "<" and the name must end in a colon. "<x:sheetView" passes,
            // while the closing tag "</sheetView" has a slash there and is passed over.
            if (start != at && xml[at - 1] != ':') continue;
            return at;
        }
        return std::string::npos;
    };
    const std::size_t data = find_tag("sheetData", 0);
    const std::size_t view = find_tag("sheetView", 0);
    if (view == std::string::npos || (data != std::string::npos && view > data)) return false;
    const std::size_t name_end = view + std::string_view("sheetView").size();
    // The start tag's end, quotes honoured.
    std::size_t close = name_end;
    // An attribute value may hold a ">" of its own, so the scan remembers which quote is open and
    // takes no ">" as the tag's end until that same quote closes.
    char quote = 0;
    for (; close < xml.size(); ++close) {
        const char ch = xml[close];
        if (quote) {
            if (ch == quote) quote = 0;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == '>') {
            break;
        }
    }
    if (close >= xml.size()) return false;
    const std::string_view tag(xml.data() + name_end, close - name_end);
    // The leading space makes the match start at an attribute name and not at the tail of a longer
    // one. Other spacing, such as a line break before the name, is not seen by this search.
    const std::size_t attribute = tag.find(" tabSelected=");
    if (attribute == std::string_view::npos) {
        // Goes right behind the element name, so it works for "/>" and ">" endings alike:
        // <sheetView workbookViewId="0"/> becomes <sheetView tabSelected="1" workbookViewId="0"/>.
        // The insertion may move the text and leave tag dangling, so nothing reads tag afterwards.
        xml.insert(name_end, " tabSelected=\"1\"");
        return true;
    }
    const std::size_t value = name_end + attribute + std::string_view(" tabSelected=").size();
    if (value >= close || (xml[value] != '"' && xml[value] != '\'')) return false;
    const std::size_t value_end = xml.find(xml[value], value + 1);
    if (value_end == std::string::npos || value_end > close) return false;
    // Replaces what stands between the quotes and keeps the quotes themselves, so "0", "false" or
    // an empty value all end as "1".
    xml.replace(value + 1, value_end - value - 1, "1");
    return true;
}

// pugixml hands over its output in chunks, so each call appends. Whoever reuses a writer has to
// clear text first, as append_rows() does after each scratch cell.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

// The kinds of format change derive_style() can make. Each value is also half of the key under
// which the derived format is remembered, so a new kind needs its own branch there.
enum class StyleChange { CenterWrap, DateFormat, DateTimeFormat };

// A part larger than this is no workbook we make or edit.
constexpr zip_uint64_t kMaxPartBytes = zip_uint64_t{1} << 30;

// Every entry of the package with its inflated bytes, in archive order. libzip's consistency check is
// left off on purpose: the writer library we use for new workbooks puts Zip64 fields into the local
// headers only, which that check rejects although every spreadsheet program reads such files.
// The opened package: the archive's bytes and libzip's handle on them, kept for the book's life so that
// parts are inflated only when needed and saved unchanged parts are copied compressed as they are.
struct PackageSource {
    // The book's own copy of the package. libzip reads from this buffer without owning it (the 0
    // passed as free flag), so the string must stay unchanged until the archive is discarded; the
    // destructor does that before the members go.
    std::string bytes;
    zip_t* archive = nullptr;

    explicit PackageSource(std::string_view package) : bytes(package) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        archive = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error);
        if (archive == nullptr) {
            // Copied into a string before zip_error_fini() releases what the message may point to.
            const std::string text = zip_error_strerror(&error);
            zip_error_fini(&error);
            // zip_open_from_source() takes over the source when it succeeds; after a failure it
            // still belongs to the caller and has to be freed here.
            if (source != nullptr) zip_source_free(source);
            throw ZipReadError(ZipReadError::Kind::NotZip, "not a workbook package: " + text);
        }
        zip_error_fini(&error);
    }
    // A copy would discard the same archive twice, and its handle would read from the other
    // object's bytes.
    PackageSource(const PackageSource&) = delete;
    PackageSource& operator=(const PackageSource&) = delete;
    ~PackageSource() { zip_discard(archive); }
};

// What is known of an entry without inflating it. The index is its place in the archive, by which
// read_package_entry() opens it and save() copies it; size is the inflated size.
struct PackageEntry {
    std::string name;
    zip_uint64_t index;
    zip_uint64_t size;
    std::optional<std::time_t> mtime;
};

// The entries of the package with their names and sizes, each within the part limit.
std::vector<PackageEntry> list_package(zip_t* archive) {
    std::vector<PackageEntry> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
            throw ZipReadError(ZipReadError::Kind::Corrupt, "workbook package entry without a name");
        }
        // The name in the stat structure belongs to the archive, so the entry takes a copy of its
        // own.
        std::string name = stat.name;
        // Tested while listing, because read_package_entry() allocates a buffer of the declared
        // size before it reads a single byte.
        if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > kMaxPartBytes) {
            throw ZipReadError(ZipReadError::Kind::TooLarge, "workbook part too large: " + name);
        }
        std::optional<std::time_t> mtime;
        if ((stat.valid & ZIP_STAT_MTIME) != 0) mtime = stat.mtime;
        entries.push_back({std::move(name), index, stat.size, mtime});
    }
    return entries;
}

// One entry inflated, its size and checksum verified.
std::string read_package_entry(zip_t* archive, const PackageEntry& entry) {
    zip_file_t* file = zip_fopen_index(archive, entry.index, 0);
    if (file == nullptr) {
        throw ZipReadError(ZipReadError::Kind::Corrupt,
                           fmt::format("cannot read {}: {}", entry.name, zip_error_strerror(zip_get_error(archive))));
    }
    std::string content(static_cast<std::size_t>(entry.size), '\0');
    const zip_int64_t read = content.empty() ? 0 : zip_fread(file, content.data(), content.size());
    char extra = 0;
    // Asking for one byte more than declared exposes an entry that inflates to more than its
    // stated size; too little data shows in the count of the first read.
    const bool longer = zip_fread(file, &extra, 1) > 0;
    const int closed = zip_fclose(file);  // reports a checksum mismatch
    // The file is already closed at this point, so the throw leaks no handle, and any one sign of
    // damage is enough to refuse the part.
    if (read < 0 || static_cast<zip_uint64_t>(read) != entry.size || longer || closed != 0) {
        throw ZipReadError(ZipReadError::Kind::Corrupt, "workbook part damaged: " + entry.name);
    }
    return content;
}

}  // namespace

namespace detail {

// One entry of the package, which moves from compressed, to inflated bytes, to a parsed document,
// each step made when first needed. The document owns all its nodes, so node handles kept in a
// sheet state or in Styles are valid only while the part exists.
struct Part {
    std::string name;
    std::string bytes;                        // inflated on first use (loaded)
    bool loaded = false;
    std::optional<PackageEntry> source;       // its entry in the opened package
    std::unique_ptr<pugi::xml_document> doc;  // parsed on first use
    bool dirty = false;                       // saved from doc instead of bytes
};

// A sheet in two halves: the nodes of its part, indexed by row, and the appended rows below them
// as deflated text. Every appended row number is greater than every key in rows; cell() and
// can_append_rows() keep it so. Until load_sheet() has run, the nodes are null and rows is empty.
struct XlsxSheetState {
    XlsxBookImpl* book = nullptr;
    std::string name;
    std::string sheet_id;
    std::string rel_id;
    std::string part;
    pugi::xml_node root;        // set once loaded
    pugi::xml_node sheet_data;  // <sheetData>
    // Ordered by row number, so the last key is the lowest row on the sheet and upper_bound()
    // finds the row before which a new one belongs. The nodes are handles into the part's
    // document.
    std::map<std::uint32_t, pugi::xml_node> rows;
    // Rows appended below every existing row, kept as their serialized XML, deflated as they come,
    // instead of as nodes: result sheets get hundreds of thousands of cells, which as nodes cost about a
    // kilobyte each and as text some tens of megabytes a workbook. They become nodes again only when a
    // later edit reaches them, and go into the saved part as they are kept.
    DeflatedPiece appended_rows;
    // These four give the range the appended rows cover, so that update_dimension() can count them
    // without inflating anything. They are set, widened and reset together with appended_rows.
    std::uint32_t appended_first_row = 0;  // 0: none
    std::uint32_t appended_last_row = 0;
    std::uint32_t appended_min_column = 0;
    std::uint32_t appended_max_column = 0;
};

// The styles part as cells use it: a cell's "s" attribute is an index into xfs, which mirrors the
// children of cellXfs in order. Formats are only ever added at the end, so indices already written
// in cells stay right.
struct Styles {
    pugi::xml_node style_sheet;
    pugi::xml_node cell_xfs;
    std::vector<pugi::xml_node> xfs;
    std::map<std::pair<std::uint32_t, StyleChange>, std::uint32_t> derived;
    std::map<std::uint32_t, std::string> custom_formats;  // numFmtId → formatCode
};

// The whole state behind XlsxBook. It lives on the heap and each sheet state points back to it,
// which is why moving an XlsxBook does not disturb the sheets.
struct XlsxBookImpl {
    std::unique_ptr<PackageSource> package;
    // Every saved entry carries the opened package's latest time stamp, so saving the same content twice
    // gives the same bytes, whenever it happens.
    std::time_t package_mtime = 0;
    std::vector<std::unique_ptr<Part>> parts;  // package order
    std::string workbook_part;
    std::vector<std::unique_ptr<XlsxSheetState>> sheets;
    std::unique_ptr<Styles> styles;
    bool date1904 = false;

    // A linear search by exact name. The parts sit behind unique_ptr, so the pointer stays valid
    // while other parts are erased, until this part itself goes.
    Part* find(std::string_view name) const {
        for (const auto& part : parts) {
            if (part->name == name) return part.get();
        }
        return nullptr;
    }

    // The part's bytes, inflated from the package when first asked for.
    std::string& content(Part& part) {
        // The reference is to the part's own bytes, so a caller may edit them in place:
        // select_tab() does, and loaded then makes save() write the edited bytes and not the
        // packed original.
        if (!part.loaded) {
            part.bytes = read_package_entry(package->archive, *part.source);
            part.loaded = true;
        }
        return part.bytes;
    }

    pugi::xml_document& xml(std::string_view name) {
        Part* part = find(name);
        if (part == nullptr) throw std::runtime_error(fmt::format("workbook part {} is missing", name));
        // The document is stored only once parsing has succeeded, so a malformed part throws again
        // on the next call and no half-parsed tree stays behind. load_buffer() copies its input,
        // so later changes to the bytes do not reach the document.
        if (!part->doc) {
            auto doc = std::make_unique<pugi::xml_document>();
            const std::string& bytes = content(*part);
            const pugi::xml_parse_result parsed =
                doc->load_buffer(bytes.data(), bytes.size(), kParseFlags, pugi::encoding_auto);
            if (!parsed) {
                throw std::runtime_error(
                    fmt::format("workbook part {} is not well-formed XML: {} at offset {}", name,
                                parsed.description(), parsed.offset));
            }
            part->doc = std::move(doc);
        }
        return *part->doc;
    }

    // Every change to a part's nodes needs its dirty flag, or save() writes the old bytes and the
    // change is lost. The flag is set even if the caller ends up changing nothing; the part is
    // then merely serialized anew.
    pugi::xml_document& edit(std::string_view name) {
        pugi::xml_document& doc = xml(name);
        find(name)->dirty = true;
        return doc;
    }

    // Destroys the part's document as well, so node handles into it must not be used afterwards. A
    // name that is not there is ignored.
    void erase(std::string_view name) {
        std::erase_if(parts, [&](const std::unique_ptr<Part>& part) { return part->name == name; });
    }

    // Targets of the internal relationships of a part, keyed by relationship id.
    std::vector<std::pair<std::string, std::string>> relationships(std::string_view part) {
        std::vector<std::pair<std::string, std::string>> found;
        const std::string rels = rels_of(part);
        if (find(rels) == nullptr) return found;
        for (pugi::xml_node rel : xml(rels).document_element().children()) {
            if (local_name(rel) != "Relationship") continue;
            // External targets are addresses outside the package and name no part.
            if (std::string_view(rel.attribute("TargetMode").value()) == "External") continue;
            found.emplace_back(rel.attribute("Id").value(),
                               resolve_target(part, rel.attribute("Target").value()));
        }
        return found;
    }

    // The first internal target of a relationship whose type ends with the suffix, or "".
    std::string target_of_type(std::string_view part, std::string_view type_suffix) {
        const std::string rels = rels_of(part);
        if (find(rels) == nullptr) return {};
        for (pugi::xml_node rel : xml(rels).document_element().children()) {
            // The type is a long URI of which only the tail matters here. The slash at the start
            // of the suffix asks for a whole last segment, so "/styles" does not match a type
            // ending in "/tableStyles".
            if (local_name(rel) != "Relationship" || !ends_with(rel.attribute("Type").value(), type_suffix))
                continue;
            if (std::string_view(rel.attribute("TargetMode").value()) == "External") continue;
            return resolve_target(part, rel.attribute("Target").value());
        }
        return {};
    }

    // Targets are compared after resolving, so a relative and an absolute spelling of the same
    // part both match, and every relationship to it goes. The next sibling is taken before a
    // removal, since a removed node can no longer lead to it.
    void remove_relationship_to(std::string_view part, std::string_view target) {
        const std::string rels = rels_of(part);
        if (find(rels) == nullptr) return;
        pugi::xml_node root = edit(rels).document_element();
        for (pugi::xml_node rel = root.first_child(); rel;) {
            const pugi::xml_node next = rel.next_sibling();
            if (local_name(rel) == "Relationship" &&
                std::string_view(rel.attribute("TargetMode").value()) != "External" &&
                resolve_target(part, rel.attribute("Target").value()) == target) {
                root.remove_child(rel);
            }
            rel = next;
        }
    }

    // Overrides name parts by absolute path, hence the slash: "xl/worksheets/sheet2.xml" is listed
    // as "/xl/worksheets/sheet2.xml". Defaults by file extension are left alone, because other
    // parts may rely on them.
    void remove_content_type_override(std::string_view part) {
        if (find("[Content_Types].xml") == nullptr) return;
        pugi::xml_node types = edit("[Content_Types].xml").document_element();
        const std::string part_name = "/" + std::string(part);
        for (pugi::xml_node entry = types.first_child(); entry;) {
            const pugi::xml_node next = entry.next_sibling();
            if (local_name(entry) == "Override" && part_name == entry.attribute("PartName").value()) {
                types.remove_child(entry);
            }
            entry = next;
        }
    }

    // Whether any remaining relationships part points at the target.
    bool is_referenced(std::string_view target) {
        // Goes through all .rels parts, inflating and parsing those not read yet, and stops at the
        // first hit. External relationships do not count, as relationships() leaves them out.
        std::vector<std::string> rels_parts;
        for (const auto& part : parts) {
            if (ends_with(part->name, ".rels")) rels_parts.push_back(part->name);
        }
        for (const std::string& rels : rels_parts) {
            for (const auto& [id, resolved] : relationships(source_of_rels(rels))) {
                if (resolved == target) return true;
            }
        }
        return false;
    }

    // Removes a part with its relationships and every part that only it used.
    void remove_part_tree(const std::string& part) {
        // Read first, because the next lines erase the very part that lists them.
        const auto children = relationships(part);
        // The part and its relationships must be gone before is_referenced() is asked below, or
        // its own links would keep all its children alive. The name passed in must not be the
        // Part's own string, which dies here; callers pass separate copies.
        erase(part);
        erase(rels_of(part));
        remove_content_type_override(part);
        for (const auto& [id, child] : children) {
            // A drawing used by two sheets survives the removal of one. The find() test skips
            // children a deeper call has already removed, which also ends the recursion when parts
            // refer to each other in a circle.
            if (find(child) != nullptr && !is_referenced(child)) remove_part_tree(child);
        }
    }

    // Runs once and keeps its result for the book's life. The part is opened through edit(), so it
    // is saved from its nodes from here on. styles is set as the last step, so a failure leaves
    // nothing half loaded.
    Styles& load_styles() {
        if (styles) return *styles;
        const std::string part = target_of_type(workbook_part, "/styles");
        if (part.empty() || find(part) == nullptr) throw std::runtime_error("workbook has no styles part");
        auto loaded = std::make_unique<Styles>();
        loaded->style_sheet = edit(part).document_element();
        loaded->cell_xfs = loaded->style_sheet.child("cellXfs");
        if (!loaded->cell_xfs) {
            throw std::runtime_error("workbook styles have no cell formats");
        }
        // The position in this list is the style number cells refer to, so order and completeness
        // matter.
        for (pugi::xml_node xf : loaded->cell_xfs.children("xf")) loaded->xfs.push_back(xf);
        if (loaded->xfs.empty()) throw std::runtime_error("workbook styles have no cell formats");
        for (pugi::xml_node fmt : loaded->style_sheet.child("numFmts").children("numFmt")) {
            loaded->custom_formats[fmt.attribute("numFmtId").as_uint()] = fmt.attribute("formatCode").value();
        }
        styles = std::move(loaded);
        return *styles;
    }

    // Reuses the id of a custom format with exactly this code. Otherwise the new id is one above
    // the highest in use, but at least 164: with 170 as the highest it is 171, with none it is
    // 164.
    std::uint32_t ensure_number_format(Styles& s, const std::string& code) {
        for (const auto& [id, existing] : s.custom_formats) {
            if (existing == code) return id;
        }
        // Ids below 164 belong to the built-in formats.
        const std::uint32_t id =
            s.custom_formats.empty() ? 164 : std::max(164u, s.custom_formats.rbegin()->first + 1);
        pugi::xml_node formats = s.style_sheet.child("numFmts");
        if (!formats) formats = s.style_sheet.prepend_child("numFmts");  // must come first
        pugi::xml_node entry = formats.append_child("numFmt");
        entry.append_attribute("numFmtId") = id;
        entry.append_attribute("formatCode") = code.c_str();
        s.custom_formats[id] = code;
        // Counted from the entries themselves, so the attribute is right even if it was missing or
        // wrong before.
        std::size_t count = 0;
        for (pugi::xml_node ignored : formats.children("numFmt")) {
            (void)ignored;
            ++count;
        }
        if (!formats.attribute("count")) formats.append_attribute("count");
        formats.attribute("count") = static_cast<unsigned long long>(count);
        return id;
    }

    // The custom table is consulted only when the id is not a built-in date format. A built-in id
    // that is no date and has no custom entry gives false.
    bool has_date_format(const Styles& s, const pugi::xml_node& xf) const {
        const std::uint32_t id = xf.attribute("numFmtId").as_uint();
        if (is_builtin_date_format(id)) return true;
        const auto found = s.custom_formats.find(id);
        return found != s.custom_formats.end() && is_date_format_code(found->second);
    }

    // The cell format that is `base` with the change applied; equal requests share one new format.
    std::uint32_t derive_style(std::uint32_t base, StyleChange change) {
        Styles& s = load_styles();
        // A style number beyond the list falls back to the default format 0, so the lookup below
        // stays in range.
        if (base >= s.xfs.size()) base = 0;
        const auto key = std::make_pair(base, change);
        // Without this memory every styled cell would add a format of its own. With ten formats,
        // centring style 3 appends number 10 and stores it under (3, CenterWrap); the next request
        // for the same pair gets 10 again.
        if (const auto found = s.derived.find(key); found != s.derived.end()) return found->second;

        const pugi::xml_node original = s.xfs[base];
        std::uint32_t result = base;
        if (change == StyleChange::CenterWrap) {
            const pugi::xml_node alignment = original.child("alignment");
            const bool already = std::string_view(alignment.attribute("horizontal").value()) == "center" &&
                                 std::string_view(alignment.attribute("vertical").value()) == "center" &&
                                 is_true_attribute(alignment.attribute("wrapText"));
            if (!already) {
                // The original may be in use by other cells, so the change is made on a copy at
                // the end of cellXfs. Font, fill, border and number format come along with the
                // copy.
                pugi::xml_node copy = s.cell_xfs.append_copy(original);
                pugi::xml_node align = copy.child("alignment");
                if (!align) align = copy.prepend_child("alignment");  // first child of an xf
                for (const char* name : {"horizontal", "vertical", "wrapText"}) {
                    if (!align.attribute(name)) align.append_attribute(name);
                }
                align.attribute("horizontal") = "center";
                align.attribute("vertical") = "center";
                align.attribute("wrapText") = "1";
                if (!copy.attribute("applyAlignment")) copy.append_attribute("applyAlignment");
                copy.attribute("applyAlignment") = "1";
                result = add_xf(s, copy);
            }
        } else if (!has_date_format(s, original)) {
            // Reached only for a cell without a date format, so one the workbook already gave the
            // cell is kept, even where it shows less than the value holds.
            const std::uint32_t id = ensure_number_format(
                s, change == StyleChange::DateFormat ? "yyyy-mm-dd" : "yyyy-mm-dd hh:mm:ss");
            pugi::xml_node copy = s.cell_xfs.append_copy(original);
            if (!copy.attribute("numFmtId")) copy.append_attribute("numFmtId");
            copy.attribute("numFmtId") = id;
            if (!copy.attribute("applyNumberFormat")) copy.append_attribute("applyNumberFormat");
            copy.attribute("applyNumberFormat") = "1";
            result = add_xf(s, copy);
        }
        s.derived[key] = result;
        return result;
    }

    // Expects the node to be already the last child of cellXfs, so that the list and the document
    // agree. The new style number is the old length of the list.
    static std::uint32_t add_xf(Styles& s, pugi::xml_node xf) {
        s.xfs.push_back(xf);
        if (!s.cell_xfs.attribute("count")) s.cell_xfs.append_attribute("count");
        s.cell_xfs.attribute("count") = static_cast<unsigned long long>(s.xfs.size());
        return static_cast<std::uint32_t>(s.xfs.size() - 1);
    }

    // The reference stays valid while other sheets are deleted, because each state has its own
    // allocation. The message is in the users' language, since a wrong sheet name is an error they
    // can correct.
    XlsxSheetState& sheet_state(std::string_view name) {
        for (const auto& state : sheets) {
            if (state->name == name) return *state;
        }
        throw DoctorException(fmt::format("工作簿中不存在工作表：{}", name));
    }

    // Has to run before anything uses root, sheet_data or rows; a second call returns at once.
    // Opening through edit() marks the part dirty, as positions may be written into it here. root
    // is set last, so it also tells that loading was completed.
    void load_sheet(XlsxSheetState& state) {
        if (state.root) return;
        pugi::xml_node root = edit(state.part).document_element();
        if (local_name(root) != "worksheet") {
            throw std::runtime_error(fmt::format("sheet {} is not a worksheet", state.name));
        }
        pugi::xml_node data = root.child("sheetData");
        if (!data) throw std::runtime_error(fmt::format("worksheet {} has no sheetData", state.name));
        // Rows and cells may leave out their positions (then they follow the previous one); make them
        // explicit so that every later lookup can rely on them.
        std::uint32_t row_number = 0;
        // A row without a number follows its predecessor: after row 5 it becomes row 6. A number
        // given in the file restarts the count from there.
        for (pugi::xml_node row : data.children("row")) {
            if (row.attribute("r")) {
                row_number = row.attribute("r").as_uint();
            } else {
                row.append_attribute("r") = ++row_number;
            }
            if (row_number == 0 || row_number > kMaxRows) {
                throw std::runtime_error(fmt::format("worksheet {} has a row outside the sheet", state.name));
            }
            std::uint32_t column = 0;
            for (pugi::xml_node cell : row.children("c")) {
                std::uint32_t r = 0;
                // A good reference moves the running column along: after "B2" a cell without one
                // becomes "C2". A reference that does not parse leaves column as it was and is
                // replaced in the same way.
                if (cell.attribute("r") && parse_cell_reference(cell.attribute("r").value(), r, column))
                    continue;
                ++column;
                if (!cell.attribute("r")) cell.append_attribute("r");
                cell.attribute("r") = cell_reference(row_number, column).c_str();
            }
            // If two rows carry the same number, emplace() keeps the first, and later lookups go
            // to that one.
            state.rows.emplace(row_number, row);
        }
        state.sheet_data = data;
        state.root = root;
    }

    // The style a new cell shows before it has its own: the row's, else the column's.
    std::uint32_t inherited_style(XlsxSheetState& state, const pugi::xml_node& row, std::uint32_t column) {
        // append_rows() passes a null row here; its attributes read as missing, so the column
        // decides. With a col entry of min 2, max 5 and style 7, column 3 gets 7, and a column
        // outside every entry gets the default style 0.
        if (is_true_attribute(row.attribute("customFormat")) && row.attribute("s"))
            return row.attribute("s").as_uint();
        for (pugi::xml_node col : state.root.child("cols").children("col")) {
            if (col.attribute("min").as_uint() <= column && column <= col.attribute("max").as_uint()) {
                return col.attribute("style").as_uint();
            }
        }
        return 0;
    }

    // Finds the cell or creates it in its right place, since rows and cells have to stand in
    // ascending order in the file. An existing cell is returned untouched; a new one gets its
    // reference and its inherited style, but no value.
    pugi::xml_node cell(XlsxSheetState& state, std::uint32_t row_number, std::uint32_t column) {
        if (row_number == 0 || row_number > kMaxRows || column == 0 || column > kMaxColumns) {
            throw std::invalid_argument(
                fmt::format("cell ({}, {}) lies outside the sheet", row_number, column));
        }
        load_sheet(state);
        // The edit may hit an appended row or lie between or below them, so they have to become
        // nodes before the row is looked up. Rows above the first appended one leave the deflated
        // text as it is.
        if (state.appended_first_row != 0 && row_number >= state.appended_first_row) materialize_appended(state);
        pugi::xml_node row;
        if (const auto found = state.rows.find(row_number); found != state.rows.end()) {
            row = found->second;
        } else {
            // The first row with a greater number is where the new one goes in front: with rows 2
            // and 5 present, row 4 is inserted before 5. If there is none, the row goes to the
            // end.
            const auto after = state.rows.upper_bound(row_number);
            row = after == state.rows.end() ? state.sheet_data.append_child("row")
                                            : state.sheet_data.insert_child_before("row", after->second);
            row.append_attribute("r") = row_number;
            state.rows.emplace(row_number, row);
        }
        // Cells are usually written left to right, so search from the row's end.
        pugi::xml_node before;
        // Stops at the first cell left of the wanted column. With B and D present and C wanted, D
        // is passed, B becomes the anchor and the new cell follows it.
        for (pugi::xml_node existing = row.last_child(); existing; existing = existing.previous_sibling()) {
            if (std::string_view(existing.name()) != "c") continue;
            std::uint32_t r = 0;
            std::uint32_t c = 0;
            parse_cell_reference(existing.attribute("r").value(), r, c);
            if (c == column) return existing;
            if (c < column) {
                before = existing;
                break;
            }
        }
        pugi::xml_node created;
        if (before) {
            created = row.insert_child_after("c", before);
        } else {
            // No cell stands further left, so the new one comes before the first cell, or at the
            // very front of a row that has none, ahead of any other child element.
            pugi::xml_node first_cell = row.child("c");
            created = first_cell ? row.insert_child_before("c", first_cell) : row.prepend_child("c");
        }
        created.append_attribute("r") = cell_reference(row_number, column).c_str();
        const std::uint32_t style = inherited_style(state, row, column);
        if (style != 0) created.append_attribute("s") = style;
        row.remove_attribute("spans");  // a hint for readers that would now be wrong
        return created;
    }

    std::uint32_t style_of(const pugi::xml_node& c) const { return c.attribute("s").as_uint(); }

    void set_style(pugi::xml_node c, std::uint32_t style) {
        if (!c.attribute("s")) c.append_attribute("s");
        c.attribute("s") = style;
    }

    void center_wrap(pugi::xml_node c) { set_style(c, derive_style(style_of(c), StyleChange::CenterWrap)); }

    // Date serial as the workbook counts days (1900 system with its leap-year quirk, or 1904), or
    // nothing for a date the workbook cannot show.
    std::optional<double> date_serial(const Date& date, double day_fraction) const {
        using namespace std::chrono;
        const sys_days day{date.ymd};
        // In the 1904 system, 1 January 1904 is day 0, and earlier dates have no serial;
        // write_value() then stores them as text.
        if (date1904) {
            const auto days = (day - sys_days{1904y / January / 1}).count();
            if (days < 0) return std::nullopt;
            return static_cast<double>(days) + day_fraction;
        }
        // In the 1900 system, 1 January 1900 counts from 31 December 1899 and gives 1, 28 February
        // gives 59, and 1 March counts from 30 December and gives 61. Serial 60 is thus never
        // produced.
        if (day < sys_days{1900y / January / 1}) return std::nullopt;
        // Serial 60 is the 29 February 1900 that never was; earlier dates count from 31 December 1899.
        const auto epoch = day < sys_days{1900y / March / 1} ? sys_days{1899y / December / 31}
                                                             : sys_days{1899y / December / 30};
        return static_cast<double>((day - epoch).count()) + day_fraction;
    }

    void write_value(pugi::xml_node c, const CellValue& value) {
        // An absent value leaves the cell alone, with any value, formula and type it already had.
        // It does not clear the cell.
        if (is_absent(value)) return;
        // A formula, an old value or inline text left beside the new value would contradict it, so
        // all of them go, and with them the type that described them. The style stays.
        for (const char* child : {"f", "v", "is"}) {
            while (pugi::xml_node old = c.child(child)) c.remove_child(old);
        }
        c.remove_attribute("t");
        const auto put_number = [&](const std::string& text) {
            // Put in front, because the value has to come before any extension element the cell
            // may carry. The same holds for the inline text below.
            c.prepend_child("v").text().set(text.c_str());
        };
        const auto put_text = [&](std::string_view text) {
            if (utf8_length(text) > kMaxCellTextLength) {
                throw std::invalid_argument(
                    fmt::format("text of {} characters does not fit a cell (at most {})", utf8_length(text),
                                kMaxCellTextLength));
            }
            c.append_attribute("t") = "inlineStr";
            pugi::xml_node t = c.prepend_child("is").append_child("t");
            // Without this attribute readers may drop leading and trailing blanks, and a cell
            // holding just " " would come back empty.
            t.append_attribute("xml:space") = "preserve";
            t.text().set(cell_text(text).c_str());
        };
        if (const auto* b = std::get_if<bool>(&value)) {
            c.append_attribute("t") = "b";
            put_number(*b ? "1" : "0");
        } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
            put_number(std::to_string(*i));
        } else if (const auto* d = std::get_if<double>(&value)) {
            // The file format has no NaN or infinity; keep the value readable as text.
            if (std::isfinite(*d)) {
                // fmt prints the shortest digits that read back as the same double, so 0.1 is
                // stored as 0.1 and no precision is lost.
                put_number(fmt::format("{}", *d));
            } else {
                put_text(py_float_repr(*d));
            }
        } else if (const auto* s = std::get_if<std::string>(&value)) {
            put_text(*s);
        } else if (const auto* date = std::get_if<Date>(&value)) {
            if (const auto serial = date_serial(*date, 0)) {
                put_number(fmt::format("{}", *serial));
                // Without a date format the serial would show as a plain number. The style is
                // derived from the one the cell has now, so its font and borders stay.
                set_style(c, derive_style(style_of(c), StyleChange::DateFormat));
            } else {
                put_text(date->iso());
            }
        } else {
            // The time becomes a fraction of a day: 18:00 is 64800 / 86400 = 0.75, so 1 March 1900
            // at 18:00 is stored as 61.75.
            const auto& dt = std::get<DateTime>(value);
            const double fraction =
                (dt.hour() * 3600.0 + dt.minute() * 60.0 + dt.second() + dt.microsecond() / 1e6) / 86400.0;
            if (const auto serial = date_serial(dt.date(), fraction)) {
                put_number(fmt::format("{}", *serial));
                set_style(c, derive_style(style_of(c), StyleChange::DateTimeFormat));
            } else {
                put_text(dt.display());
            }
        }
    }

    // Whether rows from first_row on lie below every row the sheet holds, so they can be appended as text.
    bool can_append_rows(XlsxSheetState& state, std::uint32_t first_row) {
        // With nodes up to row 3, a block starting at row 4 may be appended and one starting at
        // row 3 may not. Loading comes first, since rows is empty before it and would allow
        // anything.
        load_sheet(state);
        if (!state.rows.empty() && state.rows.rbegin()->first >= first_row) return false;
        // A block may also follow earlier appended rows, with or without a gap. With none appended
        // the value is 0, so every real row number passes.
        return state.appended_last_row < first_row;
    }

    // Writes each row exactly as cell(), write_value() and center_wrap() would, straight as text for
    // texts, numbers, booleans and absent values; other values (dates, texts with a carriage return,
    // non-finite numbers) go through a scratch node so that their form stays the node path's.
    void append_rows(XlsxSheetState& state, const std::vector<std::vector<CellValue>>& rows,
                     std::uint32_t first_row, std::uint32_t first_column) {
        // The rows are kept outside the node tree, so only the dirty flag makes save() take the
        // path that adds them; otherwise the part could go out without them.
        edit(state.part);
        // The text goes to the deflater a batch at a time. A row that fails is left out whole; the rows
        // before it stay, as they would cell by cell.
        constexpr std::size_t kBatchBytes = std::size_t{1} << 20;
        PieceDeflater deflater(state.appended_rows);
        std::string out;
        // A batch is flushed only at the start of a row and can run past its limit by the last row
        // written; the extra quarter spares a reallocation for that in usual cases.
        out.reserve(kBatchBytes + (kBatchBytes >> 2));
        std::size_t row_start = 0;
        const auto close_deflater = [&] {
            // row_start marks the beginning of the row in progress, so cutting there drops a
            // half-written row. After a completed row it equals the length of the text and nothing
            // is cut.
            out.resize(row_start);
            deflater.write(out);
            deflater.close(false);
        };
        pugi::xml_document scratch;
        StringWriter scratch_out;
        // A new row has no style of its own, so a new cell's inherited style is its column's; the style a
        // centred cell of a plain value ends with is derived once per column.
        std::vector<std::uint32_t> column_style;
        std::vector<std::uint32_t> centred_style;
        try {
            for (std::size_t k = 0; k < rows.size(); ++k) {
                const auto& values = rows[k];
                // Skipped before the range is updated, so empty rows at the end of a block do not
                // extend it. The row number comes from k and still moves on.
                if (values.empty()) continue;  // a row without values gets no element, as cell by cell
                if (out.size() >= kBatchBytes) {
                    deflater.write(out);
                    out.clear();
                }
                row_start = out.size();
                const std::uint32_t row_number = first_row + static_cast<std::uint32_t>(k);
                const auto last_column = first_column + static_cast<std::uint32_t>(values.size()) - 1;
                // The same limits cell() enforces, but tested for the whole row at once, before
                // any of its text is written.
                if (row_number > kMaxRows || first_column == 0 || last_column > kMaxColumns) {
                    throw std::invalid_argument(
                        fmt::format("cell ({}, {}) lies outside the sheet", row_number, last_column));
                }
                // Grows with the widest row so far. Entry m belongs to column first_column + m, so
                // with first_column 3 the entry 0 is column C. Each column is thus looked up and
                // its centred style derived once, not once per cell.
                while (column_style.size() < values.size()) {
                    const auto column = first_column + static_cast<std::uint32_t>(column_style.size());
                    column_style.push_back(inherited_style(state, pugi::xml_node(), column));
                    centred_style.push_back(derive_style(column_style.back(), StyleChange::CenterWrap));
                }
                fmt::format_to(std::back_inserter(out), "<row r=\"{}\">", row_number);
                for (std::size_t m = 0; m < values.size(); ++m) {
                    const std::uint32_t column = first_column + static_cast<std::uint32_t>(m);
                    // A refusal leaves out untouched, so the scratch cell's text can simply be
                    // added in its place.
                    if (!append_cell_text(out, row_number, column, column_style[m], centred_style[m], values[m])) {
                        pugi::xml_node c = scratch.append_child("c");
                        c.append_attribute("r") = cell_reference(row_number, column).c_str();
                        // The scratch cell starts as cell() would create it, with the inherited
                        // style and nothing else, so the same two calls as in set_value_centered()
                        // lead to the same result.
                        if (column_style[m] != 0) c.append_attribute("s") = column_style[m];
                        write_value(c, values[m]);
                        center_wrap(c);
                        c.print(scratch_out, "", pugi::format_raw, pugi::encoding_utf8);
                        out += scratch_out.text;
                        scratch_out.text.clear();
                        // Keeps the scratch document at the size of one cell, however many dates a
                        // block holds.
                        scratch.reset();
                    }
                }
                out += "</row>";
                row_start = out.size();
                // The range is updated only when the row is complete, so it never covers a row
                // that failed. The first row and the first minimum are set directly, because 0
                // means "none" and would otherwise win every comparison.
                if (state.appended_first_row == 0) {
                    state.appended_first_row = row_number;
                    state.appended_min_column = first_column;
                }
                state.appended_last_row = row_number;
                state.appended_min_column = std::min(state.appended_min_column, first_column);
                state.appended_max_column = std::max(state.appended_max_column, last_column);
            }
        } catch (...) {
            // Rows finished before the error are still in out, so they are flushed here as on the
            // normal way out, and the error then goes on to the caller.
            close_deflater();
            throw;
        }
        close_deflater();
    }

    // One cell as the node path would print it; false for a value it leaves to that path.
    static bool append_cell_text(std::string& out, std::uint32_t row, std::uint32_t column, std::uint32_t inherited,
                                 std::uint32_t centred, const CellValue& value) {
        // Type and text are worked out before anything is added to out, so every return of false
        // leaves it unchanged. The number 5 in A3 with centred style 4 and no inherited style
        // becomes <c r="A3" s="4"><v>5</v></c>.
        const char* type = nullptr;
        std::string text;
        bool inline_string = false;
        if (is_absent(value)) {
        } else if (const auto* b = std::get_if<bool>(&value)) {
            type = "b";
            text = *b ? "1" : "0";
        } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
            text = std::to_string(*i);
        } else if (const auto* d = std::get_if<double>(&value)) {
            if (!std::isfinite(*d)) return false;
            text = fmt::format("{}", *d);
        } else if (const auto* s = std::get_if<std::string>(&value)) {
            if (s->find('\r') != std::string::npos) return false;
            if (utf8_length(*s) > kMaxCellTextLength) return false;  // the node path refuses it
            type = "inlineStr";
            inline_string = true;
            text = cell_text(*s);
        } else {
            return false;  // dates take a date style on the node path
        }
        out += "<c r=\"";
        out += cell_reference(row, column);
        out += '"';
        // The node path appends the style after the type when the cell had no style of its own.
        const auto put_style = [&] { fmt::format_to(std::back_inserter(out), " s=\"{}\"", centred); };
        // With an inherited style the node path has the "s" attribute before the type is added, so
        // here too it comes first; without one it follows the type.
        if (inherited != 0) put_style();
        if (type) {
            out += " t=\"";
            out += type;
            out += '"';
        }
        if (inherited == 0) put_style();
        if (is_absent(value)) {
            out += "/>";
            return true;
        }
        if (inline_string) {
            out += "><is><t xml:space=\"preserve\">";
            // Escapes the characters that could be read as markup in element text; quotes need no
            // escaping there. cell_text() has already replaced the control characters.
            for (const char ch : text) {
                switch (ch) {
                    case '&': out += "&amp;"; break;
                    case '<': out += "&lt;"; break;
                    case '>': out += "&gt;"; break;
                    default: out += ch;
                }
            }
            out += "</t></is></c>";
        } else {
            out += "><v>";
            out += text;
            out += "</v></c>";
        }
        return true;
    }

    // Turns the appended rows into nodes of the sheet, for an edit that reaches them.
    void materialize_appended(XlsxSheetState& state) {
        // With nothing appended there is nothing to parse, and the sheet stays as it is.
        if (state.appended_first_row == 0) return;
        // Remembered so that the loop below enters only the new rows into the index. It is null
        // when sheetData was empty, and then the new rows start at its first child.
        pugi::xml_node last_before = state.sheet_data.last_child();
        const std::string text = inflate_piece(state.appended_rows);
        const pugi::xml_parse_result parsed = state.sheet_data.append_buffer(
            text.data(), text.size(),
            // The text is our own output: a carriage return in it is a value's, not a line end to normalise.
            kParseFlags & ~pugi::parse_eol, pugi::encoding_utf8);
        if (!parsed) throw std::logic_error("appended rows do not parse again");
        pugi::xml_node row = last_before ? last_before.next_sibling() : state.sheet_data.first_child();
        for (; row; row = row.next_sibling()) {
            if (std::string_view(row.name()) == "row") state.rows.emplace(row.attribute("r").as_uint(), row);
        }
        // Once the rows exist as nodes the text must go, or save() would write them twice.
        // Resetting the range also lets can_append_rows() start a new block below them.
        state.appended_rows = DeflatedPiece();
        state.appended_first_row = state.appended_last_row = 0;
        state.appended_min_column = state.appended_max_column = 0;
    }

    // The sheet part's XML before and after the appended rows, which go at the end of sheetData.
    std::pair<std::string, std::string> serialize_sheet(XlsxSheetState& state, pugi::xml_document& doc) {
        static constexpr std::string_view kMarker = "qelvora-appended-rows";
        // The marker shows where sheetData ends in the output. It also forces separate start and
        // end tags: an empty sheetData would print as one closed tag, with no place between to put
        // the rows.
        pugi::xml_node marker = state.sheet_data.append_child(pugi::node_comment);
        marker.set_value(std::string(kMarker).c_str());
        StringWriter out;
        doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
        // Taken out again before anything can throw, so the document is as it was and save() can
        // be called again.
        state.sheet_data.remove_child(marker);
        const std::string comment = "<!--" + std::string(kMarker) + "-->";
        // A comment cannot come from cell text, where "<" is escaped, and the last match is the
        // one at the end of the rows. What precedes it is the head, what follows it the tail.
        const std::size_t at = out.text.rfind(comment);
        if (at == std::string::npos) throw std::logic_error("appended-rows marker lost");
        std::string tail = out.text.substr(at + comment.size());
        out.text.resize(at);
        return {std::move(out.text), std::move(tail)};
    }

    void update_dimension(XlsxSheetState& state) {
        // A sheet that was not loaded has not changed in its cells, and its dimension stays as the
        // file gave it.
        if (!state.root) return;
        // Starts from the range of the appended rows, which are not among the nodes; with none,
        // all four are 0 and the first cell found sets them. Cells B2 and D5 give "B2:D5", a
        // single cell gives just "B2".
        std::uint32_t min_row = state.appended_first_row, max_row = state.appended_last_row;
        std::uint32_t min_col = state.appended_min_column, max_col = state.appended_max_column;
        for (const auto& [number, row] : state.rows) {
            for (pugi::xml_node c : row.children("c")) {
                std::uint32_t r = 0, col = 0;
                if (!parse_cell_reference(c.attribute("r").value(), r, col)) continue;
                if (min_row == 0 || r < min_row) min_row = r;
                max_row = std::max(max_row, r);
                if (min_col == 0 || col < min_col) min_col = col;
                max_col = std::max(max_col, col);
            }
        }
        pugi::xml_node dimension = state.root.child("dimension");
        if (!dimension) return;  // optional; readers compute it themselves
        const std::string ref =
            min_row == 0 ? "A1"
            : (min_row == max_row && min_col == max_col)
                ? cell_reference(min_row, min_col)
                : cell_reference(min_row, min_col) + ":" + cell_reference(max_row, max_col);
        if (!dimension.attribute("ref")) dimension.append_attribute("ref");
        dimension.attribute("ref") = ref.c_str();
    }

    void set_column_width(XlsxSheetState& state, std::uint32_t column, double width) {
        if (column == 0 || column > kMaxColumns) {
            throw std::invalid_argument(fmt::format("column {} lies outside the sheet", column));
        }
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // refused as well.
        if (!(width >= 0 && width <= 255))
            throw std::invalid_argument(fmt::format("column width {} out of range", width));
        load_sheet(state);
        pugi::xml_node cols = state.root.child("cols");
        if (!cols) cols = state.root.insert_child_before("cols", state.sheet_data);  // cols precede sheetData
        pugi::xml_node target;
        // The entries are ranges in ascending order. The loop passes those that end before the
        // column, and stops either at the range that holds it or at the first one beyond it,
        // before which a new entry belongs.
        for (pugi::xml_node col = cols.child("col"); col; col = col.next_sibling("col")) {
            const std::uint32_t min = col.attribute("min").as_uint();
            const std::uint32_t max = col.attribute("max").as_uint();
            if (column < min) {
                target = cols.insert_child_before("col", col);
                target.append_attribute("min") = column;
                target.append_attribute("max") = column;
                break;
            }
            if (column > max) continue;
            // Split the range so that only this column changes; the parts keep their attributes.
            if (min < column) {
                // The copies are made while col still has its full range. With 2 to 6 and column
                // 4, the left copy becomes 2 to 3, the right copy 5 to 6, and col itself shrinks
                // to 4.
                pugi::xml_node left = cols.insert_copy_before(col, col);
                left.attribute("max") = column - 1;
            }
            if (column < max) {
                pugi::xml_node right = cols.insert_copy_after(col, col);
                right.attribute("min") = column + 1;
            }
            col.attribute("min") = column;
            col.attribute("max") = column;
            target = col;
            break;
        }
        // No range holds the column or lies beyond it, so the new entry is the last one.
        if (!target) {
            target = cols.append_child("col");
            target.append_attribute("min") = column;
            target.append_attribute("max") = column;
        }
        if (!target.attribute("width")) target.append_attribute("width");
        target.attribute("width") = width;
        if (!target.attribute("customWidth")) target.append_attribute("customWidth");
        target.attribute("customWidth") = "1";
    }

    void delete_sheet(std::string_view name);
    void select_tab(XlsxSheetState& state);
    void remove_from_app_properties(std::string_view name);
    void remove_from_calc_chain(const std::string& sheet_id);
};

}  // namespace detail

namespace {

using detail::XlsxBookImpl;
using detail::XlsxSheetState;

// A defined name's formula that points into the sheet ('表1'!$A$1 or 表1!$A$1).
bool formula_references_sheet(std::string_view formula, std::string_view sheet) {
    // Quoted names write an apostrophe twice: the sheet A'B appears in a formula as 'A''B'!.
    const std::string quoted = "'" + replace_all(sheet, "'", "''") + "'!";
    if (formula.find(quoted) != std::string_view::npos) return true;
    const std::string plain = std::string(sheet) + "!";
    for (std::size_t at = formula.find(plain); at != std::string_view::npos;
         at = formula.find(plain, at + 1)) {
        // An unquoted name counts only at the start or behind an operator or separator. Otherwise
        // "Sheet1!" would be found inside "MySheet1!$A$1"; after such a hit the search goes on to
        // the next one.
        if (at == 0 || std::string_view("=,(:+-*/&^<> ").find(formula[at - 1]) != std::string_view::npos)
            return true;
    }
    return false;
}

}  // namespace

// Removes the sheet from everything that names or counts it: the sheet list, defined names, tab
// positions, relationships, calculation chain and application properties, then its parts. Both
// checks come before the first edit, so a refused deletion changes nothing. Handles to the deleted
// sheet are dead afterwards.
void detail::XlsxBookImpl::delete_sheet(std::string_view name) {
    const auto it =
        std::find_if(sheets.begin(), sheets.end(), [&](const auto& s) { return s->name == name; });
    if (it == sheets.end()) throw DoctorException(fmt::format("工作簿中不存在工作表：{}", name));
    if (sheets.size() == 1)
        throw std::runtime_error(fmt::format("cannot delete {}: a workbook needs one sheet", name));
    // The position before removal, which is what localSheetId, activeTab and firstSheet count by.
    // Every position behind it moves down by one.
    const auto index = static_cast<unsigned>(it - sheets.begin());
    const XlsxSheetState& state = **it;

    pugi::xml_node workbook = edit(workbook_part).document_element();
    pugi::xml_node sheets_node = workbook.child("sheets");
    for (pugi::xml_node entry = sheets_node.child("sheet"); entry; entry = entry.next_sibling("sheet")) {
        if (name == entry.attribute("name").value()) {
            sheets_node.remove_child(entry);
            break;
        }
    }

    // Names local to a sheet refer to it by position; names that point into it would turn into #REF!.
    if (pugi::xml_node names = workbook.child("definedNames")) {
        for (pugi::xml_node defined = names.child("definedName"); defined;) {
            const pugi::xml_node next = defined.next_sibling("definedName");
            pugi::xml_attribute local = defined.attribute("localSheetId");
            // When sheet 1 is deleted, a name local to sheet 1 goes, a name local to sheet 2
            // becomes local to 1, and one local to sheet 0 stays. Names without a local sheet go
            // only if their formula points into the sheet.
            if ((local && local.as_uint() == index) || formula_references_sheet(defined.text().get(), name)) {
                names.remove_child(defined);
            } else if (local && local.as_uint() > index) {
                local = local.as_uint() - 1;
            }
            defined = next;
        }
        if (!names.child("definedName")) workbook.remove_child(names);
    }

    const unsigned remaining = static_cast<unsigned>(sheets.size() - 1);
    bool select_active = false;
    unsigned active_index = 0;
    for (pugi::xml_node view : workbook.child("bookViews").children("workbookView")) {
        for (const char* attribute : {"activeTab", "firstSheet"}) {
            pugi::xml_attribute position = view.attribute(attribute);
            // A missing attribute reads as 0, its default, so deleting the first sheet counts as
            // deleting the active one even if activeTab is not written. The attribute is changed
            // only where it exists.
            const unsigned old = position.as_uint();
            unsigned now = old > index ? old - 1 : old;
            // Keeps the position inside the shorter list: of three sheets with tab 2 active,
            // deleting sheet 2 leaves two, and the active tab becomes 1.
            if (now >= remaining) now = remaining - 1;
            if (position) position = now;
            if (std::string_view(attribute) == "activeTab") {
                select_active = old == index;
                active_index = now;
            }
        }
    }

    // The following steps still read the sheet's part name and id from state, so the state is
    // erased last of all.
    remove_relationship_to(workbook_part, state.part);
    remove_from_calc_chain(state.sheet_id);
    remove_from_app_properties(name);
    remove_part_tree(state.part);
    sheets.erase(it);

    // The sheet that takes over the active tab is shown selected, as the deleted one was.
    if (select_active) select_tab(*sheets[active_index]);
}

// Marks the sheet's first view as selected. A sheet not yet parsed is edited as text: parsing a result
// sheet of hundreds of thousands of cells only to set one attribute cost most of a copy's memory.
void detail::XlsxBookImpl::select_tab(XlsxSheetState& state) {
    Part* part = find(state.part);
    // The text route is open only while the part has no document; once it has one, save() writes
    // the document and an edit of the bytes would be lost.
    if (part != nullptr && !part->doc && select_first_view_in_text(content(*part))) return;
    load_sheet(state);
    if (pugi::xml_node view = state.root.child("sheetViews").child("sheetView")) {
        if (!view.attribute("tabSelected")) view.append_attribute("tabSelected");
        view.attribute("tabSelected") = "1";
    }
}

void detail::XlsxBookImpl::remove_from_calc_chain(const std::string& sheet_id) {
    const std::string part = target_of_type(workbook_part, "/calcChain");
    if (part.empty() || find(part) == nullptr) return;
    pugi::xml_node chain = edit(part).document_element();
    // A cell without "i" belongs to the sheet of the cell before it; every kept cell gets its sheet
    // written out so that removing cells cannot move the rest to another sheet.
    std::string current;
    for (pugi::xml_node c = chain.child("c"); c;) {
        const pugi::xml_node next = c.next_sibling("c");
        if (c.attribute("i")) current = c.attribute("i").value();
        // If A1 has i=1, B1 none, C1 i=2 and D1 none, deleting sheet id 2 removes C1 and also D1,
        // which took its sheet from C1; B1 gets i=1 written out.
        if (current == sheet_id) {
            chain.remove_child(c);
        } else if (!current.empty() && !c.attribute("i")) {
            c.append_attribute("i") = current.c_str();
        }
        c = next;
    }
    // A chain without cells is not valid in the file format, so the whole part goes, together with
    // the relationship and the content type entry that name it. chain is a dead handle after the
    // erase.
    if (!chain.child("c")) {
        remove_relationship_to(workbook_part, part);
        erase(part);
        remove_content_type_override(part);
    }
}

void detail::XlsxBookImpl::remove_from_app_properties(std::string_view name) {
    const std::string part = target_of_type("", "/extended-properties");
    if (part.empty() || find(part) == nullptr) return;
    // Read through xml() and not edit(), so the part is marked dirty further down only if a title
    // was really removed.
    pugi::xml_node properties = xml(part).document_element();
    pugi::xml_node pairs = child_local(child_local(properties, "HeadingPairs"), "vector");
    pugi::xml_node titles = child_local(child_local(properties, "TitlesOfParts"), "vector");
    if (!pairs || !titles) return;
    std::vector<pugi::xml_node> title_nodes;
    // Collected before any removal, so that indices keep their original meaning while nodes are
    // taken out.
    for (pugi::xml_node t : titles.children()) {
        if (t.type() == pugi::node_element) title_nodes.push_back(t);
    }
    std::vector<pugi::xml_node> variants;
    for (pugi::xml_node v : pairs.children()) {
        if (v.type() == pugi::node_element) variants.push_back(v);
    }
    // Each heading pair (label, count) owns the next count titles: the sheet's own title in the
    // sheets' block, and names such as 表1!Print_Area in the named ranges' block.
    bool changed = false;
    bool sheet_title_removed = false;
    std::size_t offset = 0;
    std::size_t removed_titles = 0;
    std::size_t removed_variants = 0;
    // With headings for 3 sheets and 1 named range and the titles S1, S2, S3, S2!Print_Area,
    // deleting S2 leaves 2 in the first pair and 0 in the second, which is removed. Titles shrink
    // from 4 to 2, and so do the vector's variants.
    for (std::size_t p = 0; p + 1 < variants.size(); p += 2) {
        pugi::xml_node count_node = variants[p + 1].first_child();
        const std::size_t count = count_node.text().as_uint();
        std::size_t kept = count;
        for (std::size_t k = offset; k < offset + count && k < title_nodes.size(); ++k) {
            const std::string_view title = title_nodes[k].text().get();
            // The bare sheet name is matched once, so a later title with the same text, such as a
            // defined name, is kept.
            const bool own_title = !sheet_title_removed && title == name;
            if (own_title || formula_references_sheet(title, name)) {
                sheet_title_removed = sheet_title_removed || own_title;
                titles.remove_child(title_nodes[k]);
                --kept;
                ++removed_titles;
            }
        }
        // Moves on by the original count, since title_nodes still holds the removed entries.
        offset += count;
        if (kept == count) continue;
        changed = true;
        if (kept > 0) {
            count_node.text().set(static_cast<unsigned long long>(kept));
        } else {
            pairs.remove_child(variants[p]);
            pairs.remove_child(variants[p + 1]);
            removed_variants += 2;
        }
    }
    if (!changed) return;
    find(part)->dirty = true;
    titles.attribute("size") = static_cast<unsigned long long>(title_nodes.size() - removed_titles);
    pairs.attribute("size") = static_cast<unsigned long long>(variants.size() - removed_variants);
}

// A sheet handle reads and writes through state_, which the book owns, so it can be used only
// while the book exists and the sheet has not been deleted.
const std::string& XlsxSheet::name() const { return state_->name; }

// The cell is created even when the value is absent; it then stays empty but has a style if the
// row or column gives one.
void XlsxSheet::set_value(std::uint32_t row, std::uint32_t column, const CellValue& value) {
    XlsxBookImpl& book = *state_->book;
    book.write_value(book.cell(*state_, row, column), value);
}

void XlsxSheet::set_alignment_center_wrap(std::uint32_t row, std::uint32_t column) {
    XlsxBookImpl& book = *state_->book;
    book.center_wrap(book.cell(*state_, row, column));
}

void XlsxSheet::set_value_centered(std::uint32_t row, std::uint32_t column, const CellValue& value) {
    XlsxBookImpl& book = *state_->book;
    const pugi::xml_node c = book.cell(*state_, row, column);
    // The value goes first because a date changes the style: centring then starts from the date
    // format and the cell ends with both. append_rows() follows the same order in its scratch
    // cell.
    book.write_value(c, value);
    book.center_wrap(c);
}

bool XlsxSheet::append_rows_if_below(const std::vector<std::vector<CellValue>>& rows, std::uint32_t first_row,
                                     std::uint32_t first_column) {
    XlsxBookImpl& book = *state_->book;
    // A refusal writes no cell, so the caller can fall back to writing cell by cell.
    if (!book.can_append_rows(*state_, first_row)) return false;
    book.append_rows(*state_, rows, first_row, first_column);
    return true;
}

void XlsxSheet::set_column_width(std::uint32_t column, double width) {
    state_->book->set_column_width(*state_, column, width);
}

XlsxBook::XlsxBook(std::unique_ptr<detail::XlsxBookImpl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where XlsxBookImpl is a complete type, as the unique_ptr needs it to destroy the
// object. A move passes on the pointer alone, so sheet handles taken before it still work.
XlsxBook::XlsxBook(XlsxBook&&) noexcept = default;
XlsxBook& XlsxBook::operator=(XlsxBook&&) noexcept = default;
XlsxBook::~XlsxBook() = default;

// Lists the entries first and then inflates only what it needs: the package's relationships, the
// workbook part and the workbook's relationships. Sheets and styles are left for the first edit; a
// sheet whose part is missing is refused here already.
XlsxBook XlsxBook::open(std::string_view bytes) {
    auto impl = std::make_unique<detail::XlsxBookImpl>();
    impl->package = std::make_unique<PackageSource>(bytes);
    impl->package_mtime = 0;
    for (auto& entry : list_package(impl->package->archive)) {
        // Folder entries count for the time stamp too, although the next line leaves them out of
        // the parts.
        if (entry.mtime) impl->package_mtime = std::max(impl->package_mtime, *entry.mtime);
        if (entry.name.empty() || entry.name.back() == '/') continue;  // folder entries carry nothing
        auto part = std::make_unique<detail::Part>();
        // Name and time are read before the entry is moved into the part.
        part->name = entry.name;
        part->source = std::move(entry);
        impl->parts.push_back(std::move(part));
    }
    impl->workbook_part = impl->target_of_type("", "/officeDocument");
    if (impl->workbook_part.empty() || impl->find(impl->workbook_part) == nullptr) {
        throw std::runtime_error("not a workbook: the package names no workbook part");
    }
    pugi::xml_node workbook = impl->xml(impl->workbook_part).document_element();
    impl->date1904 = is_true_attribute(workbook.child("workbookPr").attribute("date1904"));
    const auto targets = impl->relationships(impl->workbook_part);
    for (pugi::xml_node entry : workbook.child("sheets").children("sheet")) {
        auto state = std::make_unique<XlsxSheetState>();
        state->book = impl.get();
        state->name = entry.attribute("name").value();
        state->sheet_id = entry.attribute("sheetId").value();
        for (pugi::xml_attribute attribute : entry.attributes()) {
            // The prefix of the relationship attribute is free, usually "r:id", so any name ending
            // in ":id" is taken. The sheetId attribute has no colon and does not match.
            if (ends_with(attribute.name(), ":id")) state->rel_id = attribute.value();
        }
        for (const auto& [id, target] : targets) {
            if (id == state->rel_id) state->part = target;
        }
        if (state->part.empty() || impl->find(state->part) == nullptr) {
            throw std::runtime_error(fmt::format("sheet {} has no part in the workbook", state->name));
        }
        impl->sheets.push_back(std::move(state));
    }
    if (impl->sheets.empty()) throw std::runtime_error("not a workbook: it has no sheets");
    return XlsxBook(std::move(impl));
}

std::vector<std::string> XlsxBook::sheet_names() const {
    std::vector<std::string> names;
    for (const auto& state : impl_->sheets) names.push_back(state->name);
    return names;
}

bool XlsxBook::has_sheet(std::string_view name) const {
    return std::any_of(impl_->sheets.begin(), impl_->sheets.end(),
                       [&](const auto& s) { return s->name == name; });
}

// Throws through sheet_state() when the sheet does not exist; has_sheet() asks the same question
// without an error.
XlsxSheet XlsxBook::sheet(std::string_view name) { return XlsxSheet(&impl_->sheet_state(name)); }

void XlsxBook::delete_sheet(std::string_view name) { impl_->delete_sheet(name); }

// Writes the parts in their original order, each in one of four ways: a sheet with appended rows
// as spliced pieces, another changed part from its nodes, an untouched one as a raw copy, the rest
// from its bytes. Apart from refreshed dimensions the book stays as it was, so it can be edited
// and saved again.
std::string XlsxBook::save() const {
    for (const auto& state : impl_->sheets) impl_->update_dimension(*state);
    std::vector<std::string> serialized;
    // Growth would move the strings and break those views, so room for one string per part is
    // taken at once. The deque below needs no such step, since adding at its end leaves existing
    // elements in place.
    serialized.reserve(impl_->parts.size());  // the writer keeps views into these until finish()
    std::deque<DeflatedPiece> pieces;          // and into these
    // The fastest deflate: result sheets hold hundreds of thousands of cells, and each workbook is saved
    // and copied several times; the files grow by about a fifth.
    MemoryZipWriter writer(std::nullopt, 1);
    // The current time is used only when no entry of the package had a usable time stamp.
    const std::time_t now = impl_->package_mtime != 0 ? impl_->package_mtime : std::time(nullptr);
    for (const auto& part : impl_->parts) {
        if (part->dirty && part->doc) {
            XlsxSheetState* appended = nullptr;
            for (const auto& state : impl_->sheets) {
                if (state->part == part->name && state->appended_first_row != 0) appended = state.get();
            }
            if (appended) {
                // The rows go to the archive as they are kept, between the part's head and tail deflated
                // as pieces of the same stream.
                auto [head, tail] = impl_->serialize_sheet(*appended, *part->doc);
                const DeflatedPiece& rows = appended->appended_rows;
                // Only the tail is marked as the last piece. A head marked so would end the stream
                // before the rows.
                const DeflatedPiece& head_piece = pieces.emplace_back(deflate_piece(head, false));
                const DeflatedPiece& tail_piece = pieces.emplace_back(deflate_piece(tail, true));
                // The checksum of the joined text is computed from those of the pieces and their
                // inflated sizes, first head with rows, then that with the tail, so the rows need
                // not be inflated again.
                const std::uint32_t crc = combine_crc32(combine_crc32(head_piece.crc, rows.crc, rows.size),
                                                        tail_piece.crc, tail_piece.size);
                writer.add_deflated(part->name, {head_piece.data, rows.data, tail_piece.data}, crc,
                                    head_piece.size + rows.size + tail_piece.size, now);
                continue;
            }
            StringWriter out;
            part->doc->save(out, "", pugi::format_raw, pugi::encoding_utf8);
            serialized.push_back(std::move(out.text));
            writer.add(part->name, serialized.back(), now);
        } else if (!part->loaded) {
            // The entry is taken from the opened archive, which the book keeps open, so it is
            // neither inflated nor deflated again.
            writer.add_copy(part->name, impl_->package->archive, part->source->index, now);
        } else {
            // Inflated but not changed as nodes: the part was only read, or select_tab() edited
            // its text.
            writer.add(part->name, part->bytes, now);
        }
    }
    return writer.finish();
}

// Writes a block of values, each cell centred and wrapped. rows[1][2] with first_row 5 and
// first_column 2 goes to row 6, column 4, that is D6. Rows may differ in length.
void set_list_on_worksheet(XlsxSheet& worksheet, const std::vector<std::vector<CellValue>>& rows,
                           std::uint32_t first_row, std::uint32_t first_column) {
    if (rows.empty()) return;
    // Both routes are meant to give the same cells; appending spares the nodes when the block lies
    // below everything else. Row 0 skips it, so that cell() refuses the position with its own
    // error.
    if (first_row != 0 && worksheet.append_rows_if_below(rows, first_row, first_column)) return;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto& row = rows[k];
        for (std::size_t m = 0; m < row.size(); ++m) {
            worksheet.set_value_centered(first_row + static_cast<std::uint32_t>(k),
                                         first_column + static_cast<std::uint32_t>(m), row[m]);
        }
    }
}

}  // namespace qelvora
