// The STEP scanner and both indexes over arbitrary bytes: every indexed record lies inside the
// text, starts with '#' and ends with ';'.

#include "fuzz_support.hpp"
#include "ostrel/parser/scanner.hpp"

// Builds the indexes from the input and checks that they agree with each other, then walks the
// same text again with a separate scanner and checks the spans it returns or reports as oversized.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view text = ostrel_fuzz::as_text(data, size);
    ostrel_parser::IndexedContent indexed = ostrel_parser::build_indexes(text);
    std::size_t listed = 0;
    for (ostrel_model::EntityId id : indexed.entities.ids()) {
        auto span = indexed.entities.find(id.value);
        // Ends are exclusive, so "#1=A();" at offset 0 spans 0 to 7 and its ';' is at 6. This
        // bounds check must come before the next line reads the text.
        FUZZ_REQUIRE(span && span->first < span->second && span->second <= size);
        FUZZ_REQUIRE(text[span->first] == '#' && text[span->second - 1] == ';');
        auto slot = indexed.entities.type_slot(id.value);
        FUZZ_REQUIRE(slot && *slot < indexed.types.types.size());
        ++listed;
    }
    FUZZ_REQUIRE(listed == indexed.entities.size());
    // The reverse direction: an id listed under a type must also be in the entity index.
    for (const auto& ids : indexed.types.ids)
        for (ostrel_model::EntityId id : ids) FUZZ_REQUIRE(indexed.entities.find(id.value).has_value());

    ostrel_parser::EntityScanner scanner(text);
    while (auto record = scanner.next_entity()) FUZZ_REQUIRE(record->start < record->end && record->end <= size);
    for (const auto& skipped : scanner.oversized()) FUZZ_REQUIRE(skipped.start < skipped.end && skipped.end <= size);
    return 0;
}
