#pragma once
// Entity identifiers, attribute values, decoded entities and the model library's error.

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ostrel/model/ifc_type.hpp"

namespace ostrel_model {

// The STEP instance number of an entity (#12 in a file).
struct EntityId {
    uint32_t value = 0;
    constexpr EntityId() = default;
    constexpr explicit EntityId(uint32_t v) : value(v) {}
    constexpr bool operator==(const EntityId&) const = default;
    constexpr auto operator<=>(const EntityId&) const = default;
    std::string text() const {
        std::string out(1, '#');
        out += std::to_string(value);
        return out;
    }
};

struct EntityIdHash {
    std::size_t operator()(EntityId id) const noexcept {
        uint64_t x = id.value * 0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>(x ^ (x >> 32));
    }
};

class AttributeValue;
using AttributeList = std::vector<AttributeValue>;

enum class ValueKind : uint8_t { Null, Derived, EntityRef, Bool, Integer, Float, String, Enum, List, TypedValue };

// One attribute of a record. Texts are kept exactly as written (no STEP escape is decoded).
class AttributeValue {
public:
    AttributeValue() = default;  // Null
    AttributeValue(const AttributeValue& other) { copy_from(other); }
    AttributeValue(AttributeValue&& other) noexcept { take(other); }
    AttributeValue& operator=(const AttributeValue& other) {
        if (this != &other) {
            AttributeValue copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    AttributeValue& operator=(AttributeValue&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~AttributeValue() { release(); }

    static AttributeValue null() { return {}; }
    static AttributeValue derived() { return AttributeValue(ValueKind::Derived); }
    static AttributeValue entity_ref(EntityId id) { return scalar(ValueKind::EntityRef, id.value); }
    static AttributeValue boolean(bool b) { return scalar(ValueKind::Bool, b); }
    static AttributeValue integer(int64_t i) { return scalar(ValueKind::Integer, i); }
    static AttributeValue real(double f) { return scalar(ValueKind::Float, f); }
    static AttributeValue string(std::string_view s) { return text_value(ValueKind::String, s); }
    static AttributeValue enumeration(std::string_view s) { return text_value(ValueKind::Enum, s); }
    static AttributeValue list(AttributeList items);
    static AttributeValue typed(std::string_view name, AttributeList args);

    ValueKind kind() const noexcept { return kind_; }
    bool is_null() const noexcept { return kind_ == ValueKind::Null; }

    // Raw payload access for code that has already switched on kind().
    EntityId ref_payload() const noexcept { return EntityId(load<uint32_t>()); }
    bool bool_payload() const noexcept { return load<bool>(); }
    int64_t int_payload() const noexcept { return load<int64_t>(); }
    double float_payload() const noexcept { return load<double>(); }
    std::string_view text_payload() const noexcept;      // String, Enum, TypedValue name; else empty
    const AttributeList& items_payload() const noexcept;  // List, TypedValue args; else empty

    // Accessors that never fail: a value of another kind gives nullopt.
    std::optional<std::string_view> as_string() const;
    std::optional<double> as_float() const;
    std::optional<EntityId> as_entity_ref() const;
    std::optional<int64_t> as_integer() const;
    std::optional<std::string_view> as_enum() const;
    std::optional<bool> as_bool() const;
    const AttributeList* as_list() const;

    // Fixed one-line diagnostic form, e.g. TypedValue("IFCLABEL", [String("abc")]).
    std::string debug_text() const;
    void append_debug_text(std::string& out) const;

private:
    struct Typed;  // the arguments and, in the same block, the type name
    explicit AttributeValue(ValueKind k) : kind_(k) {}
    template <class T>
    static AttributeValue scalar(ValueKind kind, T value) {
        AttributeValue v(kind);
        v.store(value);
        return v;
    }
    static AttributeValue text_value(ValueKind kind, std::string_view s);
    template <class T>
    T load() const noexcept {
        T value;
        std::memcpy(&value, bytes_, sizeof value);
        return value;
    }
    template <class T>
    void store(T value) noexcept { std::memcpy(bytes_, &value, sizeof value); }
    void take(AttributeValue& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        inline_size_ = other.inline_size_;
        kind_ = other.kind_;
        other.kind_ = ValueKind::Null;
    }
    void copy_from(const AttributeValue& other);
    void release() noexcept;

    // Scalars and texts of up to kInlineText bytes are held in place; longer texts (one block:
    // size, then bytes), lists and typed values behind one pointer, so that a value takes 16
    // bytes and most short texts (enumerations, tags, names) cost no allocation. An inline
    // text keeps its size plus one in inline_size_ (0 when the text is on the heap).
    static constexpr std::size_t kInlineText = 14;
    alignas(8) char bytes_[kInlineText] = {};
    uint8_t inline_size_ = 0;
    ValueKind kind_ = ValueKind::Null;
};

static_assert(sizeof(AttributeValue) == 16, "attribute values are kept compact");

class DecodedEntity {
public:
    DecodedEntity(EntityId id, IfcType type, AttributeList attributes)
        : id_(id), type_(std::move(type)), attributes_(std::move(attributes)) {}

    EntityId id() const noexcept { return id_; }
    const IfcType& ifc_type() const noexcept { return type_; }
    const AttributeList& attributes() const noexcept { return attributes_; }
    std::size_t attribute_count() const noexcept { return attributes_.size(); }

    // The attribute at a 0-based position, or nullptr past the end.
    const AttributeValue* attribute(std::size_t index) const noexcept {
        return index < attributes_.size() ? &attributes_[index] : nullptr;
    }
    // Ids of the direct EntityRef items of a list attribute; nullopt when not a list.
    std::optional<std::vector<EntityId>> get_refs(std::size_t index) const;
    // Reference at index, when the attribute is an EntityRef.
    std::optional<EntityId> ref_at(std::size_t index) const;

private:
    EntityId id_;
    IfcType type_;
    AttributeList attributes_;
};

using SharedEntity = std::shared_ptr<const DecodedEntity>;

// The model library's error. Messages are produced on demand from the fields.
struct ParseError {
    enum class Kind : uint8_t {
        InvalidFormat, InvalidHeader, EntityParse, EntityNotFound, InvalidReference, TypeMismatch,
        MissingAttribute, UnsupportedSchema, Geometry, Io, Other
    };
    Kind kind = Kind::Other;
    std::string text;          // InvalidFormat, InvalidHeader, UnsupportedSchema, Io, Other; message of EntityParse/Geometry
    EntityId entity;           // EntityParse, EntityNotFound, InvalidReference, TypeMismatch, MissingAttribute, Geometry
    uint64_t attribute = 0;    // InvalidReference, TypeMismatch, MissingAttribute
    std::string expected, got; // TypeMismatch

    static ParseError make(Kind k, std::string t = {}) {
        ParseError e;
        e.kind = k;
        e.text = std::move(t);
        return e;
    }
    static ParseError invalid_format(std::string t) { return make(Kind::InvalidFormat, std::move(t)); }
    static ParseError other(std::string t) { return make(Kind::Other, std::move(t)); }
    static ParseError io(std::string t) { return make(Kind::Io, std::move(t)); }
    static ParseError entity_not_found(EntityId id) {
        ParseError e = make(Kind::EntityNotFound);
        e.entity = id;
        return e;
    }

    std::string message() const;
};

// Quoted-text rule shared by debug texts: "..." with \" \\ \t \r \n \0 and \u{hex} escapes.
void append_debug_quoted(std::string& out, std::string_view text);

}  // namespace ostrel_model
