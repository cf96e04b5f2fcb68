/*
 * Formats doubles as text in several fixed styles. The debug, plain and JSON styles reduce the
 * value to its shortest round-trip digits plus a decimal exponent, then lay these out positionally
 * or with an exponent; the styles differ in where they switch, in ".0" and in the plus sign. The
 * fixed-decimal styles instead round through to_chars at a given precision. Zero is handled before
 * digits are extracted, which keeps its sign.
 */
#include "ostrel/model/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace ostrel_model::number_text {
namespace {

// Shortest round-trip digits of |value| (no leading zeros) and the decimal exponent of the
// first digit: value = 0.d1d2d3... * 10^(exp10 + 1).
struct ShortestDigits {
    // Not null-terminated; only the first count characters are valid. A double needs at most 17
    // digits to round-trip, so 32 is ample.
    char digits[32];
    int count = 0;
    int exp10 = 0;
};

// The sign is dropped here and passed on separately by the callers. 1250.0 is written as
// "1.25e+03" and becomes digits "125" with exp10 3. The value must be finite, since the split
// relies on finding an 'e'.
ShortestDigits shortest(double value) {
    ShortestDigits s;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    std::size_t e = text.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.') s.digits[s.count++] = text[i];
    // from_chars accepts a leading '-' but not a '+', so the plus sign is skipped by hand.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), s.exp10);
    while (s.count > 1 && s.digits[s.count - 1] == '0') --s.count;
    return s;
}

// Positional notation of the digits; min_decimals 1 keeps ".0" on integral values.
void append_positional(std::string& out, const ShortestDigits& s, bool negative, int min_decimals) {
    if (negative) out.push_back('-');
    // Digits "125" with exp10 -3 give "0.", two zeros and the digits: 0.00125.
    if (s.exp10 < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-s.exp10 - 1), '0');
        out.append(s.digits, static_cast<std::size_t>(s.count));
        return;
    }
    // Digits "125" with exp10 1 have two integer digits and give 12.5; with exp10 3 they have
    // four, so a zero is filled in and the result is 1250 or 1250.0.
    int int_digits = s.exp10 + 1;
    for (int i = 0; i < int_digits; ++i) out.push_back(i < s.count ? s.digits[i] : '0');
    if (s.count > int_digits) {
        out.push_back('.');
        out.append(s.digits + int_digits, static_cast<std::size_t>(s.count - int_digits));
    } else if (min_decimals > 0) {
        out += ".0";
    }
}

void append_exponent(std::string& out, const ShortestDigits& s, bool negative, bool plus_sign) {
    if (negative) out.push_back('-');
    out.push_back(s.digits[0]);
    // A single digit gets no decimal point: 1e20, but 1.25e20.
    if (s.count > 1) {
        out.push_back('.');
        out.append(s.digits + 1, static_cast<std::size_t>(s.count - 1));
    }
    out.push_back('e');
    if (s.exp10 < 0) out.push_back('-');
    else if (plus_sign) out.push_back('+');
    out += std::to_string(std::abs(s.exp10));
}

bool append_non_finite(std::string& out, double value) {
    // Returns true once the text is complete, so the caller stops there. The sign of a NaN is not
    // shown.
    if (std::isnan(value)) { out += "NaN"; return true; }
    if (std::isinf(value)) { out += value < 0 ? "-inf" : "inf"; return true; }
    return false;
}

std::string fixed(double value, int precision) {
    // The largest double has 309 integer digits; with a sign, a point and the 6 decimals used here
    // at most, that fits.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
    return std::string(buf, res.ptr);
}

}  // namespace

void append_debug_float(std::string& out, double value) {
    if (append_non_finite(out, value)) return;
    bool negative = std::signbit(value);
    // Zero lies below the positional range, so without this line it would be written in exponent
    // form.
    if (value == 0.0) { out += negative ? "-0.0" : "0.0"; return; }
    double mag = std::fabs(value);
    ShortestDigits s = shortest(value);
    // 0.0001 stays positional and 0.00001 becomes 1e-5; at the upper end 1e16 is already written
    // with an exponent.
    if (mag >= 1e-4 && mag < 1e16) append_positional(out, s, negative, 1);
    else append_exponent(out, s, negative, false);
}

std::string debug_float(double value) {
    std::string out;
    append_debug_float(out, value);
    return out;
}

std::string six_decimals_trimmed(double value) {
    if (!std::isfinite(value)) return debug_float(value);
    // With 6 decimals there is a point in the text, so the trimming of zeros stops there at the
    // latest: "100.000000" shrinks to "100." and then to "100".
    std::string s = fixed(value, 6);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

std::string plain_float(double value) {
    std::string out;
    if (append_non_finite(out, value)) return out;
    bool negative = std::signbit(value);
    if (value == 0.0) return negative ? "-0" : "0";
    // No exponent is used at any magnitude, so 1e21 comes out as a 1 with 21 zeros, and integral
    // values get no ".0".
    append_positional(out, shortest(value), negative, 0);
    return out;
}

std::string two_decimals(double value) {
    if (!std::isfinite(value)) return debug_float(value);
    return fixed(value, 2);
}

void append_json_float(std::string& out, double value) {
    bool negative = std::signbit(value);
    if (value == 0.0) { out += negative ? "-0.0" : "0.0"; return; }
    ShortestDigits s = shortest(value);
    // The limits and the sign differ from the debug form: 0.00001 stays positional here, and 1e16
    // is written as 1e+16 rather than 1e16.
    if (s.exp10 >= -5 && s.exp10 <= 15) append_positional(out, s, negative, 1);
    else append_exponent(out, s, negative, true);
}

std::string json_float(double value) {
    std::string out;
    append_json_float(out, value);
    return out;
}

}  // namespace ostrel_model::number_text
