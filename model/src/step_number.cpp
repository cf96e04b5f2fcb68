/*
 * Reads one number from STEP text at a given position and tells integers from reals. The scan
 * first finds the extent of the number by hand, then from_chars converts exactly that piece, with
 * a replacement value when the result is out of range. The position moves only when a number was
 * found.
 */
#include "ostrel/model/step_number.hpp"

#include <charconv>
#include <limits>

namespace ostrel_model {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// from_chars reports overflow and underflow without a value; IEEE semantics give inf or 0.
double out_of_range_value(std::string_view num) {
    std::size_t e = num.find_first_of("eE");
    bool negative = !num.empty() && num[0] == '-';
    // The sign of the exponent decides the direction: 1e-400 gives 0 and -1e400 gives minus
    // infinity.
    bool tiny = e != std::string_view::npos && e + 1 < num.size() && num[e + 1] == '-';
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}

}  // namespace

std::optional<StepNumber> scan_step_number(std::string_view text, std::size_t& pos) {
    std::size_t start = pos, p = pos;
    if (p < text.size() && text[p] == '-') ++p;
    std::size_t digits = p;
    while (p < text.size() && is_ascii_digit(text[p])) ++p;
    // At least one digit is required before any point, so "-", ".5" and "+5" are refused and pos
    // stays as it was.
    if (p == digits) return std::nullopt;
    StepNumber number;
    if (p < text.size() && text[p] == '.') {
        // A point alone makes the number real, so "5." is a real and "5" an integer.
        number.is_float = true;
        ++p;
        while (p < text.size() && is_ascii_digit(text[p])) ++p;
    }
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
        // Looks ahead with q so that an 'e' without digits is left unread: "12e+" gives the
        // integer 12 with pos at the 'e'.
        std::size_t q = p + 1;
        if (q < text.size() && (text[q] == '+' || text[q] == '-')) ++q;
        std::size_t exp_digits = q;
        while (q < text.size() && is_ascii_digit(text[q])) ++q;
        if (q > exp_digits) {
            number.is_float = true;
            p = q;
        }
    }
    std::string_view num = text.substr(start, p - start);
    pos = p;
    if (number.is_float) {
        auto res = std::from_chars(num.data(), num.data() + num.size(), number.real);
        if (res.ec == std::errc::result_out_of_range) number.real = out_of_range_value(num);
    } else {
        auto res = std::from_chars(num.data(), num.data() + num.size(), number.integer);
        // An integer that does not fit becomes 0; its digits are still consumed.
        if (res.ec != std::errc()) number.integer = 0;
    }
    return number;
}

}  // namespace ostrel_model
