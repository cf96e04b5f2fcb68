/*
 * Binds a parsed IFC model to Python through pybind11: a model class, its header metadata and some
 * module-level parse functions. Calls arrive with plain Python objects, which helpers turn into
 * ids, text or flags; the bound lambda then asks the model's resolver, property, spatial or
 * lighting code and wraps the answer, with None for a missing entity, property or tree. Entities
 * handed out carry the model's index along, so they share its lookups. A wrapper type must be
 * registered with pybind11 before a call first returns one.
 */
#include <memory>
#include <optional>

#include "classes.hpp"
#include "convert.hpp"
#include "entry_points.hpp"
#include "model_protocol.hpp"
#include "ostrel/model/number_text.hpp"

namespace ostrel_py {

namespace {

using ostrel_model::EntityId;

// Moves the handle from the resolver into a new Entity, next to the index that the model shares
// with its entities. An id that yields a null handle becomes None, so Python callers test the
// result instead of catching an error.
py::object entity_or_none(const PyIfcModel& self, EntityId id) {
    auto e = self.model->resolver().get(id);
    if (!e) return py::none();
    return py::cast(Entity{std::move(e), self.index});
}

// Serves both __str__ and __repr__, so the two read alike: schema IFC4 with 120 entities starts
// "IfcModel(schema='IFC4', entities=120". The scale goes through plain_float; std::to_string would
// print six fixed decimals and turn 0.0000001 into 0.000000.
std::string model_text(const PyIfcModel& self) {
    return "IfcModel(schema='" + self.model->metadata().schema_version +
           "', entities=" + std::to_string(self.model->resolver().entity_count()) +
           ", unit_scale=" + ostrel_model::number_text::plain_float(self.model->unit_scale()) + ")";
}

std::string metadata_text(const ostrel_model::ModelMetadata& md) {
    std::string text = "ModelMetadata(schema='" + md.schema_version + "', system=";
    // A missing system is shown as a question mark and passes through the same quoting as a real
    // one.
    ostrel_model::append_debug_quoted(text, md.originating_system ? *md.originating_system : "?");
    return text + ")";
}

}  // namespace

void register_model(py::module_& m) {
    // Kept as a named object because add_model_protocol needs it after the chain of definitions.
    // No constructor is bound in that chain; the static parse functions are its way to a model.
    py::class_<PyIfcModel> model_class(m, "IfcModel",
                                       "Central IFC model class \u2014 wraps a parsed IFC file\n\n"
                                       "Provides access to entities, properties, spatial structure, geometry,\n"
                                       "and lighting data through a single Pythonic interface.");
    // Ids, names and flags come in as py::object, so the helpers, not pybind11's casters, decide
    // what is accepted. parse is wrapped in a lambda because a function pointer carries no default
    // arguments and could not express the one-argument call. As __len__ is bound below, a model
    // without entities counts as false in a Python condition unless a __bool__ is added.
    model_class
        .def_static(
            "parse", [](py::object content) { return parse_step(content); }, py::arg("content"),
            "parse(content)\n--\n\nParse IFC content from a string")
        .def_static("parse_auto", &parse_auto_text, py::arg("content"),
                    "parse_auto(content)\n--\n\nAuto-detect format (STEP or IFCX) and parse")
        .def_static("from_file", &parse_file, py::arg("path"), "from_file(path)\n--\n\nParse an IFC file from disk")
        .def_static(
            "parse_with_options",
            [](py::object content, py::object spatial_tree, py::object properties) {
                // Both flags are converted before parse_step is called, so a value that to_bool
                // rejects with an exception stops the call before any parsing.
                bool spatial = to_bool(spatial_tree, "spatial_tree");
                bool props = to_bool(properties, "properties");
                return parse_step(content, spatial, props);
            },
            py::arg("content"), py::arg("spatial_tree") = true, py::arg("properties") = true,
            "parse_with_options(content, spatial_tree=True, properties=True)\n--\n\nParse with explicit options")
        .def_static("parse_with_progress", &parse_with_progress, py::arg("content"), py::arg("callback"),
                    "parse_with_progress(content, callback)\n--\n\n"
                    "Parse with a progress callback fn(phase: str, progress: float)")
        .def_property_readonly(
            "metadata", [](const PyIfcModel& self) { return PyModelMetadata{self.model->metadata()}; },
            "Model metadata (schema, author, system, etc.)")
        .def_property_readonly("unit_scale", [](const PyIfcModel& self) { return self.model->unit_scale(); },
                               "Unit scale factor (file units to meters)")
        .def_property_readonly(
            "schema_version", [](const PyIfcModel& self) { return to_py_str(self.model->metadata().schema_version); },
            "IFC schema version string")
        .def(
            "get", [](const PyIfcModel& self, py::object id) { return entity_or_none(self, to_entity_id(id, "id")); },
            py::arg("id"), "get($self, id)\n--\n\nGet entity by ID")
        .def(
            "entities_by_type",
            [](const PyIfcModel& self, py::object name) {
                auto entities = self.model->resolver().find_by_type_name(to_text(name, "name"));
                // The list starts with null slots, so the loop has to fill slots 0 to size - 1
                // before Python code sees it. If a cast throws halfway, freeing the list copes
                // with the slots still null.
                py::list out(entities.size());
                // PyList_SET_ITEM takes over the reference it is given and checks no bounds. Hence
                // release(): without it the temporary would drop its reference at the end of the
                // statement and leave the list pointing at a freed object.
                for (std::size_t i = 0; i < entities.size(); ++i)
                    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i),
                                    py::cast(Entity{std::move(entities[i]), self.index}).release().ptr());
                return out;
            },
            py::arg("name"), "entities_by_type($self, name)\n--\n\nGet all entities of a given type name (e.g. \"IfcWall\")")
        .def(
            "all_ids", [](const PyIfcModel& self) { return to_py_id_list(self.model->resolver().all_ids()); },
            "all_ids($self)\n--\n\nAll entity IDs in the model")
        .def_property_readonly("entity_count", [](const PyIfcModel& self) { return self.model->resolver().entity_count(); },
                               "Total entity count")
        .def(
            "count_by_type",
            [](const PyIfcModel& self, py::object name) {
                // Parses the name into an IfcType first, whereas entities_by_type hands the text
                // itself to the resolver. No Python entity objects are made just to be counted.
                return self.model->resolver().count_by_type(ostrel_model::IfcType::parse(to_text(name, "name")));
            },
            py::arg("name"), "count_by_type($self, name)\n--\n\nCount entities of a given type name")
        .def(
            "property_sets",
            [](const PyIfcModel& self, py::object id) {
                py::list out;
                // Each set is moved into its own Python wrapper. When the query finds nothing the
                // loop does not run and the caller gets an empty list, not None.
                for (auto& set : self.model->properties().property_sets(to_entity_id(id, "id")))
                    out.append(py::cast(PyPropertySet{std::move(set)}));
                return out;
            },
            py::arg("id"), "property_sets($self, id)\n--\n\nGet all property sets for an entity")
        .def(
            "quantities",
            [](const PyIfcModel& self, py::object id) {
                py::list out;
                for (auto& q : self.model->properties().quantities(to_entity_id(id, "id")))
                    out.append(py::cast(PyQuantity{std::move(q)}));
                return out;
            },
            py::arg("id"), "quantities($self, id)\n--\n\nGet all quantities for an entity")
        .def(
            "get_property",
            [](const PyIfcModel& self, py::object id, py::object name) -> py::object {
                // Converted in a statement of its own because C++ leaves the evaluation order of
                // call arguments open. This way a call with both a bad id and a bad name fails on
                // the id.
                EntityId eid = to_entity_id(id, "id");
                auto p = self.model->properties().get_property(eid, to_text(name, "name"));
                // The lambda spells out its return type because py::none and the result of
                // py::cast differ in type, and the compiler could not deduce one from both.
                if (!p) return py::none();
                return py::cast(PyProperty{std::move(*p)});
            },
            py::arg("id"), py::arg("name"),
            "get_property($self, id, name)\n--\n\nGet a specific property by name across all property sets")
        .def(
            "global_id",
            [](const PyIfcModel& self, py::object id) {
                // global_id, name and description take the same steps: convert the id, ask the
                // property code, pass the optional text to to_py_optional_str.
                return to_py_optional_str(self.model->properties().global_id(to_entity_id(id, "id")));
            },
            py::arg("id"), "global_id($self, id)\n--\n\nGet entity GlobalId (IFC GUID)")
        .def(
            "name",
            [](const PyIfcModel& self, py::object id) {
                return to_py_optional_str(self.model->properties().name(to_entity_id(id, "id")));
            },
            py::arg("id"), "name($self, id)\n--\n\nGet entity name")
        .def(
            "description",
            [](const PyIfcModel& self, py::object id) {
                return to_py_optional_str(self.model->properties().description(to_entity_id(id, "id")));
            },
            py::arg("id"), "description($self, id)\n--\n\nGet entity description")
        .def(
            "spatial_tree",
            [](const PyIfcModel& self) -> py::object {
                // A pointer borrowed from the model; null becomes None.
                const ostrel_model::SpatialNode* root = self.model->spatial().spatial_tree();
                if (!root) return py::none();
                // The wrapper shares ownership of a copy, so it does not depend on the model
                // staying alive. Two calls return two separate trees, and each pays for the
                // copying.
                auto copy = std::make_shared<const ostrel_model::SpatialNode>(*root);
                // Taken before the move on the next line: braced initialisers are evaluated left
                // to right, so copy.get() written after std::move(copy) would read an emptied
                // pointer. The wrapper needs both, the shared pointer for lifetime and the raw one
                // to say which node it shows.
                const ostrel_model::SpatialNode* node = copy.get();
                return py::cast(PySpatialNode{std::move(copy), node});
            },
            "spatial_tree($self)\n--\n\nGet the spatial hierarchy tree (root is typically IfcProject)")
        .def(
            "storeys",
            [](const PyIfcModel& self) {
                py::list out;
                // Storeys keep the order in which the spatial code lists them.
                for (auto& s : self.model->spatial().storeys()) out.append(py::cast(PyStoreyInfo{std::move(s)}));
                return out;
            },
            "storeys($self)\n--\n\nGet all building storeys")
        .def(
            "elements_in_storey",
            [](const PyIfcModel& self, py::object storey_id) {
                return to_py_id_list(self.model->spatial().elements_in_storey(to_entity_id(storey_id, "storey_id")));
            },
            py::arg("storey_id"), "elements_in_storey($self, storey_id)\n--\n\nGet element IDs contained in a storey")
        .def(
            "search",
            [](const PyIfcModel& self, py::object query) {
                return to_py_id_list(self.model->spatial().search(to_text(query, "query")));
            },
            py::arg("query"), "search($self, query)\n--\n\nSearch entities by name or type (case-insensitive)")
        .def(
            "all_elements", [](const PyIfcModel& self) { return to_py_id_list(self.model->spatial().all_elements()); },
            "all_elements($self)\n--\n\nGet all building element IDs")
        .def("get_geometry", &get_geometry, py::arg("id"),
             "get_geometry($self, id)\n--\n\nGet mesh geometry for a single entity (returns None if no geometry)")
        .def("batch_geometry", &batch_geometry, py::arg("ids"),
             "batch_geometry($self, ids)\n--\n\nBatch process geometry for multiple entities\n\n"
             "Returns list of (id, MeshData) tuples for entities that have geometry.")
        .def(
            "extract_lighting",
            [](const PyIfcModel& self) { return PyLightingExport{ostrel_parser::extract_lighting_data(*self.model)}; },
            "extract_lighting($self)\n--\n\nExtract lighting data (fixtures, sources, photometry)")
        .def(
            "lighting_json",
            [](const PyIfcModel& self) {
                // Makes its own extraction call instead of reusing an earlier extract_lighting
                // result, so a caller who wants both forms asks for the extraction twice.
                return to_py_str(ostrel_parser::export_to_json(ostrel_parser::extract_lighting_data(*self.model)));
            },
            "lighting_json($self)\n--\n\nExtract lighting data as JSON string")
        .def("__len__", [](const PyIfcModel& self) { return self.model->resolver().entity_count(); })
        .def("__str__", [](const PyIfcModel& self) { return to_py_str(model_text(self)); })
        .def("__repr__", [](const PyIfcModel& self) { return to_py_str(model_text(self)); });
    // Comes last, so the class already has the methods above when more are added. In pybind11 a
    // second def of a bound name becomes an overload tried after the first.
    add_model_protocol(m, model_class);
}

