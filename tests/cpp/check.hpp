/*
 * Collects tests during static initialisation and runs them from main. Each TEST defines a static
 * Register object whose constructor adds the function to the one shared Registry; run_all then
 * calls them in order of registration and turns the failure count into an exit code.
 */
#pragma once
// A minimal test harness for the C++ tests: CHECK records failures, main() runs every TEST.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace ostrel_test {

struct Registry {
    std::vector<std::pair<std::string, std::function<void()>>> tests;
    int failures = 0;
    // A function-local static is built on first use, so it is ready whichever Register constructor
    // runs first.
    static Registry& get() {
        static Registry r;
        return r;
    }
};

struct Register {
    Register(const char* name, std::function<void()> fn) { Registry::get().tests.emplace_back(name, std::move(fn)); }
};

inline int run_all() {
    auto& r = Registry::get();
    int failed_tests = 0;
    for (auto& [name, fn] : r.tests) {
        int before = r.failures;
        fn();
        // Comparing counts marks a test as failed once, however many of its checks failed.
        if (r.failures != before) {
            ++failed_tests;
            std::printf("FAILED %s\n", name.c_str());
        }
    }
    std::printf("%zu passed, %d failed\n", r.tests.size() - static_cast<std::size_t>(failed_tests), failed_tests);
    return failed_tests == 0 ? 0 : 1;
}

}  // namespace ostrel_test

// The second level lets macro arguments expand before ## pastes them.
#define OSTREL_CONCAT2(a, b) a##b
#define OSTREL_CONCAT(a, b) OSTREL_CONCAT2(a, b)
// The function is declared first so that Register can take its address; the braces after
// TEST(name) become its body.
#define TEST(name)                                                                                  \
    static void name();                                                                             \
    static ostrel_test::Register OSTREL_CONCAT(register_, name)(#name, name);                       \
    static void name()
// A failed check does not leave the test, so later lines must not rely on it having held.
#define CHECK(cond)                                                                                 \
    do {                                                                                            \
        if (!(cond)) {                                                                              \
            std::printf("%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #cond);                    \
            ++ostrel_test::Registry::get().failures;                                                \
        }                                                                                           \
    } while (0)

#define TEST_MAIN() \
    int main() { return ostrel_test::run_all(); }
