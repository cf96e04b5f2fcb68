#pragma once
// Every fixed number-to-text form of the library, built on std::to_chars in one place.

#include <string>

namespace ostrel_model::number_text {

// Debug form of a float: shortest round trip, positional with at least one decimal for zero and
// 1e-4 <= |x| < 1e16, else exponent form without '+' ("1e16", "1.5e-5"); NaN, inf, -inf.
void append_debug_float(std::string& out, double value);
std::string debug_float(double value);

// Fixed six decimals with trailing zeros and a trailing point removed ("12.5", "100", "-0").
std::string six_decimals_trimmed(double value);

// Shortest round trip, always positional, no ".0" on integral values ("12", "0.1", "-0").
std::string plain_float(double value);

// Fixed two decimals of the exact value ("3.50").
std::string two_decimals(double value);

// JSON writer form: positional with ".0" for decimal exponents -5..15, else "1e+16" / "1.5e-7".
// Non-finite values are the caller's business (JSON has no literal for them).
void append_json_float(std::string& out, double value);
std::string json_float(double value);

}  // namespace ostrel_model::number_text
