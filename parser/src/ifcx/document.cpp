// Reads an IFCX document through nlohmann-json's SAX interface. The records are read through
// field tables: each container being read is a frame that knows what its members must be, so
// every error names what was expected and where.

#include "ostrel/parser/ifcx/document.hpp"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "ostrel/model/number_text.hpp"
#include "ostrel/parser/json_writer.hpp"

namespace ostrel_parser::ifcx {
namespace {

using njson = nlohmann::json;

// A char iterator that records how far the reader has read, so that errors found by the
// field tables (which the reader does not know about) still get a position.
struct CountingIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* p = nullptr;
    // Points to a variable outside the iterator, so that all copies the reader makes advance the
    // same mark.
    const char** furthest = nullptr;

    reference operator*() const { return *p; }
    CountingIterator& operator++() {
        ++p;
        // The mark only moves forward: a copy that lags behind must not pull it back.
        if (p > *furthest) *furthest = p;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& o) const { return p == o.p; }
    bool operator!=(const CountingIterator& o) const { return p != o.p; }
};

enum class Record : uint8_t { File, Header, Import, Node };
// The shape a field must have in the document. It also fixes the C++ type that field_target() has
// to point at, since the stores cast from void* according to it.
enum class FieldType : uint8_t { String, OptionalString, SlotMap, ValueMap, ImportList, NodeList, Header };

struct Field {
    const char* key;
    FieldType type;
    bool required;
};

// The order of the fields carries meaning: it is the order of a record written as an array, the
// index into Frame::seen, and the order of the pointer arrays in field_target(). close() also
// relies on it for the header, where 0, 1 and 2 are id, ifcxVersion and dataVersion. A change here
// must be made in all of these places.
struct RecordTable {
    const char* name;  // struct IfcxFile
    std::vector<Field> fields;
};

const RecordTable& table_of(Record r) {
    static const RecordTable kFile{"IfcxFile",
                                  {{"header", FieldType::Header, true},
                                   {"imports", FieldType::ImportList, false},
                                   {"schemas", FieldType::ValueMap, false},
                                   {"data", FieldType::NodeList, true}}};
    static const RecordTable kHeader{"IfcxHeader",
                                    {{"id", FieldType::String, true},
                                     {"ifcxVersion", FieldType::String, true},
                                     {"dataVersion", FieldType::String, true},
                                     {"author", FieldType::String, false},
                                     {"timestamp", FieldType::String, false}}};
    static const RecordTable kImport{"ImportNode", {{"uri", FieldType::String, true}, {"integrity", FieldType::OptionalString, false}}};
    static const RecordTable kNode{"IfcxNode",
                                  {{"path", FieldType::String, true},
                                   {"children", FieldType::SlotMap, false},
                                   {"inherits", FieldType::SlotMap, false},
                                   {"attributes", FieldType::ValueMap, false}}};
    switch (r) {
        case Record::File: return kFile;
        case Record::Header: return kHeader;
        case Record::Import: return kImport;
        case Record::Node: return kNode;
    }
    return kFile;
}

enum class FrameKind : uint8_t { RecordObject, RecordArray, SlotMap, ValueMap, ImportList, NodeList, ValueArray, ValueObject, Skip };

// One container that has been opened and not yet closed. The record member has meaning only for
// the two record kinds; for the others it keeps its default.
struct Frame {
    explicit Frame(FrameKind k, Record r = Record::File, void* t = nullptr) : kind(k), record(r), target(t) {}

