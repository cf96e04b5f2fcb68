#pragma once
// Light fixtures, their types, goniometric light sources and photometry, from any model, and
// their JSON export.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/model/traits.hpp"

namespace ostrel_parser {

struct StoreyData {
    uint64_t id = 0;
    std::string name;
    double elevation = 0.0;
};

struct LightFixtureTypeData {
    uint64_t id = 0;
    std::optional<std::string> name, description, predefined_type;
};

struct DistributionPlane {
    double main_angle = 0.0;
    std::vector<std::pair<double, double>> intensities;  // (secondary angle, intensity)
};

struct LightDistributionData {
    std::string distribution_type;
    std::vector<DistributionPlane> planes;
};

struct LightSourceData {
    uint64_t id = 0;
    std::string source_type = "GONIOMETRIC";
    std::optional<double> color_temperature, luminous_flux;
    std::optional<std::string> emission_source;
    std::optional<double> intensity;
    std::optional<std::array<double, 3>> color_rgb;
    std::optional<LightDistributionData> distribution;
};

struct PropertyGroup {
    std::string name;
    std::map<std::string, std::string> properties;
};

struct LightFixtureData {
    uint64_t id = 0;
    std::optional<std::string> global_id, name, description, object_type;
    std::array<double, 3> position{0.0, 0.0, 0.0};
    std::optional<std::string> storey;       // name of the containing storey (model form only)
    std::optional<double> storey_elevation;  // its elevation, as the file gives it
    std::optional<LightFixtureTypeData> fixture_type;
    std::vector<LightSourceData> light_sources;
    std::map<std::string, PropertyGroup> properties;  // by set name (model form only)
};

struct LightingSummary {
    uint64_t total_fixtures = 0;
    uint64_t total_light_sources = 0;
    std::map<std::string, uint64_t> fixtures_per_storey;  // by storey name (model form only)
    std::vector<std::string> fixture_types_used;
    std::optional<double> total_luminous_flux;
};

struct LightingExport {
    std::string schema;  // the file's schema identifier (model form only)
    std::optional<std::string> project_name, building_name;
    std::vector<StoreyData> storeys;
    std::vector<LightFixtureData> light_fixtures;
    std::vector<LightFixtureTypeData> light_fixture_types;
    LightingSummary summary;
};

// From the entities alone: no storey, schema or property values.
LightingExport extract_lighting_data(const ostrel_model::EntityResolver& resolver);
// The same, completed from the whole model: each fixture's storey (through containment,
// directly or through what it is part of) and its property values, the count per storey and
// the schema identifier.
LightingExport extract_lighting_data(const ostrel_model::IfcModel& model);
LightFixtureTypeData extract_fixture_type(const ostrel_model::DecodedEntity& entity);
LightSourceData extract_goniometric_source(const ostrel_model::DecodedEntity& entity,
                                           const ostrel_model::EntityResolver& resolver);
// Appends the goniometric sources among a shape representation's items, following mapped
// items; a representation already being searched is not searched again.
void find_goniometric_in_items(const ostrel_model::DecodedEntity& representation, const ostrel_model::EntityResolver& resolver,
                               std::vector<LightSourceData>& out);

// The export as pretty-printed JSON text.
std::string export_to_json(const LightingExport& data);

}  // namespace ostrel_parser