void register_model_metadata(py::module_& m) {
    using MD = PyModelMetadata;
    // Must be registered before Python reads IfcModel.metadata, since pybind11 cannot convert a
    // type it does not know. schema_version is a plain string; the other single-text header fields
    // are optional and take the to_py_optional_str route.
    py::class_<MD>(m, "ModelMetadata", "Model metadata from the IFC file header")
        .def_property_readonly("schema_version", [](const MD& self) { return to_py_str(self.metadata.schema_version); },
                               "IFC schema version (e.g. \"IFC2X3\", \"IFC4\", \"IFC4X3\")")
        .def_property_readonly(
            "originating_system", [](const MD& self) { return to_py_optional_str(self.metadata.originating_system); },
            "Originating CAD application")
        .def_property_readonly(
            "preprocessor_version", [](const MD& self) { return to_py_optional_str(self.metadata.preprocessor_version); },
            "Preprocessor version")
        .def_property_readonly("file_name", [](const MD& self) { return to_py_optional_str(self.metadata.file_name); },
                               "File name from header")
        .def_property_readonly(
            "file_description", [](const MD& self) { return to_py_optional_str(self.metadata.file_description); },
            "File description")
        .def_property_readonly("author", [](const MD& self) { return to_py_optional_str(self.metadata.author); }, "Author")
        .def_property_readonly("organization", [](const MD& self) { return to_py_optional_str(self.metadata.organization); },
                               "Organization")
        .def_property_readonly("timestamp", [](const MD& self) { return to_py_optional_str(self.metadata.timestamp); },
                               "Timestamp")
        .def_property_readonly(
            "layers",
            [](const MD& self) {
                // Built afresh on each access, so a caller who edits the list leaves the metadata
                // as it was. The stored order is kept, which is what makes item 0 the weakest
                // layer.
                py::list out;
                for (const std::string& id : self.metadata.layers) out.append(to_py_str(id));
                return out;
            },
            "IFCX: ids of the composed documents, weakest layer first (empty for STEP)")
        .def_property_readonly(
            "imports",
            [](const MD& self) {
                // URIs are listed in stored order, duplicates included.
                py::list out;
                for (const std::string& uri : self.metadata.imports) out.append(to_py_str(uri));
                return out;
            },
            "IFCX: import URIs kept as references, not followed (empty for STEP)")
        .def("__str__", [](const MD& self) { return to_py_str(metadata_text(self.metadata)); })
        .def("__repr__", [](const MD& self) { return to_py_str(metadata_text(self.metadata)); });
}

// Repeats three static methods of IfcModel at module level. from_file and parse_auto bind the very
// same functions, so a change to those shows in both places.
void register_module_functions(py::module_& m) {
    m.def("from_file", &parse_file, py::arg("path"), "from_file(path)\n--\n\nConvenience: parse an IFC file from disk");
    // A second copy of the lambda behind IfcModel.parse; keep the two in step.
    m.def(
        "parse", [](py::object content) { return parse_step(content); }, py::arg("content"),
        "parse(content)\n--\n\nConvenience: parse IFC content from a string");
    m.def("parse_auto", &parse_auto_text, py::arg("content"),
          "parse_auto(content)\n--\n\nConvenience: auto-detect format and parse");
}

}  // namespace ostrel_py