    FrameKind kind;
    Record record = Record::File;
    // Not owned. It may point into a vector element, which stays put because the parent container
    // gets no new entry until this frame is closed.
    void* target = nullptr;             // the record, map, list or value being filled
    // Parallel to the record's field table. For a record written as an object key() sets the
    // flags; for an array close() derives them from the element count.
    std::vector<bool> seen;             // record fields met so far
    int field = -1;                     // pending record field (-1: none, -2: unknown key, -3: "version")
    std::size_t elements = 0;           // positional record elements read so far
    std::string pending_key;            // map or object key awaiting its value
    // Kept aside until close(), because only then is it known whether the newer keys are present
    // as well.
    std::optional<std::string> version; // the header's "version" key
    // Where each key of a large map or object stands, so that a repeated key is found in
    // constant time; small ones are searched directly.
    std::unordered_map<std::string, std::size_t> key_positions;
};

constexpr std::size_t kLinearKeySearch = 16;

// The position of key among the entries of the container a frame fills; a new key is appended
// with an empty value.
template <class Entries, class Append>
std::size_t key_position(Frame& f, Entries& entries, std::string&& key, Append append) {
    // Below 16 entries a plain scan is enough and no hash map is built.
    if (entries.size() < kLinearKeySearch) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].first == key) return i;
    } else {
        // Reached first with the 16 entries already present, which are all entered at once. From
        // then on every new key goes into both the map and the container, so the two stay in step.
        if (f.key_positions.empty())
            for (std::size_t i = 0; i < entries.size(); ++i) f.key_positions.emplace(entries[i].first, i);
        // The position given is the one the key will take if it is new: with 16 entries the next
        // new key gets 16, which is where append() puts it.
        auto [it, inserted] = f.key_positions.emplace(key, entries.size());
        if (!inserted) return it->second;
    }
    append(std::move(key));
    return entries.size() - 1;
}

// What an incoming value must be, derived from the frame on top.
enum class Expect : uint8_t { Record, String, OptionalString, SlotValue, Any, SlotMap, ValueMap, ImportList, NodeList, Skip, TooMany };

// Receives the reader's events and keeps a stack of frames. Each value first asks expectation()
// what is allowed at this place, then is stored through field_target() or value_slot(); containers
// push a frame in open() and close() checks and removes it. Returning false from a callback stops
// the reader, with the reason left in error.
class Handler final : public nlohmann::json_sax<njson> {
public:
    Handler(IfcxFile& file, const char** furthest) : file_(file), furthest_(furthest) {}

    std::string error;
    std::size_t error_offset = 0;

    bool null() override {
        JsonValue s;
        return scalar(s);
    }
    bool boolean(bool v) override {
        JsonValue s = JsonValue::boolean(v);
        return scalar(s);
    }
    bool number_integer(number_integer_t v) override {
        JsonValue s = JsonValue::signed_number(v);
        return scalar(s);
    }
    bool number_unsigned(number_unsigned_t v) override {
        JsonValue s = JsonValue::unsigned_number(v);
        return scalar(s);
    }
    // Only the parsed value is kept; the spelling of the number in the text is dropped.
    bool number_float(number_float_t v, const string_t&) override {
        JsonValue s = JsonValue::float_number(v);
        return scalar(s);
    }
    bool string(string_t& v) override {
        JsonValue s = JsonValue::text(std::move(v));
        return scalar(s);
    }
    bool binary(binary_t&) override { return fail("unexpected binary value"); }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        Frame& f = stack_.back();
        switch (f.kind) {
            case FrameKind::RecordObject: {
                const RecordTable& s = table_of(f.record);
                // Assume an unknown key until the table says otherwise. The value of an unknown
                // key is skipped, not refused.
                f.field = -2;
                for (std::size_t i = 0; i < s.fields.size(); ++i)
                    if (k == s.fields[i].key) {
                        // Applies to known fields only; an unknown key, or a header's "version",
                        // may be repeated.
                        if (f.seen[i]) return fail("duplicate field `" + k + "`");
                        f.seen[i] = true;
                        f.field = static_cast<int>(i);
                    }
                // "version" is not in the header's table, so that it does not count as a field. It
                // gets its own mark and its value is remembered for close().
                if (f.field == -2 && f.record == Record::Header && k == "version") f.field = -3;
                return true;
            }
            default:
                // Maps and objects cannot place the key yet: the slot is made when the value
                // arrives, by map_slot() or value_slot().
                f.pending_key = std::move(k);
                return true;
        }
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        std::string what = ex.what();
        std::size_t colon = what.find("column ");
        colon = colon == std::string::npos ? std::string::npos : what.find(": ", colon);
        error = colon == std::string::npos ? what : what.substr(colon + 2);
        error_offset = position;
        return false;
    }

    // True once the outermost container has been closed without an error.
    bool finished() const { return done_; }

