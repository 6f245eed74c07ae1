#pragma once
// MD5 and Base64 through OpenSSL's libcrypto.
#include <optional>
#include <string>
#include <string_view>

namespace qelvora {

// MD5 of the bytes as 32 lower-case hexadecimal digits.
std::string md5_hex(std::string_view bytes);

std::string base64_encode(std::string_view bytes);

// Strict decoding: only the standard alphabet, length a multiple of 4, padding only at the end.
// Returns null for anything else.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace qelvora
