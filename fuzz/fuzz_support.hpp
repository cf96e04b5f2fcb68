#pragma once
// Shared by the fuzz harnesses: the input as text, and a check that stops the run with a
// report when an invariant of the library's output does not hold.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace ostrel_fuzz {

inline std::string_view as_text(const uint8_t* data, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

[[noreturn]] inline void invariant_failed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, what);
    std::abort();
}

}  // namespace ostrel_fuzz

#define FUZZ_REQUIRE(cond) \
    do { \
        if (!(cond)) ostrel_fuzz::invariant_failed(#cond, __FILE__, __LINE__); \
    } while (0)
