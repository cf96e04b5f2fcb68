/*
 * Builds, copies, frees and prints attribute values, which keep scalars and short text inside the
 * object and put longer text, lists and typed values in heap storage they own. The kind tag and
 * the inline size decide how the stored bytes are read, so building, copying, reading and
 * releasing must agree on both. Accessors check the kind first and report a mismatch as absent or
 * null. Entity lookups build on them, and debug text is appended recursively to a single string.
 */
#include "ostrel/model/types.hpp"

#include <cstdio>
#include <cstring>
#include <new>

#include "ostrel/model/number_text.hpp"
#include "ostrel/model/unicode.hpp"

namespace ostrel_model {
namespace {

// Characters that the debug form writes as \u{..}: controls, separators other than the plain
// space, and the format characters that are invisible in a terminal.
bool is_debug_escaped(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
    // Printable ASCII leaves here, so the tests below see only code points from 0xA0 up.
    if (cp < 0xA0) return false;
    switch (cp) {
        case 0xA0: case 0xAD: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        case 0xFEFF: case 0x061C: case 0x180E:
            return true;
        default:
            break;
    }
    return (cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) ||
           (cp >= 0xFFF9 && cp <= 0xFFFB) || (cp >= 0xE000 && cp <= 0xF8FF);
}

}  // namespace

void append_debug_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Each call moves pos forward by at least one byte, so the loop ends on malformed text
        // too, whose bad bytes are written as U+FFFD.
        char32_t cp = unicode::decode_utf8(text, pos);
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case 0: out += "\\0"; break;
            default:
                if (is_debug_escaped(cp)) {
                    // At most 13 bytes are needed: eight hex digits, the four characters around
                    // them and the terminator.
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
                    out += buf;
                } else {
                    unicode::append_utf8(out, cp);
                }
        }
    }
    out.push_back('"');
}

AttributeValue AttributeValue::list(AttributeList items) {
    AttributeValue v(ValueKind::List);
    v.store(new AttributeList(std::move(items)));
    return v;
}

// Keeps a type name and its arguments in a single allocation, with the name bytes directly behind
// the struct, where name() finds them. They have no terminator, so name_size is needed. Create
// with make() only, since plain new reserves no room for the name.
struct AttributeValue::Typed {
    AttributeList args;
    std::size_t name_size;

    std::string_view name() const noexcept { return {reinterpret_cast<const char*>(this + 1), name_size}; }
    static Typed* make(std::string_view name, AttributeList args) {
        void* block = ::operator new(sizeof(Typed) + name.size());
        Typed* typed = new (block) Typed{std::move(args), name.size()};
        if (!name.empty()) std::memcpy(reinterpret_cast<char*>(typed + 1), name.data(), name.size());
        return typed;
    }
    static void destroy(Typed* typed) noexcept {
        // make() used placement new on raw memory, so the destructor must run by hand before that
        // memory is returned.
        typed->~Typed();
        ::operator delete(typed);
    }
};

AttributeValue AttributeValue::typed(std::string_view name, AttributeList args) {
    AttributeValue v(ValueKind::TypedValue);
    v.store(Typed::make(name, std::move(args)));
    return v;
}

// Text of up to kInlineText bytes stays in the object; longer text goes to the heap. inline_size_
// holds the length plus one, which leaves 0 free to mean a heap block: "ABC" is stored as 4 and an
// empty string as 1.
AttributeValue AttributeValue::text_value(ValueKind kind, std::string_view s) {
    AttributeValue v(kind);
    if (s.size() <= kInlineText) {
        if (!s.empty()) std::memcpy(v.bytes_, s.data(), s.size());
        v.inline_size_ = static_cast<uint8_t>(s.size() + 1);
        return v;
    }
    // One block: the size, then the bytes.
    char* block = new char[sizeof(std::size_t) + s.size()];
    std::size_t size = s.size();
    std::memcpy(block, &size, sizeof size);
    std::memcpy(block + sizeof size, s.data(), s.size());
    v.store(block);
    return v;
}

