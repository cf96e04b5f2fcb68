// Attribute values: texts of every length survive construction, copies, moves and assignment
// (short texts are kept in place, longer ones on the heap), and the other kinds beside them.

#include <string>
#include <utility>

#include "check.hpp"
#include "ostrel/model/types.hpp"

namespace {

using ostrel_model::AttributeList;
using ostrel_model::AttributeValue;
using ostrel_model::EntityId;
using ostrel_model::ValueKind;

// Lengths around the in-place limit, an empty text and one with a NUL byte inside.
const std::string kTexts[] = {"", "T", "NOTDEFINED", std::string(13, 'a'), std::string(14, 'b'), std::string(15, 'c'),
                              "2O2Fr$t4X7Zf8NOew3FLOH", std::string(1000, 'd'), std::string("a\0b", 3)};

// Runs each text through construction, copy, move and assignment in turn. Comparing with
// std::string checks the length as well as the bytes, so the text with a NUL inside would fail if
// it were cut at the NUL.
TEST(texts_keep_their_bytes_through_copies_and_moves) {
    for (const std::string& text : kTexts) {
        AttributeValue value = AttributeValue::string(text);
        CHECK(value.kind() == ValueKind::String && value.text_payload() == text);
        AttributeValue copy(value);
        CHECK(copy.text_payload() == text && value.text_payload() == text);
        AttributeValue moved(std::move(copy));
        // A moved-from value has to be null with an empty text, which is more than the valid but
        // unspecified state that standard library types promise.
        CHECK(moved.text_payload() == text && copy.is_null() && copy.text_payload().empty());
        AttributeValue assigned = AttributeValue::integer(7);
        // The target holds an integer, so this assignment changes the kind as well as the content.
        assigned = moved;
        CHECK(assigned.text_payload() == text && moved.text_payload() == text);
        assigned = AttributeValue::enumeration(text);
        CHECK(assigned.kind() == ValueKind::Enum && assigned.as_enum() == std::string_view(text));
        const AttributeValue& same = assigned;
        // An assignment that released its own storage before copying would lose the text here,
        // above all the 1000-character one.
        assigned = same;  // self-assignment keeps the value
        CHECK(assigned.text_payload() == text);
    }
}

TEST(texts_inside_lists_and_typed_values_survive_vector_growth) {
    AttributeList items;
    // 50 rounds of 9 texts make 450 items with no reserve, so the vector reallocates several times
    // and has to relocate both short and long texts.
    for (int round = 0; round < 50; ++round)
        for (const std::string& text : kTexts) items.push_back(AttributeValue::string(text));
    std::size_t i = 0;
    for (int round = 0; round < 50; ++round)
        for (const std::string& text : kTexts) CHECK(items[i++].text_payload() == text);
    AttributeValue typed = AttributeValue::typed("IFCPOSITIVELENGTHMEASURE", {AttributeValue::string(kTexts[7])});
    AttributeValue list = AttributeValue::list({typed, AttributeValue::real(2.5), AttributeValue::entity_ref(EntityId(9))});
    AttributeValue copy = list;
    const AttributeList& copied = copy.items_payload();
    // For a typed value text_payload is the type name, while as_string looks through to the
    // wrapped text.
    CHECK(copied.size() == 3 && copied[0].text_payload() == "IFCPOSITIVELENGTHMEASURE");
    CHECK(copied[0].as_string() == std::string_view(kTexts[7]));
    CHECK(copied[1].as_float() == 2.5 && copied[2].as_entity_ref() == EntityId(9));
}

TEST(scalars_read_back_what_was_stored) {
    // The number needs more than 32 bits, so a narrowed payload would show.
    CHECK(AttributeValue::integer(-1234567890123).int_payload() == -1234567890123);
    CHECK(AttributeValue::real(-0.125).float_payload() == -0.125);
    CHECK(AttributeValue::boolean(true).bool_payload() && !AttributeValue::boolean(false).bool_payload());
    // The id is above 2147483647, the largest signed 32-bit value, but fits an unsigned one.
    CHECK(AttributeValue::entity_ref(EntityId(4000000000u)).ref_payload() == EntityId(4000000000u));
    // Boolean tokens are accepted in either case.
    CHECK(AttributeValue::enumeration("t").as_bool() == true && AttributeValue::enumeration("F").as_bool() == false);
    CHECK(AttributeValue::string(std::string("a\"\n", 3)).debug_text() == "String(\"a\\\"\\n\")");
    // Asking for a payload of another kind gives an empty result.
    CHECK(AttributeValue::integer(5).text_payload().empty() && AttributeValue::null().items_payload().empty());
}

}  // namespace

TEST_MAIN()
