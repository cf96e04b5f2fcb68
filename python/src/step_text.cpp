/*
 * Decodes the backslash escapes and doubled quotes of STEP strings in one left-to-right pass.
 * decode_step_text copies ordinary bytes through and tries the escape forms at each backslash; hex
 * runs go to decode_extended, which either consumes the run up to its terminator or reports it
 * malformed and leaves the output alone. The code page is the only state carried from one escape
 * to the next, and it starts afresh for each string.
 */
#include "step_text.hpp"

#include <cstdint>
#include <optional>

#include "ostrel/model/unicode.hpp"

namespace ostrel_py {

namespace {

#include "iso8859_tables.inc"

// Fails if the text is too short or a character is not a hex digit. "E9" gives 14 * 16 + 9 = 233.
// Eight digits are the most that fit the 32-bit result.
std::optional<uint32_t> hex_value(std::string_view text, std::size_t pos, std::size_t digits) {
    if (pos + digits > text.size()) return std::nullopt;
    uint32_t value = 0;
    for (std::size_t i = pos; i < pos + digits; ++i) {
        char c = text[i];
        uint32_t d;
        if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
        else return std::nullopt;
        value = value * 16 + d;
    }
    return value;
}

bool is_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

void append_code_point(std::string& out, uint32_t cp) {
    // Surrogates and numbers above 0x10FFFF have no valid UTF-8 form, so U+FFFD stands in for
    // them.
    if (cp > 0x10FFFF || is_surrogate(cp)) cp = 0xFFFD;
    ostrel_model::unicode::append_utf8(out, static_cast<char32_t>(cp));
}

constexpr std::string_view kEndExtended = "\\X0\\";

// Reads groups of `digits` hex digits from pos up to \X0\; returns the position after the
// terminator, or nullopt (nothing appended) when the run is malformed.
std::optional<std::size_t> decode_extended(std::string_view text, std::size_t pos, std::size_t digits, std::string& out) {
    // Collected apart from out, so that an error late in the run leaves no half-decoded text
    // behind.
    std::string decoded;
    std::optional<uint32_t> high_surrogate;
    // At the end of the text the comparison just differs and hex_value then fails, so a run
    // without a terminator counts as malformed.
    while (text.compare(pos, kEndExtended.size(), kEndExtended) != 0) {
        auto unit = hex_value(text, pos, digits);
        if (!unit) return std::nullopt;
        pos += digits;
        if (digits == 4 && *unit >= 0xD800 && *unit <= 0xDBFF) {
            // Two high surrogates in a row: the first has no partner and is replaced, the second
            // goes on waiting for one.
            if (high_surrogate) append_code_point(decoded, 0xFFFD);
            high_surrogate = *unit;
            continue;
        }
        if (digits == 4 && *unit >= 0xDC00 && *unit <= 0xDFFF && high_surrogate) {
            // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            append_code_point(decoded, 0x10000 + ((*high_surrogate - 0xD800) << 10) + (*unit - 0xDC00));
            high_surrogate.reset();
            continue;
        }
        if (high_surrogate) append_code_point(decoded, 0xFFFD);
        high_surrogate.reset();
        // A low surrogate with no high one before it also gets here and becomes U+FFFD.
        append_code_point(decoded, *unit);
    }
    if (high_surrogate) append_code_point(decoded, 0xFFFD);
    out += decoded;
    return pos + kEndExtended.size();
}

}  // namespace

bool is_plain_step_text(std::string_view raw) noexcept {
    return raw.find_first_of("\\'") == std::string_view::npos;
}

std::string decode_step_text(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    int code_page = 0;  // ISO 8859 part less one
    std::size_t i = 0;
    while (i < raw.size()) {
        char c = raw[i];
        if (c == '\'') {
            out.push_back('\'');
            i += (i + 1 < raw.size() && raw[i + 1] == '\'') ? 2 : 1;
            continue;
        }
        if (c != '\\') {
            out.push_back(c);
            ++i;
            continue;
        }
        std::string_view rest = raw.substr(i);
        if (rest.starts_with("\\\\")) {
            out.push_back('\\');
            i += 2;
        } else if (rest.starts_with("\\X\\") && hex_value(raw, i + 3, 2)) {
            // ISO 8859-1 values equal the Unicode code points of the same number, so no table is
            // needed: E9 is U+00E9.
            append_code_point(out, *hex_value(raw, i + 3, 2));
            i += 5;
        } else if (rest.starts_with("\\X2\\") || rest.starts_with("\\X4\\")) {
            std::size_t digits = rest[2] == '2' ? 4 : 8;
            if (auto next = decode_extended(raw, i + 4, digits, out)) {
                i = *next;
            } else {
                // Only the backslash is emitted; the scan resumes at the next character, so the
                // rest is read as ordinary input.
                out.push_back('\\');
                ++i;
            }
        } else if (rest.size() >= 4 && rest.starts_with("\\S\\") && static_cast<unsigned char>(rest[3]) >= 0x20 &&
                   static_cast<unsigned char>(rest[3]) < 0x7F) {
            append_code_point(out, kIso8859UpperHalf[code_page][static_cast<unsigned char>(rest[3])]);
            i += 4;
        } else if (rest.size() >= 4 && rest[1] == 'P' && rest[2] >= 'A' && rest[2] <= 'I' && rest[3] == '\\') {
            code_page = rest[2] - 'A';
            i += 4;
        } else {
            out.push_back('\\');
            ++i;
        }
    }
    return out;
}

}  // namespace ostrel_py