private:
    bool fail(std::string message) {
        error = std::move(message);
        // The reader gives no position with ordinary events, so the furthest character read so far
        // stands in for it. That lies at or just after the value being refused.
        error_offset = static_cast<std::size_t>(*furthest_ - begin_);
        return false;
    }

public:
    // Must be set to the start of the text before reading begins, as fail() measures offsets from
    // it.
    const char* begin_ = nullptr;

private:
    static std::string describe(const JsonValue& v) {
        switch (v.kind()) {
            case JsonValue::Kind::Null: return "null";
            case JsonValue::Kind::Bool: return std::string("boolean `") + (v.bool_value() ? "true" : "false") + "`";
            case JsonValue::Kind::Unsigned: return "integer `" + std::to_string(v.unsigned_value()) + "`";
            case JsonValue::Kind::Signed: return "integer `" + std::to_string(v.signed_value()) + "`";
            case JsonValue::Kind::Float: return "floating point `" + ostrel_model::number_text::debug_float(v.float_value()) + "`";
            case JsonValue::Kind::String: {
                std::string out = "string ";
                json::append_string(out, v.string());
                return out;
            }
            case JsonValue::Kind::Array: return "sequence";
            case JsonValue::Kind::Object: return "map";
        }
        return "value";
    }

    bool invalid_type(const JsonValue& got, const std::string& expected) {
        return fail("invalid type: " + describe(got) + ", expected " + expected);
    }

    // record matters only where a record is expected; the other cases ignore it.
    static std::string expected_text(Expect e, Record record) {
        switch (e) {
            case Expect::Record: return std::string("struct ") + table_of(record).name;
            case Expect::String: return "a string";
            case Expect::OptionalString:
            case Expect::SlotValue: return "a string";
            case Expect::SlotMap:
            case Expect::ValueMap: return "a map";
            case Expect::ImportList:
            case Expect::NodeList: return "a sequence";
            default: return "a value";
        }
    }

    static Expect expect_of(FieldType t) {
        switch (t) {
            case FieldType::String: return Expect::String;
            case FieldType::OptionalString: return Expect::OptionalString;
            case FieldType::SlotMap: return Expect::SlotMap;
            case FieldType::ValueMap: return Expect::ValueMap;
            case FieldType::ImportList: return Expect::ImportList;
            case FieldType::NodeList: return Expect::NodeList;
            case FieldType::Header: return Expect::Record;
        }
        return Expect::Any;
    }

    // What the next value must be, and for records which one.
    std::pair<Expect, Record> expectation() {
        // Nothing is open yet, so this is the document itself, which must be an IfcxFile.
        if (stack_.empty()) return {Expect::Record, Record::File};
        Frame& f = stack_.back();
        switch (f.kind) {
            case FrameKind::RecordObject: {
                if (f.field == -2) return {Expect::Skip, Record::File};
                if (f.field == -3) return {Expect::Any, Record::File};
                // The field is a valid index here: JSON puts a key before each value of an object,
                // and key() has then set it to an index, -2 or -3.
                const Field& field = table_of(f.record).fields[static_cast<std::size_t>(f.field)];
                // The header is the one field type that is itself a record, so naming Header is
                // right whenever Expect::Record comes out, and is ignored otherwise.
                return {expect_of(field.type), Record::Header};
            }
            case FrameKind::RecordArray: {
                const RecordTable& s = table_of(f.record);
                // An array may stop early, which close() judges, but must not hold more elements
                // than the record has fields.
                if (f.elements >= s.fields.size()) return {Expect::TooMany, f.record};
                const Field& field = s.fields[f.elements];
                return {expect_of(field.type), Record::Header};
            }
            case FrameKind::SlotMap: return {Expect::SlotValue, Record::File};
            case FrameKind::ValueMap:
            case FrameKind::ValueArray:
            case FrameKind::ValueObject: return {Expect::Any, Record::File};
            case FrameKind::ImportList: return {Expect::Record, Record::Import};
            case FrameKind::NodeList: return {Expect::Record, Record::Node};
            case FrameKind::Skip: return {Expect::Skip, Record::File};
        }
        return {Expect::Any, Record::File};
    }

    // The field a record frame is filling: the pending key's, or the next positional one.
    int current_field(Frame& f) {
        if (f.kind == FrameKind::RecordArray) {
            // Has a side effect: it consumes the position. Call it once per value stored, and
            // after the type checks, or the following elements land in the wrong fields.
            int index = static_cast<int>(f.elements++);
            return index;
        }
        return f.field;
    }

    // Gives the address of a member as void*. The order in each array must match table_of(), and
    // the caller casts back to the type that belongs to the field's FieldType.
    void* field_target(Frame& f, int field) {
        switch (f.record) {
            case Record::File: {
                auto* file = static_cast<IfcxFile*>(f.target);
                void* targets[] = {&file->header, &file->imports, &file->schemas, &file->data};
                return targets[field];
            }
            case Record::Header: {
                auto* h = static_cast<IfcxHeader*>(f.target);
                void* targets[] = {&h->id, &h->ifcx_version, &h->data_version, &h->author, &h->timestamp};
                return targets[field];
            }
            case Record::Import: {
                auto* i = static_cast<ImportNode*>(f.target);
                void* targets[] = {&i->uri, &i->integrity};
                return targets[field];
            }
            case Record::Node: {
                auto* n = static_cast<IfcxNode*>(f.target);
                void* targets[] = {&n->path, &n->children, &n->inherits, &n->attributes};
                return targets[field];
            }
        }
        return nullptr;
    }

    // A repeated key finds its first slot again, so the later value replaces the earlier one while
    // the position stays. {"a": x, "b": y, "a": z} leaves a = z, then b = y.
    template <class V>
    static V& map_slot(Frame& f, OrderedMap<V>& map, std::string&& key) {
        std::size_t at = key_position(f, map, std::move(key), [&](std::string&& k) { map.emplace_back(std::move(k), V{}); });
        return map[at].second;
    }

    // Where a value that arrives now is stored (for Any values), creating its slot.
    JsonValue* value_slot() {
        // Creates the slot as it looks it up, so it must be called once per value. The pointer
        // holds until the same container grows again.
        Frame& f = stack_.back();
        switch (f.kind) {
            case FrameKind::ValueMap:
                return &map_slot(f, *static_cast<OrderedMap<JsonValue>*>(f.target), std::move(f.pending_key));
            case FrameKind::ValueArray: {
                auto* v = static_cast<JsonValue*>(f.target);
                v->items().emplace_back();
                return &v->items().back();
            }
            case FrameKind::ValueObject: {
                JsonValue::Members& members = static_cast<JsonValue*>(f.target)->members();
                std::size_t at = key_position(f, members, std::move(f.pending_key),
                                              [&](std::string&& k) { members.emplace_back(std::move(k), JsonValue{}); });
                JsonValue& slot = members[at].second;
                // A repeated key starts from an empty value, so nothing of the earlier one
                // remains.
                slot = JsonValue{};
                return &slot;
            }
            default: return nullptr;
        }
    }

    // Handles every value that is not a container. It takes the value by reference so that strings
    // can be moved into the model.
    bool scalar(JsonValue& s) {
        auto [expect, record] = expectation();
        // A document that is just a number or string, such as 5, is refused: "invalid type:
        // integer `5`, expected struct IfcxFile".
        if (stack_.empty()) return invalid_type(s, expected_text(Expect::Record, Record::File));
        Frame& f = stack_.back();
        switch (expect) {
            case Expect::TooMany:
                // elements has not been advanced for this value, hence the 1: a fifth element in
                // the file record, which has four fields, reports length 5.
                return fail("invalid length " + std::to_string(f.elements + 1) + ", expected fewer elements in array");
            case Expect::Skip: return true;
            case Expect::Record: return invalid_type(s, expected_text(expect, record));
            case Expect::SlotMap:
            case Expect::ValueMap:
            case Expect::ImportList:
            case Expect::NodeList: return invalid_type(s, expected_text(expect, record));
            case Expect::String:
            case Expect::OptionalString: {
                bool is_null = s.kind() == JsonValue::Kind::Null;
                // Null passes for an optional string only. A plain string field must hold a string
                // when its key is present, even if the field itself is not required.
                if (s.kind() != JsonValue::Kind::String && !(expect == Expect::OptionalString && is_null))
                    return invalid_type(s, "a string");
                void* target = field_target(f, current_field(f));
                if (expect == Expect::String) *static_cast<std::string*>(target) = std::move(s.string());
                else if (!is_null) *static_cast<std::optional<std::string>*>(target) = std::move(s.string());
                else static_cast<std::optional<std::string>*>(target)->reset();
                return true;
            }
            case Expect::SlotValue: {
                if (s.kind() != JsonValue::Kind::String && s.kind() != JsonValue::Kind::Null) return invalid_type(s, "a string");
                // Null still creates the slot, with an empty optional, so the key is kept and a
                // null can clear a value given earlier under the same key.
                auto& slot = map_slot(f, *static_cast<SlotMap*>(f.target), std::move(f.pending_key));
                if (s.kind() == JsonValue::Kind::String) slot = std::move(s.string());
                else slot.reset();
                return true;
            }
            case Expect::Any: {
                if (f.kind == FrameKind::RecordObject) {  // the header's "version"
                    // Other types are ignored here without an error; if the newer keys are absent
                    // too, close() then reports the missing field. Of several strings the last one
                    // wins.
                    if (s.kind() == JsonValue::Kind::String) f.version = std::move(s.string());
                    return true;
                }
                JsonValue* slot = value_slot();
                                *slot = std::move(s);
                return true;
            }
        }
        return true;
    }

    bool push(Frame frame) {
        // Skipped containers get a frame as well, so the limit covers them too. It also bounds the
        // recursion of the functions below that write out a value read here.
        if (stack_.size() + 1 > kMaxJsonDepth) return fail("recursion limit exceeded");
        stack_.push_back(std::move(frame));
        return true;
    }

    // Opens an object or an array. A record may be written either way: as an object with keys, or
    // as an array of its fields in table order.
    bool open(bool object) {
        auto [expect, record] = expectation();
        JsonValue container = object ? JsonValue::empty_object() : JsonValue::empty_array();
        // Dealt with before anything else because there is no parent frame to look at. The
        // outermost container fills file_ directly.
        if (stack_.empty()) {
            Frame f{object ? FrameKind::RecordObject : FrameKind::RecordArray};
            f.record = Record::File;
            f.target = &file_;
            f.seen.assign(table_of(Record::File).fields.size(), false);
            return push(std::move(f));
        }
        Frame& parent = stack_.back();
        switch (expect) {
            case Expect::TooMany:
                return fail("invalid length " + std::to_string(parent.elements + 1) + ", expected fewer elements in array");
            // The frame exists to count depth and to match the closing event; whatever is inside
            // gets Skip again from expectation().
            case Expect::Skip: return push(Frame{FrameKind::Skip});
            case Expect::String:
            case Expect::OptionalString:
            // container was built just so that the message can name it as a map or a sequence.
            case Expect::SlotValue: return invalid_type(container, "a string");
            case Expect::SlotMap:
            case Expect::ValueMap: {
                if (!object) return invalid_type(container, "a map");
                // The field is filled in place: the frame writes straight into the record's own
                // map, with no copy at the end.
                void* target = field_target(parent, current_field(parent));
                return push(Frame{expect == Expect::SlotMap ? FrameKind::SlotMap : FrameKind::ValueMap, Record::File, target});
            }
            case Expect::ImportList:
            case Expect::NodeList: {
                if (object) return invalid_type(container, "a sequence");
                void* target = field_target(parent, current_field(parent));
                return push(Frame{expect == Expect::ImportList ? FrameKind::ImportList : FrameKind::NodeList, Record::File, target});
            }
            case Expect::Record: {
                void* target = nullptr;
                if (parent.kind == FrameKind::ImportList) {
                    auto* list = static_cast<std::vector<ImportNode>*>(parent.target);
                    // The element joins the list before it is read and is filled there. The list
                    // does not grow again until this element's frame is closed, so the pointer to
                    // it holds.
                    list->emplace_back();
                    target = &list->back();
                } else if (parent.kind == FrameKind::NodeList) {
                    auto* list = static_cast<std::vector<IfcxNode>*>(parent.target);
                    list->emplace_back();
                    target = &list->back();
                } else {
                    target = field_target(parent, current_field(parent));  // the header
                }
                Frame f{object ? FrameKind::RecordObject : FrameKind::RecordArray, record, target};
                // Sized for the record's table, all unset. key() and close() index into it without
                // a check of their own.
                f.seen.assign(table_of(record).fields.size(), false);
                return push(std::move(f));
            }
            case Expect::Any: {
                // Only a header's "version" asks for Any from inside a record object. Skipping its
                // content leaves f.version as it was.
                if (parent.kind == FrameKind::RecordObject) return push(Frame{FrameKind::Skip});  // a non-string "version"
                JsonValue* slot = value_slot();
                *slot = std::move(container);
                return push(Frame{object ? FrameKind::ValueObject : FrameKind::ValueArray, Record::File, slot});
            }
        }
        return true;
    }

    // Ends the container on top: checks a record for its required fields, sorts an object's
    // members, and only then removes the frame.
    bool close() {
        Frame f = std::move(stack_.back());
        if (f.kind == FrameKind::RecordObject || f.kind == FrameKind::RecordArray) {
            const RecordTable& s = table_of(f.record);
            // In an array presence follows from length: with 2 elements in a header, fields 0 and
            // 1 count as seen.
            if (f.kind == FrameKind::RecordArray)
                for (std::size_t i = 0; i < f.elements && i < f.seen.size(); ++i) f.seen[i] = true;
            // Applies only if neither newer key was met. With either of them present "version" is
            // ignored and the table's rules decide, so "version" next to "dataVersion" still fails
            // for want of "ifcxVersion".
            if (f.record == Record::Header && f.kind == FrameKind::RecordObject && !f.seen[1] && !f.seen[2] && f.version) {
                // The earlier header form: "version" instead of "ifcxVersion" and no "dataVersion".
                if (!f.seen[0]) return fail("missing field `id`");
                auto* h = static_cast<IfcxHeader*>(f.target);
                h->ifcx_version = std::move(*f.version);
                h->data_version.clear();
                // Marked as seen so that the check for required fields below accepts the header.
                f.seen[1] = f.seen[2] = true;
            }
            for (std::size_t i = 0; i < s.fields.size(); ++i)
                if (s.fields[i].required && !f.seen[i]) {
                    // An array has no keys to name, so the position of the first missing field is
                    // given: a header of 2 elements reports "invalid length 2, expected struct
                    // IfcxHeader with 5 elements".
                    if (f.kind == FrameKind::RecordArray)
                        return fail("invalid length " + std::to_string(i) + ", expected struct " + s.name + " with " +
                                    std::to_string(s.fields.size()) + " elements");
                    return fail(std::string("missing field `") + s.fields[i].key + "`");
                }
        }
        if (f.kind == FrameKind::ValueObject) {
            JsonValue::Members& members = static_cast<JsonValue*>(f.target)->members();
            // JsonValue::member() searches by halves and needs this order. It has to wait until
            // now, since key_positions and the slots handed out refer to the order of arrival.
            // Attribute maps are not objects of this kind and keep the order of the document.
            std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        stack_.pop_back();
        // The parent's pending field has its value now; key() sets the next one.
        if (!stack_.empty() && stack_.back().kind == FrameKind::RecordObject) stack_.back().field = -1;
        if (stack_.empty()) done_ = true;
        return true;
    }

    IfcxFile& file_;
    const char** furthest_;
    std::vector<Frame> stack_;
    bool done_ = false;
};

