// Writes the help document as a minimal .docx from its text source: "# " and "## " lines are headings,
// "- " lines are list items, other non-empty lines are paragraphs. Usage: make_help_docx SOURCE.txt OUT.docx
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <list>

namespace {

std::string xml_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// One paragraph; size in half-points.
std::string paragraph(std::string_view text, bool bold, int size, bool indent = false) {
    std::string p = "<w:p><w:pPr>";
    if (indent) p += "<w:ind w:left=\"420\" w:hanging=\"210\"/>";
    p += "<w:spacing w:after=\"120\"/></w:pPr><w:r><w:rPr>";
    p += "<w:rFonts w:ascii=\"Microsoft YaHei\" w:eastAsia=\"Microsoft YaHei\" w:hAnsi=\"Microsoft YaHei\"/>";
    if (bold) p += "<w:b/>";
    p += "<w:sz w:val=\"" + std::to_string(size) + "\"/><w:szCs w:val=\"" + std::to_string(size) + "\"/>";
    p += "</w:rPr><w:t xml:space=\"preserve\">" + xml_escape(text) + "</w:t></w:r></w:p>";
    return p;
}

std::string document_xml(const std::string& source) {
    std::string body;
    std::istringstream lines(source);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.rfind("## ", 0) == 0) body += paragraph(line.substr(3), true, 28);
        else if (line.rfind("# ", 0) == 0) body += paragraph(line.substr(2), true, 36);
        else if (line.rfind("- ", 0) == 0) body += paragraph("• " + line.substr(2), false, 22, true);
        else body += paragraph(line, false, 22);
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
           body +
           "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
           "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>"
           "</w:body></w:document>";
}

const char* const kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";

const char* const kRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

bool add_entry(zip_t* archive, const char* name, const std::string& data) {
    // libzip reads the buffer only at zip_close, so it must stay where it is until then.
    static std::list<std::string> kept;  // a list never moves its elements
    kept.push_back(data);
    zip_source_t* source = zip_source_buffer(archive, kept.back().data(), kept.back().size(), 0);
    if (source == nullptr) return false;
    if (zip_file_add(archive, name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE.txt OUT.docx\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream source;
    source << in.rdbuf();

    int error = 0;
    zip_t* archive = zip_open(argv[2], ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        std::fprintf(stderr, "cannot create %s (libzip error %d)\n", argv[2], error);
        return 1;
    }
    const bool ok = add_entry(archive, "[Content_Types].xml", kContentTypes) && add_entry(archive, "_rels/.rels", kRels) &&
                    add_entry(archive, "word/document.xml", document_xml(source.str()));
    if (!ok) {
        std::fprintf(stderr, "cannot add entries: %s\n", zip_strerror(archive));
        zip_discard(archive);
        return 1;
    }
    if (zip_close(archive) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[2], zip_strerror(archive));
        zip_discard(archive);
        return 1;
    }
    return 0;
}
