// Build step: writes the result template workbook from its text definition (result_template.txt).
//
//   make_result_template DEFINITION OUTPUT
//
// Each result sheet gets its title merged across its columns in row 1 and one heading per column in
// row 2; rows from 3 down stay empty for the program's rows. The explanation sheet has an item and a
// text column. The workbook is written beside OUTPUT and renamed onto it, so a failed run never
// leaves a half-written template that the build would take as up to date.
#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Column {
    double width = 0;
    std::string heading;
};

struct Sheet {
    std::string name;
    std::string title;
    std::vector<Column> columns;
    bool notes = false;  // the explanation sheet
    std::vector<std::pair<std::string, std::string>> note_rows;
};

struct Definition {
    std::vector<Column> person_columns;
    std::vector<Sheet> sheets;
};

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// "\n" in the definition is a line break inside the cell.
std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> split_fields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const auto bar = line.find('|', start);
        fields.push_back(unescape(trim(line.substr(start, bar == std::string_view::npos ? bar : bar - start))));
        if (bar == std::string_view::npos) return fields;
        start = bar + 1;
    }
}

[[noreturn]] void fail_at(const std::filesystem::path& path, int line, const std::string& why) {
    throw std::runtime_error(path.string() + ":" + std::to_string(line) + ": " + why);
}

double parse_width(const std::string& text, const std::filesystem::path& path, int line) {
    double width = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
    if (error != std::errc{} || end != text.data() + text.size() || width <= 0 || width > 255)
        fail_at(path, line, "width must be a number from 0 to 255, not '" + text + "'");
    return width;
}

Definition read_definition(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    Definition definition;
    std::set<std::string> names;
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        const std::string_view text = trim(raw);
        if (text.empty() || text.front() == '#') continue;
        const auto fields = split_fields(text);
        if (fields.size() != 3) fail_at(path, line, "expected three fields separated by '|'");
        const std::string& kind = fields[0];
        if (kind == "person") {
            if (!definition.sheets.empty()) fail_at(path, line, "person columns come before the first sheet");
            definition.person_columns.push_back({parse_width(fields[1], path, line), fields[2]});
        } else if (kind == "sheet" || kind == "notes") {
            // libxlsxwriter checks the length; these characters it would take but spreadsheets refuse.
            if (fields[1].empty() || fields[1].find_first_of(":\\/?*[]") != std::string::npos)
                fail_at(path, line, "not a usable sheet name: '" + fields[1] + "'");
            if (!names.insert(fields[1]).second) fail_at(path, line, "sheet '" + fields[1] + "' given twice");
            Sheet sheet{fields[1], fields[2], {}, kind == "notes", {}};
            if (!sheet.notes) sheet.columns = definition.person_columns;
            definition.sheets.push_back(std::move(sheet));
        } else if (kind == "column") {
            if (definition.sheets.empty()) fail_at(path, line, "'column' before any sheet");
            definition.sheets.back().columns.push_back({parse_width(fields[1], path, line), fields[2]});
        } else if (kind == "note") {
            if (definition.sheets.empty() || !definition.sheets.back().notes)
                fail_at(path, line, "'note' outside a notes sheet");
            definition.sheets.back().note_rows.emplace_back(fields[1], fields[2]);
        } else {
            fail_at(path, line, "unknown entry '" + kind + "'");
        }
    }
    for (const Sheet& sheet : definition.sheets) {
        if (sheet.columns.empty()) throw std::runtime_error("sheet " + sheet.name + " has no columns");
        if (sheet.notes && sheet.columns.size() != 2)
            throw std::runtime_error("notes sheet " + sheet.name + " needs two columns, item and text");
    }
    if (definition.sheets.empty()) throw std::runtime_error(path.string() + " defines no sheet");
    return definition;
}

// Display width of UTF-8 text: wide (East Asian) characters take two columns.
double display_width(std::string_view text) {
    double width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        width += length >= 3 ? 2 : 1;
        i += length;
    }
    return width;
}