// Copies deeply, so that both values can release their own storage. Nothing here calls release(),
// so the list and typed branches expect a target that does not already own a payload.
void AttributeValue::copy_from(const AttributeValue& other) {
    switch (other.kind_) {
        case ValueKind::String:
        case ValueKind::Enum: *this = text_value(other.kind_, other.text_payload()); return;
        case ValueKind::List: store(new AttributeList(*other.load<AttributeList*>())); break;
        case ValueKind::TypedValue: {
            const Typed* typed = other.load<Typed*>();
            store(Typed::make(typed->name(), typed->args));
            break;
        }
        default:
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            inline_size_ = other.inline_size_;
            break;
    }
    // Set after the allocations, so that if one throws, the value is not yet marked as owning it.
    kind_ = other.kind_;
}

void AttributeValue::release() noexcept {
    switch (kind_) {
        case ValueKind::String:
        case ValueKind::Enum:
            if (inline_size_ == 0) delete[] load<char*>();
            break;
        case ValueKind::List: delete load<AttributeList*>(); break;
        case ValueKind::TypedValue: Typed::destroy(load<Typed*>()); break;
        default: break;
    }
    inline_size_ = 0;
    // Once the kind is Null, a second call takes the default branch and frees nothing.
    kind_ = ValueKind::Null;
}

// The view points into this object for inline text and into its heap block otherwise, so it must
// not outlive the value or a change to it. For a typed value the text is the type name; kinds
// without text give an empty view.
std::string_view AttributeValue::text_payload() const noexcept {
    switch (kind_) {
        case ValueKind::String:
        case ValueKind::Enum: {
            if (inline_size_ != 0) return std::string_view(bytes_, inline_size_ - 1u);
            const char* block = load<char*>();
            std::size_t size = 0;
            std::memcpy(&size, block, sizeof size);
            return std::string_view(block + sizeof size, size);
        }
        case ValueKind::TypedValue: return load<Typed*>()->name();
        default: return {};
    }
}

const AttributeList& AttributeValue::items_payload() const noexcept {
    static const AttributeList empty;
    switch (kind_) {
        case ValueKind::List: return *load<AttributeList*>();
        case ValueKind::TypedValue: return load<Typed*>()->args;
        default: return empty;
    }
}

// Looks through nested typed values by following the first argument until another kind is reached;
// further arguments are ignored. A typed value holding String "x" gives "x", and one without
// arguments gives nothing. An Enum is refused although it also holds text.
std::optional<std::string_view> AttributeValue::as_string() const {
    const AttributeValue* v = this;
    while (v->kind_ == ValueKind::TypedValue) {
        const AttributeList& args = v->load<Typed*>()->args;
        if (args.empty()) return std::nullopt;
        v = &args.front();
    }
    if (v->kind_ == ValueKind::String) return v->text_payload();
    return std::nullopt;
}

// Unwraps typed values as as_string() does, then also accepts an Integer, so 3 gives 3.0. Integers
// beyond 2^53 in magnitude may be rounded.
std::optional<double> AttributeValue::as_float() const {
    const AttributeValue* v = this;
    while (v->kind_ == ValueKind::TypedValue) {
        const AttributeList& args = v->load<Typed*>()->args;
        if (args.empty()) return std::nullopt;
        v = &args.front();
    }
    if (v->kind_ == ValueKind::Float) return v->float_payload();
    if (v->kind_ == ValueKind::Integer) return static_cast<double>(v->int_payload());
    return std::nullopt;
}

std::optional<EntityId> AttributeValue::as_entity_ref() const {
    if (kind_ == ValueKind::EntityRef) return ref_payload();
    return std::nullopt;
}

// Unlike as_float(), this neither unwraps typed values nor converts from Float.
std::optional<int64_t> AttributeValue::as_integer() const {
    if (kind_ == ValueKind::Integer) return int_payload();
    return std::nullopt;
}

std::optional<std::string_view> AttributeValue::as_enum() const {
    if (kind_ == ValueKind::Enum) return text_payload();
    return std::nullopt;
}

// An Enum counts as a truth value in either letter case: "t" is raised to "T" and gives true.
// Other enum text, such as "U", gives an absent result, which callers must not confuse with false.
std::optional<bool> AttributeValue::as_bool() const {
    if (kind_ == ValueKind::Bool) return bool_payload();
    if (kind_ != ValueKind::Enum) return std::nullopt;
    std::string upper = unicode::to_upper(text_payload());
    if (upper == "T" || upper == "TRUE") return true;
    if (upper == "F" || upper == "FALSE") return false;
    return std::nullopt;
}

