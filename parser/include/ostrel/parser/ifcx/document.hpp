#pragma once
// The IFCX JSON document: header, imports, schemas and layered nodes, read through field tables.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel/model/result.hpp"

namespace ostrel_parser::ifcx {

// An untyped JSON value. Object members are kept ordered by key. Numbers, booleans and null
// take no allocation, which keeps large mesh arrays compact.
class JsonValue {
public:
    enum class Kind : uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };
    using Members = std::vector<std::pair<std::string, JsonValue>>;

    JsonValue() = default;
    JsonValue(const JsonValue& o) : kind_(o.kind_), scalar_(o.scalar_), heap_(o.heap_ ? std::make_unique<Heap>(*o.heap_) : nullptr) {}
    JsonValue(JsonValue&&) noexcept = default;
    JsonValue& operator=(const JsonValue& o) {
        if (this != &o) *this = JsonValue(o);
        return *this;
    }
    JsonValue& operator=(JsonValue&&) noexcept = default;

    static JsonValue boolean(bool b) { JsonValue v(Kind::Bool); v.scalar_.b = b; return v; }
    static JsonValue unsigned_number(uint64_t u) { JsonValue v(Kind::Unsigned); v.scalar_.u = u; return v; }
    static JsonValue signed_number(int64_t i) { JsonValue v(Kind::Signed); v.scalar_.i = i; return v; }
    static JsonValue float_number(double f) { JsonValue v(Kind::Float); v.scalar_.f = f; return v; }
    static JsonValue text(std::string s) { JsonValue v(Kind::String); v.heap().string = std::move(s); return v; }
    static JsonValue empty_array() { JsonValue v(Kind::Array); v.heap(); return v; }
    static JsonValue empty_object() { JsonValue v(Kind::Object); v.heap(); return v; }

    Kind kind() const { return kind_; }
    bool is_string() const { return kind_ == Kind::String; }
    bool is_object() const { return kind_ == Kind::Object; }
    bool bool_value() const { return scalar_.b; }
    uint64_t unsigned_value() const { return scalar_.u; }
    int64_t signed_value() const { return scalar_.i; }
    double float_value() const { return scalar_.f; }
    const std::string& string() const { return heap_ ? heap_->string : empty().string; }
    std::string& string() { return heap().string; }
    const std::vector<JsonValue>& items() const { return heap_ ? heap_->array : empty().array; }
    std::vector<JsonValue>& items() { return heap().array; }
    const Members& members() const { return heap_ ? heap_->object : empty().object; }

    // For the reader, which appends members as they come and puts them in key order at the end.
    Members& members() { return heap().object; }

    const JsonValue* member(std::string_view key) const;

private:
    struct Heap {
        std::string string;
        std::vector<JsonValue> array;
        Members object;
    };
    explicit JsonValue(Kind k) : kind_(k) {}
    Heap& heap() {
        if (!heap_) heap_ = std::make_unique<Heap>();
        return *heap_;
    }
    static const Heap& empty() {
        static const Heap h;
        return h;
    }

    Kind kind_ = Kind::Null;
    union {
        bool b;
        uint64_t u;
        int64_t i;
        double f;
    } scalar_{};
    std::unique_ptr<Heap> heap_;
};

// Maps keep document order; a key given twice keeps its first place and takes the last value.
template <class V>
using OrderedMap = std::vector<std::pair<std::string, V>>;
using SlotMap = OrderedMap<std::optional<std::string>>;  // null marks a removed slot

struct IfcxHeader {
    std::string id, ifcx_version, data_version, author, timestamp;
};

struct ImportNode {
    std::string uri;
    std::optional<std::string> integrity;
};

struct IfcxNode {
    std::string path;
    SlotMap children;
    SlotMap inherits;
    OrderedMap<JsonValue> attributes;
};

struct IfcxFile {
    IfcxHeader header;
    std::vector<ImportNode> imports;
    OrderedMap<JsonValue> schemas;
    std::vector<IfcxNode> data;
};

// Nesting deeper than this (the top-level object counting as 1) is an error.
inline constexpr std::size_t kMaxJsonDepth = 127;

// The document, or the reader's message followed by " at line L column C".
ostrel_model::Result<IfcxFile, std::string> read_ifcx_document(std::string_view text);

// Display text of a value: strings bare, arrays as "[a, b]", class-like objects by their "code",
// other objects as compact JSON with members in key order.
std::string json_to_string(const JsonValue& value);
// Compact JSON text of a value.
void append_compact_json(std::string& out, const JsonValue& value);

}  // namespace ostrel_parser::ifcx
