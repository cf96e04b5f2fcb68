#pragma once
// The IFCX JSON document: header, imports, schemas and layered nodes, read through field tables.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel/model/result.hpp"

namespace ostrel_parser::ifcx {

// An untyped JSON value. Object members are kept ordered by key.
struct JsonValue {
    enum class Kind : uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    uint64_t unsigned_value = 0;
    int64_t signed_value = 0;
    double float_value = 0.0;
    std::string string;
    std::vector<JsonValue> array;
    std::map<std::string, JsonValue> object;

    bool is_string() const { return kind == Kind::String; }
    bool is_object() const { return kind == Kind::Object; }
    const JsonValue* member(std::string_view key) const {
        auto it = object.find(std::string(key));
        return it == object.end() ? nullptr : &it->second;
    }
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
