/*
 * Builds indented JSON text in one string as calls arrive, with no document tree in between.
 * has_members_ holds one flag per open object or array: its depth sets the indent, and its top
 * flag says whether a comma is due. A value inside an object needs key() first, which writes the
 * separator and sets after_key_ so that the value stays on the same line.
 */
#include "ostrel/parser/json_writer.hpp"

#include <cmath>
#include <cstdio>

#include "ostrel/model/number_text.hpp"

namespace ostrel_parser::json {

void append_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

void append_number(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    ostrel_model::number_text::append_json_float(out, value);
}

void PrettyWriter::newline_indent() {
    out_.push_back('\n');
    out_.append(2 * has_members_.size(), ' ');
}

void PrettyWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // An empty stack means the top-level value, which gets no comma or line break.
    if (has_members_.empty()) return;
    if (has_members_.back()) out_.push_back(',');
    has_members_.back() = true;
    newline_indent();
}

void PrettyWriter::key(std::string_view name) {
    if (has_members_.back()) out_.push_back(',');
    has_members_.back() = true;
    newline_indent();
    append_string(out_, name);
    out_ += ": ";
    after_key_ = true;
}

void PrettyWriter::open(char c) {
    before_value();
    out_.push_back(c);
    has_members_.push_back(false);
}

void PrettyWriter::close(char c) {
    bool had = has_members_.back();
    // Popping first puts the closing bracket at the parent's indent; an empty container stays on
    // one line, as {} or [].
    has_members_.pop_back();
    if (had) newline_indent();
    out_.push_back(c);
}

void PrettyWriter::null() {
    before_value();
    out_ += "null";
}

void PrettyWriter::boolean(bool b) {
    before_value();
    out_ += b ? "true" : "false";
}

void PrettyWriter::integer(uint64_t v) {
    before_value();
    out_ += std::to_string(v);
}

void PrettyWriter::number(double v) {
    before_value();
    append_number(out_, v);
}

void PrettyWriter::string(std::string_view s) {
    before_value();
    append_string(out_, s);
}

}  // namespace ostrel_parser::json
