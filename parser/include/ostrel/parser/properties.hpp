/*
 * Answers property, quantity, identity and photometry questions about a STEP model, each by entity
 * id. The id maps let a query start from an element and reach the ids related to it without going
 * through the whole file. Nothing here is mutable, so the const queries leave the maps as they
 * stand. The reader shares ownership of the resolver, which therefore lives at least as long as
 * the reader does.
 */
#pragma once
// The STEP model's property reader: property sets, quantities, identity attributes, photometry.

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ostrel/model/traits.hpp"
#include "ostrel/parser/units.hpp"

namespace ostrel_parser {

// A forward declaration is enough for the shared_ptr uses below; code that calls the resolver's
// members needs resolver.hpp.
class ResolverImpl;

class PropertyReaderImpl final : public ostrel_model::PropertyReader {
public:
    explicit PropertyReaderImpl(std::shared_ptr<const ResolverImpl> resolver, bool build_indexes = true);

    std::vector<ostrel_model::PropertySet> property_sets(ostrel_model::EntityId id) const override;
    std::vector<ostrel_model::Quantity> quantities(ostrel_model::EntityId id) const override;
    std::optional<std::string> global_id(ostrel_model::EntityId id) const override;
    std::optional<std::string> name(ostrel_model::EntityId id) const override;
    std::optional<std::string> description(ostrel_model::EntityId id) const override;
    std::optional<std::string> object_type(ostrel_model::EntityId id) const override;
    std::optional<std::string> tag(ostrel_model::EntityId id) const override;
    std::vector<ostrel_model::GoniometricData> goniometric_sources(ostrel_model::EntityId id) const override;

private:
    using IdList = std::vector<ostrel_model::EntityId>;
    using IdMap = std::unordered_map<ostrel_model::EntityId, IdList, ostrel_model::EntityIdHash>;

    std::optional<std::string> text_attribute(ostrel_model::EntityId id, std::size_t index) const;
    std::optional<ostrel_model::EntityId> type_object(ostrel_model::EntityId id) const;
    // The caller supplies both the output list and the searched set, and the other helper takes
    // the same pair, so one search can carry its record of visited ids through both.
    void find_goniometric_in_shape_rep(const ostrel_model::DecodedEntity& rep,
                                       std::vector<ostrel_model::GoniometricData>& out,
                                       std::unordered_set<uint32_t>& searched) const;
    void find_goniometric_in_rep_map(ostrel_model::EntityId map_id, std::vector<ostrel_model::GoniometricData>& out,
                                     std::unordered_set<uint32_t>& searched) const;

    std::shared_ptr<const ResolverImpl> resolver_;
    IdMap property_set_index_;
    IdMap quantity_set_index_;
    // Holds a single type object per entity, where the two maps above hold a list for each key.
    std::unordered_map<ostrel_model::EntityId, ostrel_model::EntityId, ostrel_model::EntityIdHash> type_object_index_;
    UnitSymbols unit_symbols_;  // of the project, for quantities without a unit of their own
};

// Display text of one property value ("12.5", "true", "Concrete").
std::string format_value(const ostrel_model::AttributeValue& value);
std::vector<double> extract_float_list(const ostrel_model::AttributeValue& value);

}  // namespace ostrel_parser
