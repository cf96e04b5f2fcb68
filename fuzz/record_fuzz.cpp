// The record tokenizer over one arbitrary record text; every decoded value can be shown.

#include "fuzz_support.hpp"
#include "ostrel/parser/tokenizer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto record = ostrel_parser::parse_entity(ostrel_fuzz::as_text(data, size));
    if (!record) return 0;
    std::size_t shown = 0;
    for (const ostrel_model::AttributeValue& value : record.value().attributes) shown += value.debug_text().size();
    FUZZ_REQUIRE(record.value().attributes.empty() || shown > 0);
    return 0;
}
