/*
 * Gives Python a read-only view of lighting data that has already been extracted into C++
 * structures. The summary figures are properties, while fixtures() walks the whole data set and
 * turns each fixture, with its type and light sources, into nested dicts. Nothing is cached: each
 * call converts the stored data anew, so changing a returned list or dict leaves the export as it
 * was. Optional values that are absent become None.
 */
#include "classes.hpp"
#include "convert.hpp"
#include "ostrel/model/number_text.hpp"

namespace ostrel_py {

namespace {

using ostrel_parser::LightFixtureData;
using ostrel_parser::LightSourceData;

// Presence is tested, not the number, so a stored 0.0 comes out as 0.0 and not as None. The
// py::object conversion gives both branches of the conditional one type.
py::object optional_float(const std::optional<double>& v) { return v ? py::object(py::float_(*v)) : py::none(); }

// Every key is set even when its value is absent, so Python code can index the dict without
// testing for keys first.
py::dict source_dict(const LightSourceData& s) {
    py::dict d;
    d["id"] = s.id;
    d["source_type"] = to_py_str(s.source_type);
    d["color_temperature"] = optional_float(s.color_temperature);
    d["luminous_flux"] = optional_float(s.luminous_flux);
    d["emission_source"] = to_py_optional_str(s.emission_source);
    d["intensity"] = optional_float(s.intensity);
    // The colour is one tuple of three components or None as a whole; single components are never
    // missing.
    d["color_rgb"] = s.color_rgb ? py::object(py::make_tuple((*s.color_rgb)[0], (*s.color_rgb)[1], (*s.color_rgb)[2]))
                                 : py::none();
    return d;
}

// Flattens one fixture into a dict with a fixed set of keys, nesting its type and its sources.
py::dict fixture_dict(const LightFixtureData& f) {
    py::dict d;
    d["id"] = f.id;
    d["global_id"] = to_py_optional_str(f.global_id);
    d["name"] = to_py_optional_str(f.name);
    d["description"] = to_py_optional_str(f.description);
    d["object_type"] = to_py_optional_str(f.object_type);
    d["position"] = py::make_tuple(f.position[0], f.position[1], f.position[2]);
    d["storey"] = to_py_optional_str(f.storey);
    d["storey_elevation"] = optional_float(f.storey_elevation);
    // Taken from the same vector as the light_sources list below, so the count equals that list's
    // length.
    d["light_source_count"] = f.light_sources.size();
    // A fixture without a type gets None under the same key, not a dict full of None values.
    if (f.fixture_type) {
        py::dict t;
        t["id"] = f.fixture_type->id;
        t["name"] = to_py_optional_str(f.fixture_type->name);
        t["description"] = to_py_optional_str(f.fixture_type->description);
        t["predefined_type"] = to_py_optional_str(f.fixture_type->predefined_type);
        d["fixture_type"] = t;
    } else {
        d["fixture_type"] = py::none();
    }
    py::list sources;
    for (const auto& s : f.light_sources) sources.append(source_dict(s));
    d["light_sources"] = sources;
    return d;
}

// The text behind __str__. Two fixtures with three sources and no known flux read
// "LightingExport(fixtures=2, sources=3, flux=None)"; a known flux is wrapped as Some(...).
std::string export_text(const PyLightingExport& self) {
    const auto& s = self.data.summary;
    std::string flux = "None";
    if (s.total_luminous_flux) flux = "Some(" + ostrel_model::number_text::debug_float(*s.total_luminous_flux) + ")";
    return "LightingExport(fixtures=" + std::to_string(s.total_fixtures) + ", sources=" + std::to_string(s.total_light_sources) +
           ", flux=" + flux + ")";
}

}  // namespace

void register_lighting(py::module_& m) {
    using LE = PyLightingExport;
    // No constructor is bound, so Python code cannot create an instance itself and gets one only
    // from a call that returns it.
    py::class_<LE>(m, "LightingExport", "Extracted lighting data from an IFC model")
        .def_property_readonly("schema", [](const LE& self) { return to_py_str(self.data.schema); }, "IFC schema version")
        .def_property_readonly("project_name", [](const LE& self) { return to_py_optional_str(self.data.project_name); },
                               "Project name")
        .def_property_readonly("total_fixtures", [](const LE& self) { return self.data.summary.total_fixtures; },
                               "Total number of light fixtures")
        .def_property_readonly("total_light_sources", [](const LE& self) { return self.data.summary.total_light_sources; },
                               "Total number of light sources")
        .def_property_readonly(
            "total_luminous_flux", [](const LE& self) { return optional_float(self.data.summary.total_luminous_flux); },
            "Total luminous flux (lumens), if available")
        .def_property_readonly(
            "fixture_types_used",
            [](const LE& self) {
                // A new list is built on each read of the property, so appending to it does not
                // change the export.
                py::list out;
                for (const auto& name : self.data.summary.fixture_types_used) out.append(to_py_str(name));
                return out;
            },
            "Fixture type names used")
        .def(
            "to_json", [](const LE& self) { return to_py_str(ostrel_parser::export_to_json(self.data)); },
            "to_json($self)\n--\n\nExport as JSON string")
        .def(
            "fixtures",
            [](const LE& self) {
                // Each call builds the dicts of all fixtures and sources again; a caller that
                // loops over them should keep the result and not call fixtures() for each index.
                py::list out;
                for (const auto& f : self.data.light_fixtures) out.append(fixture_dict(f));
                return out;
            },
            "fixtures($self)\n--\n\nLight fixtures as list of dicts")
        .def("__str__", [](const LE& self) { return to_py_str(export_text(self)); });
}

}  // namespace ostrel_py