std::pair<std::size_t, std::size_t> line_column(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    return {line, offset - line_start};
}

}  // namespace

// Either the whole document is returned or one message with its position; a partly filled file is
// discarded on error.
ostrel_model::Result<IfcxFile, std::string> read_ifcx_document(std::string_view text) {
    IfcxFile file;
    // Lives here and is shared by the handler and both iterators, so it must outlast the parse.
    const char* furthest = text.data();
    Handler handler(file, &furthest);
    handler.begin_ = text.data();
    CountingIterator first{text.data(), &furthest};
    CountingIterator last{text.data() + text.size(), &furthest};
    // The last argument makes the reader strict: after the document only white space may follow.
    bool ok = njson::sax_parse(first, last, &handler, njson::input_format_t::json, true);
    if (!ok || !handler.finished()) {
        std::string message = handler.error.empty() ? std::string("invalid document") : handler.error;
        // Without a message there is no offset either, so the end of the text is reported.
        auto [line, column] = line_column(text, handler.error.empty() ? text.size() : handler.error_offset);
        return ostrel_model::make_err(message + " at line " + std::to_string(line) + " column " + std::to_string(column));
    }
    return file;
}

// Binary search, so the members must be sorted by key, as close() leaves them. Call it on objects
// only. Returns null when the key is absent; the pointer refers into this value and does not
// outlive it.
const JsonValue* JsonValue::member(std::string_view key) const {
    const Members& m = members();
    auto it = std::lower_bound(m.begin(), m.end(), key, [](const auto& e, std::string_view k) { return e.first < k; });
    return (it != m.end() && it->first == key) ? &it->second : nullptr;
}