// A typed value gives null even though it has arguments; items_payload() reaches those.
const AttributeList* AttributeValue::as_list() const {
    return kind_ == ValueKind::List ? load<AttributeList*>() : nullptr;
}

// Nested items call this again with the same string: a list of Integer 1 and Null becomes
// List([Integer(1), Null]).
void AttributeValue::append_debug_text(std::string& out) const {
    auto append_items = [&](const AttributeList& items) {
        out.push_back('[');
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) out += ", ";
            items[i].append_debug_text(out);
        }
        out.push_back(']');
    };
    switch (kind_) {
        case ValueKind::Null: out += "Null"; break;
        case ValueKind::Derived: out += "Derived"; break;
        case ValueKind::EntityRef:
            out += "EntityRef(EntityId(";
            out += std::to_string(ref_payload().value);
            out += "))";
            break;
        case ValueKind::Bool: out += bool_payload() ? "Bool(true)" : "Bool(false)"; break;
        case ValueKind::Integer:
            out += "Integer(";
            out += std::to_string(int_payload());
            out += ")";
            break;
        case ValueKind::Float:
            out += "Float(";
            number_text::append_debug_float(out, float_payload());
            out.push_back(')');
            break;
        case ValueKind::String:
            out += "String(";
            append_debug_quoted(out, text_payload());
            out.push_back(')');
            break;
        case ValueKind::Enum:
            out += "Enum(";
            append_debug_quoted(out, text_payload());
            out.push_back(')');
            break;
        case ValueKind::List:
            out += "List(";
            append_items(items_payload());
            out.push_back(')');
            break;
        case ValueKind::TypedValue:
            out += "TypedValue(";
            append_debug_quoted(out, text_payload());
            out += ", ";
            append_items(items_payload());
            out.push_back(')');
            break;
    }
}

std::string AttributeValue::debug_text() const {
    std::string out;
    append_debug_text(out);
    return out;
}

// Absent means there is no list at that index, while a list without references gives an empty
// vector. Other items are dropped, so positions can shift: for #5, Null, #7 the id 7 lands at
// position 1.
std::optional<std::vector<EntityId>> DecodedEntity::get_refs(std::size_t index) const {
    const AttributeValue* attr = attribute(index);
    if (!attr || attr->kind() != ValueKind::List) return std::nullopt;
    std::vector<EntityId> ids;
    for (const AttributeValue& item : attr->items_payload())
        if (item.kind() == ValueKind::EntityRef) ids.push_back(item.ref_payload());
    return ids;
}

std::optional<EntityId> DecodedEntity::ref_at(std::size_t index) const {
    const AttributeValue* attr = attribute(index);
    return attr ? attr->as_entity_ref() : std::nullopt;
}

std::string ParseError::message() const {
    switch (kind) {
        case Kind::InvalidFormat: return "Invalid IFC format: " + text;
        case Kind::InvalidHeader: return "Invalid header: " + text;
        case Kind::EntityParse: return "Failed to parse entity " + entity.text() + ": " + text;
        case Kind::EntityNotFound: return "Entity " + entity.text() + " not found";
        case Kind::InvalidReference:
            return "Invalid entity reference at " + entity.text() + ": attribute " + std::to_string(attribute);
        case Kind::TypeMismatch:
            return "Type mismatch at entity " + entity.text() + " attribute " + std::to_string(attribute) +
                   ": expected " + expected + ", got " + got;
        case Kind::MissingAttribute:
            return "Missing required attribute " + std::to_string(attribute) + " on entity " + entity.text();
        case Kind::UnsupportedSchema: return "Unsupported schema version: " + text;
        case Kind::Geometry: return "Geometry error for entity " + entity.text() + ": " + text;
        case Kind::Io: return "IO error: " + text;
        case Kind::Other: return text;
    }
    // Reached when kind holds a value that has no case above.
    return text;
}

}  // namespace ostrel_model
