#pragma once
// Unicode character properties and full case mapping over UTF-8 text, with an ASCII fast path.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel_model::unicode {

bool is_white_space(char32_t cp) noexcept;
bool is_alphanumeric(char32_t cp) noexcept;

// Decodes one code point at text[pos]; advances pos. Invalid bytes decode as U+FFFD, one byte each.
char32_t decode_utf8(std::string_view text, std::size_t& pos) noexcept;
void append_utf8(std::string& out, char32_t cp);

// Full (one-to-many) case mapping of a whole text.
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

// Strict UTF-8 validity: no overlong forms, surrogates or code points above U+10FFFF.
bool is_valid_utf8(std::string_view text) noexcept;

// Number of bytes of leading White_Space.
std::size_t leading_white_space(std::string_view text) noexcept;

}  // namespace ostrel_model::unicode
