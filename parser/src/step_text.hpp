#pragma once
// Byte-level helpers shared by the scanner, the tokenizer and the header reader: fast searches,
// string-literal and comment skipping. All positions are byte offsets into the text.

#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel_parser::step_text {

inline constexpr std::size_t npos = std::string_view::npos;

// First position >= pos holding a or b (npos if none).
inline std::size_t find_first_of2(std::string_view text, std::size_t pos, char a, char b) {
    const char* p = text.data() + pos;
    const char* end = text.data() + text.size();
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
    while (end - p >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, va), _mm_cmpeq_epi8(chunk, vb)));
        if (mask) return static_cast<std::size_t>(p - text.data()) + static_cast<std::size_t>(__builtin_ctz(mask));
        p += 16;
    }
#endif
    for (; p < end; ++p)
        if (*p == a || *p == b) return static_cast<std::size_t>(p - text.data());
    return npos;
}

// First position >= pos holding a, b or c (npos if none).
inline std::size_t find_first_of3(std::string_view text, std::size_t pos, char a, char b, char c) {
    const char* p = text.data() + pos;
    const char* end = text.data() + text.size();
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
    while (end - p >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, va), _mm_cmpeq_epi8(chunk, vb)),
                                   _mm_cmpeq_epi8(chunk, vc));
        int mask = _mm_movemask_epi8(hit);
        if (mask) return static_cast<std::size_t>(p - text.data()) + static_cast<std::size_t>(__builtin_ctz(mask));
        p += 16;
    }
#endif
    for (; p < end; ++p)
        if (*p == a || *p == b || *p == c) return static_cast<std::size_t>(p - text.data());
    return npos;
}

// pos is just past an opening quote. Returns the position of the closing quote, or npos when
// the string is not terminated. A doubled quote is content; a backslash pair is one unit, and
// so is \S\ with the character after it (ISO 10303-21 allows \S\' inside a string).
inline std::size_t find_string_end(std::string_view text, std::size_t pos) {
    const std::size_t n = text.size();
    while (true) {
        pos = find_first_of2(text, pos, '\'', '\\');
        if (pos == npos) return npos;
        if (text[pos] == '\'') {
            if (pos + 1 < n && text[pos + 1] == '\'') { pos += 2; continue; }
            return pos;
        }
        if (pos + 1 < n && text[pos + 1] == '\\') { pos += 2; continue; }
        if (pos + 3 < n && text[pos + 1] == 'S' && text[pos + 2] == '\\') { pos += 4; continue; }
        pos += 1;
    }
}

// pos is at "/*". Returns the position just past the closing "*/", or npos when unterminated.
inline std::size_t comment_end(std::string_view text, std::size_t pos) {
    std::size_t close = text.find("*/", pos + 2);
    return close == npos ? npos : close + 2;
}

inline bool is_comment_start(std::string_view text, std::size_t pos) {
    return pos + 1 < text.size() && text[pos] == '/' && text[pos + 1] == '*';
}

// From pos (inside a record, outside any string), the position of the terminating ';' with
// strings and comments skipped; npos when the text ends first.
inline std::size_t find_record_end(std::string_view text, std::size_t pos) {
    while (true) {
        pos = find_first_of3(text, pos, ';', '\'', '/');
        if (pos == npos) return npos;
        char c = text[pos];
        if (c == ';') return pos;
        if (c == '\'') {
            pos = find_string_end(text, pos + 1);
            if (pos == npos) return npos;
            ++pos;
        } else if (is_comment_start(text, pos)) {
            pos = comment_end(text, pos);
            if (pos == npos) return npos;
        } else {
            ++pos;
        }
    }
}

inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace ostrel_parser::step_text