// Appends to out, so that nested values share one buffer. No white space is written between
// tokens, and members follow their stored order, which is by key for values read here, not the
// order of the document.
void append_compact_json(std::string& out, const JsonValue& v) {
    switch (v.kind()) {
        case JsonValue::Kind::Null: out += "null"; break;
        case JsonValue::Kind::Bool: out += v.bool_value() ? "true" : "false"; break;
        case JsonValue::Kind::Unsigned: out += std::to_string(v.unsigned_value()); break;
        case JsonValue::Kind::Signed: out += std::to_string(v.signed_value()); break;
        case JsonValue::Kind::Float: json::append_number(out, v.float_value()); break;
        case JsonValue::Kind::String: json::append_string(out, v.string()); break;
        case JsonValue::Kind::Array:
            out.push_back('[');
            for (std::size_t i = 0; i < v.items().size(); ++i) {
                if (i) out.push_back(',');
                append_compact_json(out, v.items()[i]);
            }
            out.push_back(']');
            break;
        case JsonValue::Kind::Object: {
            out.push_back('{');
            bool first = true;
            for (const auto& [key, member] : v.members()) {
                if (!first) out.push_back(',');
                first = false;
                json::append_string(out, key);
                out.push_back(':');
                append_compact_json(out, member);
            }
            out.push_back('}');
            break;
        }
    }
}

// Text for display rather than JSON: a string loses its quotes, also inside an array, so ["x", 2]
// becomes [x, 2]. The result cannot be parsed back in general.
std::string json_to_string(const JsonValue& v) {
    switch (v.kind()) {
        case JsonValue::Kind::String: return v.string();
        case JsonValue::Kind::Array: {
            std::string out = "[";
            for (std::size_t i = 0; i < v.items().size(); ++i) {
                if (i) out += ", ";
                out += json_to_string(v.items()[i]);
            }
            return out + "]";
        }
        case JsonValue::Kind::Object:
            // An object with a string under "code" is shown as that string alone: {"code": "A1",
            // "n": 3} gives A1. If "code" is absent or not a string, the object falls through to
            // compact JSON, as do numbers, booleans and null.
            if (const JsonValue* code = v.member("code"); code && code->is_string()) return code->string();
            [[fallthrough]];
        default: {
            std::string out;
            append_compact_json(out, v);
            return out;
        }
    }
}

}  // namespace ostrel_parser::ifcx
