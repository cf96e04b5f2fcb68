#pragma once
// The number grammar of STEP clear text, shared by every reader of record text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel_model {

// One STEP number token at pos: -?d+(.d*)?([eE][+-]?d+)?. A token with '.', 'e' or 'E' is a
// float (correctly rounded; overflow gives infinity, underflow zero), any other an integer
// (0 when out of range). Advances pos past the token; nullopt (pos unchanged) when none starts.
struct StepNumber {
    bool is_float = false;
    double real = 0.0;
    int64_t integer = 0;
    double as_double() const { return is_float ? real : static_cast<double>(integer); }
};
std::optional<StepNumber> scan_step_number(std::string_view text, std::size_t& pos);

}  // namespace ostrel_model
