// The IFCX reader and composition. A NUL byte (never legal inside JSON text) splits the input
// into layers that are composed in order; a single part is read as one document.

#include <vector>

#include "fuzz_support.hpp"
#include "model_queries.hpp"
#include "ostrel/parser/ifcx/model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view text = ostrel_fuzz::as_text(data, size);
    std::vector<std::string_view> layers;
    for (std::size_t start = 0;;) {
        std::size_t end = text.find('\0', start);
        layers.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    auto model = layers.size() == 1 ? ostrel_parser::ifcx::IfcxModel::parse(text)
                                    : ostrel_parser::ifcx::IfcxModel::parse_layers(layers);
    if (!model) {
        FUZZ_REQUIRE(!model.error().message().empty());
        return 0;
    }
    const ostrel_parser::ifcx::IfcxModel& ifcx = *model.value();
    ostrel_fuzz::ask_everything(ifcx);
    FUZZ_REQUIRE(ifcx.metadata().layers.size() == layers.size());
    for (ostrel_model::EntityId id : ifcx.all_ids()) {
        const ostrel_parser::ifcx::ComposedNode* node = ifcx.node(id);
        FUZZ_REQUIRE(node != nullptr);
        std::size_t attributes = 0;
        ifcx.node_table().for_each_attribute(*node, [&](std::string_view name, const ostrel_parser::ifcx::JsonValue& value) {
            FUZZ_REQUIRE(ifcx.node_table().attribute(*node, name) == &value);
            ++attributes;
        });
        FUZZ_REQUIRE(attributes >= node->own_attributes.size());
    }
    return 0;
}