// Lines a wrapped text needs in a column of that width (a little narrower than nominal, for the
// cell margins), so that row heights show every heading whole.
int wrapped_lines(std::string_view text, double column_width) {
    const double usable = std::max(1.0, column_width - 1.5);
    int lines = 0;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        const auto part = text.substr(start, end == std::string_view::npos ? end : end - start);
        lines += std::max(1, static_cast<int>((display_width(part) + usable - 1) / usable));
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

double row_height(int lines, double line_height) { return lines * line_height + 6; }

struct Formats {
    lxw_format* title;
    lxw_format* heading;
    lxw_format* note_item;
    lxw_format* note_text;
};

lxw_format* boxed(lxw_workbook* workbook, bool bold, bool centred) {
    lxw_format* format = workbook_add_format(workbook);
    format_set_font_name(format, "宋体");
    if (bold) format_set_bold(format);
    format_set_align(format, centred ? LXW_ALIGN_CENTER : LXW_ALIGN_LEFT);
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(format);
    format_set_border(format, LXW_BORDER_THIN);
    return format;
}

Formats make_formats(lxw_workbook* workbook) {
    Formats formats{boxed(workbook, true, true), boxed(workbook, true, true), boxed(workbook, true, true),
                    boxed(workbook, false, false)};
    format_set_font_size(formats.title, 14);
    format_set_bg_color(formats.title, 0xBDD7EE);
    format_set_bg_color(formats.heading, 0xDDEBF7);
    format_set_bg_color(formats.note_item, 0xDDEBF7);
    return formats;
}

void check(lxw_error error, const std::string& what) {
    if (error != LXW_NO_ERROR) throw std::runtime_error(what + ": " + lxw_strerror(error));
}

lxw_worksheet* add_sheet(lxw_workbook* workbook, const Sheet& sheet) {
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.name.c_str());
    if (!worksheet) throw std::runtime_error("libxlsxwriter refused the sheet name " + sheet.name);
    return worksheet;
}

// Row 1: the title across all columns; row 2: the headings; panes frozen below them.
void write_heading_rows(lxw_worksheet* worksheet, const Sheet& sheet, const Formats& formats) {
    const std::vector<Column>& columns = sheet.columns;
    const auto last = static_cast<lxw_col_t>(columns.size() - 1);
    double total_width = 0;
    int heading_lines = 1;
    for (lxw_col_t col = 0; col <= last; ++col) {
        const Column& column = columns[col];
        check(worksheet_set_column(worksheet, col, col, column.width, nullptr), sheet.name + " column width");
        check(worksheet_write_string(worksheet, 1, col, column.heading.c_str(), formats.heading),
              sheet.name + " heading");
        total_width += column.width;
        heading_lines = std::max(heading_lines, wrapped_lines(column.heading, column.width));
    }
    if (last == 0) {
        check(worksheet_write_string(worksheet, 0, 0, sheet.title.c_str(), formats.title), sheet.name + " title");
    } else {
        check(worksheet_merge_range(worksheet, 0, 0, 0, last, sheet.title.c_str(), formats.title),
              sheet.name + " title");
    }
    check(worksheet_set_row(worksheet, 0, row_height(wrapped_lines(sheet.title, total_width), 19), nullptr),
          sheet.name + " title height");
    check(worksheet_set_row(worksheet, 1, row_height(heading_lines, 14.5), nullptr), sheet.name + " heading height");
    worksheet_freeze_panes(worksheet, 2, 0);
    // Printed pages repeat both heading rows; the sheets are wide.
    check(worksheet_repeat_rows(worksheet, 0, 1), sheet.name + " print titles");
    worksheet_set_landscape(worksheet);
}

void write_notes(lxw_worksheet* worksheet, const Sheet& sheet, const Formats& formats) {
    const std::vector<Column>& columns = sheet.columns;
    write_heading_rows(worksheet, sheet, formats);
    lxw_row_t row = 2;
    for (const auto& [item, text] : sheet.note_rows) {
        check(worksheet_write_string(worksheet, row, 0, item.c_str(), formats.note_item), sheet.name + " note");
        check(worksheet_write_string(worksheet, row, 1, text.c_str(), formats.note_text), sheet.name + " note");
        const int lines = std::max(wrapped_lines(item, columns[0].width), wrapped_lines(text, columns[1].width));
        check(worksheet_set_row(worksheet, row, row_height(lines, 14.5), nullptr), sheet.name + " note height");
        ++row;
    }
}

void write_template(const Definition& definition, const std::filesystem::path& output) {
    const auto partial = std::filesystem::path(output).concat(".partial");
    lxw_workbook* workbook = workbook_new(partial.c_str());
    if (!workbook) throw std::runtime_error("cannot create " + partial.string());
    try {
        lxw_doc_properties properties{};
        std::string title = output.stem().string();
        properties.title = title.data();
        workbook_set_properties(workbook, &properties);
        const Formats formats = make_formats(workbook);
        for (const Sheet& sheet : definition.sheets) {
            lxw_worksheet* worksheet = add_sheet(workbook, sheet);
            if (sheet.notes) {
                write_notes(worksheet, sheet, formats);
            } else {
                write_heading_rows(worksheet, sheet, formats);
            }
        }
    } catch (...) {
        workbook_close(workbook);
        std::filesystem::remove(partial);
        throw;
    }
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR) {
        std::filesystem::remove(partial);
        check(error, "cannot write " + output.string());
    }
    std::filesystem::rename(partial, output);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_result_template DEFINITION OUTPUT\n";
        return 2;
    }
    try {
        const std::filesystem::path output(argv[2]);
        if (output.has_parent_path()) std::filesystem::create_directories(output.parent_path());
        write_template(read_definition(argv[1]), output);
    } catch (const std::exception& e) {
        std::cerr << "make_result_template: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
