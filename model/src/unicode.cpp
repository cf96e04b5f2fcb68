/*
 * Decodes, encodes, checks and case-maps UTF-8 text, and classifies code points. Classification
 * and case mapping settle ASCII by arithmetic and look up the rest by binary search, so the tables
 * must be sorted. Case mapping and the white-space scan step through the text with the decoder,
 * which advances their byte offset. Decoding replaces malformed input with U+FFFD and carries on,
 * whereas validation stops at the first error.
 */
#include "ostrel/model/unicode.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace ostrel_model::unicode {
namespace {

struct CodeRange {
    char32_t first, last;
};
struct CaseMapping {
    char32_t from, to;
};
struct MultiCaseMapping {
    char32_t from;
    uint8_t count;
    char32_t to[3];
};

#include "unicode_tables.inc"

// Finds the first range that starts after cp; the one before it is then the sole range that can
// hold cp, provided the ranges are sorted and do not overlap. With 10-20 and 30-40, 25 is tested
// against 10-20 and fails.
template <std::size_t N>
bool in_ranges(const CodeRange (&table)[N], char32_t cp) {
    auto it = std::upper_bound(std::begin(table), std::end(table), cp,
                               [](char32_t c, const CodeRange& r) { return c < r.first; });
    return it != std::begin(table) && cp <= std::prev(it)->last;
}

// The multi-character table is searched first, so it wins over a simple mapping of the same code
// point; a code point in neither table is appended unchanged.
template <std::size_t NS, std::size_t NM>
void append_mapped(std::string& out, char32_t cp, const CaseMapping (&simple)[NS], const MultiCaseMapping (&multi)[NM]) {
    auto m = std::lower_bound(std::begin(multi), std::end(multi), cp,
                              [](const MultiCaseMapping& e, char32_t c) { return e.from < c; });
    if (m != std::end(multi) && m->from == cp) {
        for (int i = 0; i < m->count; ++i) append_utf8(out, m->to[i]);
        return;
    }
    auto s = std::lower_bound(std::begin(simple), std::end(simple), cp,
                              [](const CaseMapping& e, char32_t c) { return e.from < c; });
    append_utf8(out, (s != std::end(simple) && s->from == cp) ? s->to : cp);
}

template <class AsciiMap, class CpMap>
std::string map_text(std::string_view text, AsciiMap ascii, CpMap non_ascii) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            out.push_back(ascii(static_cast<char>(c)));
            ++pos;
        } else {
            non_ascii(out, decode_utf8(text, pos));
        }
    }
    return out;
}

}  // namespace

bool is_white_space(char32_t cp) noexcept {
    if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
    return in_ranges(kWhiteSpace, cp);
}

bool is_alphanumeric(char32_t cp) noexcept {
    // Setting bit 0x20 folds capitals onto small letters; the neighbours '@' and '[' become 0x60
    // and 0x7B, just outside the range.
    if (cp < 0x80) return (cp >= '0' && cp <= '9') || ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z');
    return in_ranges(kAlphanumeric, cp);
}

// pos must be below text.size(). A stray continuation byte or a broken or cut-off sequence
// consumes one byte and gives U+FFFD, so decoding resumes at the next byte: E2 82 41 gives U+FFFD
// twice, then 'A'.
char32_t decode_utf8(std::string_view text, std::size_t& pos) noexcept {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char c = byte(pos);
    if (c < 0x80) { ++pos; return c; }
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len == 0 || pos + static_cast<std::size_t>(len) > text.size()) { ++pos; return 0xFFFD; }
    // The mask keeps the payload bits of the lead byte, 0x0F for three bytes, so E2 82 AC builds
    // 0x2, 0x82, then 0x20AC.
    char32_t cp = c & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        unsigned char cc = byte(pos + static_cast<std::size_t>(i));
        if ((cc & 0xC0) != 0x80) { ++pos; return 0xFFFD; }
        cp = (cp << 6) | (cc & 0x3F);
    }
    pos += static_cast<std::size_t>(len);
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string to_upper(std::string_view text) {
    return map_text(
        text, [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; },
        [](std::string& out, char32_t cp) { append_mapped(out, cp, kUpperSimple, kUpperMulti); });
}

std::string to_lower(std::string_view text) {
    return map_text(
        text, [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; },
        [](std::string& out, char32_t cp) { append_mapped(out, cp, kLowerSimple, kLowerMulti); });
}

bool is_valid_utf8(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // ASCII runs eight bytes at a time.
        while (end - p >= 8) {
            uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            // A set top bit marks a non-ASCII byte, and the test does not depend on byte order.
            if (chunk & 0x8080808080808080ULL) break;
            p += 8;
        }
        if (p >= end) break;
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int len;
        char32_t cp, min;
        // C0 and C1 could only begin overlong forms, and F5 upward would exceed U+10FFFF, so
        // neither is accepted as a lead byte.
        if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07, min = 0x10000;
        else return false;
        if (end - p < len) return false;
        for (int i = 1; i < len; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // min catches overlong forms: E0 80 80 decodes to 0, below 0x800. ED A0 80 decodes to
        // 0xD800, a surrogate.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += len;
    }
    return true;
}

// Returns a byte offset, not a character count. Decoding advances a trial offset, so pos stays in
// front of the first character that is not white space.
std::size_t leading_white_space(std::string_view text) noexcept {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!is_white_space(decode_utf8(text, next))) break;
        pos = next;
    }
    return pos;
}

}  // namespace ostrel_model::unicode
