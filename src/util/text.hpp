#pragma once
// UTF-8 text helpers that behave like Python's str where the program's rules were written for it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelvora {

// Number of Unicode code points of a UTF-8 text; length limits count these, not bytes.
// Malformed bytes count one each, so the result never undercounts.
std::size_t utf8_length(std::string_view text);

// Decodes UTF-8 into code points; a malformed byte becomes U+FFFD.
std::vector<char32_t> utf8_decode(std::string_view text);
void utf8_append(std::string& out, char32_t code_point);
// True when the bytes are well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool is_valid_utf8(std::string_view text);

// True for the code points that Python's str.isspace() accepts (ASCII blanks, U+00A0, U+3000, ...).
bool is_py_whitespace(char32_t code_point);

// Python's str.strip(): removes leading and trailing white space of every Unicode kind.
std::string py_strip(std::string_view text);
inline bool is_blank(std::string_view text) { return py_strip(text).empty(); }

// Python's repr() of a str: single quotes unless the text holds ' and no ", escapes as Python does.
std::string py_repr(std::string_view text);

std::string ascii_upper(std::string_view text);
std::string ascii_lower(std::string_view text);

bool starts_with(std::string_view text, std::string_view prefix);
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);
std::string join(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace qelvora
