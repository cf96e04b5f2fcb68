#pragma once
// JSON text: string escaping, the number form, and a two-space pretty writer. One place for the
// JSON forms of the lighting export and of IFCX values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_parser::json {

// "..." with \" \\ \b \t \n \f \r, other control characters as \u00xx, everything else as is.
void append_string(std::string& out, std::string_view text);
// Shortest round trip with ".0" on integral values, exponent form "1e+16" outside 1e-5..1e16;
// non-finite values are written as null.
void append_number(std::string& out, double value);

// Pretty layout: members and elements one per line, two spaces per level, "{}" and "[]" for
// empty containers, no newline at the end.
class PrettyWriter {
public:
    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view name);

    void null();
    void boolean(bool b);
    void integer(uint64_t v);
    void number(double v);
    void string(std::string_view s);
    void optional_string(const std::optional<std::string>& s) { s ? string(*s) : null(); }
    void optional_number(const std::optional<double>& v) { v ? number(*v) : null(); }

    std::string take() { return std::move(out_); }

private:
    void open(char c);
    void close(char c);
    void before_value();
    void newline_indent();

    std::string out_;
    std::vector<bool> has_members_;  // per open container
    bool after_key_ = false;
};

}  // namespace ostrel_parser::json
