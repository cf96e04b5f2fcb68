// The whole STEP pipeline over arbitrary bytes, then every query of the model, the lighting
// export and format detection.

#include "fuzz_support.hpp"
#include "model_queries.hpp"
#include "ostrel/parser/parse_auto.hpp"
#include "ostrel/parser/step_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view text = ostrel_fuzz::as_text(data, size);
    auto model = ostrel_parser::StepParser(true, true).run(text);
    FUZZ_REQUIRE(model != nullptr);
    ostrel_fuzz::ask_everything(*model);
    for (ostrel_model::EntityId id : model->resolver().all_ids())
        if (auto raw = model->resolver().raw_bytes(id)) FUZZ_REQUIRE(!raw->empty());
    auto detected = ostrel_parser::parse_auto(text);
    if (detected) ostrel_fuzz::ask_everything(*detected.value());
    return 0;
}
