#include "ostrel/model/types.hpp"

#include <cstdio>

#include "ostrel/model/number_text.hpp"
#include "ostrel/model/unicode.hpp"

namespace ostrel_model {
namespace {

// Characters that the debug form writes as \u{..}: controls, separators other than the plain
// space, and the format characters that are invisible in a terminal.
bool is_debug_escaped(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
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
    v.num_.items = new AttributeList(std::move(items));
    return v;
}

AttributeValue AttributeValue::typed(std::string name, AttributeList args) {
    AttributeValue v(ValueKind::TypedValue);
    v.num_.typed = new Typed{std::move(name), std::move(args)};
    return v;
}

void AttributeValue::copy_from(const AttributeValue& other) {
    switch (other.kind_) {
        case ValueKind::String:
        case ValueKind::Enum: num_.text = new std::string(*other.num_.text); break;
        case ValueKind::List: num_.items = new AttributeList(*other.num_.items); break;
        case ValueKind::TypedValue: num_.typed = new Typed(*other.num_.typed); break;
        default: num_ = other.num_; break;
    }
    kind_ = other.kind_;
}

void AttributeValue::release() noexcept {
    switch (kind_) {
        case ValueKind::String:
        case ValueKind::Enum: delete num_.text; break;
        case ValueKind::List: delete num_.items; break;
        case ValueKind::TypedValue: delete num_.typed; break;
        default: break;
    }
    kind_ = ValueKind::Null;
}

const std::string& AttributeValue::text_payload() const noexcept {
    static const std::string empty;
    switch (kind_) {
        case ValueKind::String:
        case ValueKind::Enum: return *num_.text;
        case ValueKind::TypedValue: return num_.typed->type_name;
        default: return empty;
    }
}

const AttributeList& AttributeValue::items_payload() const noexcept {
    static const AttributeList empty;
    switch (kind_) {
        case ValueKind::List: return *num_.items;
        case ValueKind::TypedValue: return num_.typed->args;
        default: return empty;
    }
}

std::optional<std::string_view> AttributeValue::as_string() const {
    const AttributeValue* v = this;
    while (v->kind_ == ValueKind::TypedValue) {
        if (v->num_.typed->args.empty()) return std::nullopt;
        v = &v->num_.typed->args.front();
    }
    if (v->kind_ == ValueKind::String) return std::string_view(*v->num_.text);
    return std::nullopt;
}

std::optional<double> AttributeValue::as_float() const {
    const AttributeValue* v = this;
    while (v->kind_ == ValueKind::TypedValue) {
        if (v->num_.typed->args.empty()) return std::nullopt;
        v = &v->num_.typed->args.front();
    }
    if (v->kind_ == ValueKind::Float) return v->num_.f;
    if (v->kind_ == ValueKind::Integer) return static_cast<double>(v->num_.i);
    return std::nullopt;
}

std::optional<EntityId> AttributeValue::as_entity_ref() const {
    if (kind_ == ValueKind::EntityRef) return EntityId(num_.ref);
    return std::nullopt;
}

std::optional<int64_t> AttributeValue::as_integer() const {
    if (kind_ == ValueKind::Integer) return num_.i;
    return std::nullopt;
}

std::optional<std::string_view> AttributeValue::as_enum() const {
    if (kind_ == ValueKind::Enum) return std::string_view(*num_.text);
    return std::nullopt;
}

std::optional<bool> AttributeValue::as_bool() const {
    if (kind_ == ValueKind::Bool) return num_.b;
    if (kind_ != ValueKind::Enum) return std::nullopt;
    std::string upper = unicode::to_upper(*num_.text);
    if (upper == "T" || upper == "TRUE") return true;
    if (upper == "F" || upper == "FALSE") return false;
    return std::nullopt;
}

const AttributeList* AttributeValue::as_list() const {
    return kind_ == ValueKind::List ? num_.items : nullptr;
}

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
            out += std::to_string(num_.ref);
            out += "))";
            break;
        case ValueKind::Bool: out += num_.b ? "Bool(true)" : "Bool(false)"; break;
        case ValueKind::Integer:
            out += "Integer(";
            out += std::to_string(num_.i);
            out += ")";
            break;
        case ValueKind::Float:
            out += "Float(";
            number_text::append_debug_float(out, num_.f);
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
    return text;
}

}  // namespace ostrel_model
