/*
 * Exposes the spatial hierarchy and the storey records to Python as two classes without setters. A
 * SpatialNode wrapper pairs a root with a pointer to one node; children and find pass the same
 * root on to the wrappers they create, so walking the tree copies no nodes. Because the wrappers
 * point into the tree, it has to stay alive and unchanged for as long as they are used. A
 * StoreyInfo wrapper reads everything from its info member instead.
 */
#include "classes.hpp"
#include "convert.hpp"
#include "ostrel/model/number_text.hpp"

namespace ostrel_py {

namespace {

// The name is inserted as it is, with no escaping of quotes inside it, so the text is for display
// and not for parsing.
std::string storey_text(const ostrel_model::StoreyInfo& s) {
    return "'" + s.name + "' at " + ostrel_model::number_text::two_decimals(s.elevation) + "m (" +
           std::to_string(s.element_count) + " elements)";
}

}  // namespace

// The method docstrings open with name($self, ...) and a "--" line, the CPython convention from
// which a text signature is read. Keep that layout, and keep the parameter names equal to those in
// py::arg, when a method changes.
void register_spatial(py::module_& m) {
    py::class_<PySpatialNode>(m, "SpatialNode", "A node in the IFC spatial hierarchy tree")
        .def_property_readonly("id", [](const PySpatialNode& self) { return self.node->id.value; }, "Entity ID")
        .def_property_readonly(
            "node_type", [](const PySpatialNode& self) { return to_py_str(ostrel_model::node_type_text(self.node->node_type)); },
            "Node type (Project, Site, Building, Storey, Space, Element, Facility, FacilityPart)")
        .def_property_readonly("name", [](const PySpatialNode& self) { return to_py_str(self.node->name); },
                               "Display name")
        .def_property_readonly("entity_type", [](const PySpatialNode& self) { return to_py_str(self.node->entity_type); },
                               "IFC entity type name (e.g. \"IfcWall\")")
        .def_property_readonly(
            "elevation",
            [](const PySpatialNode& self) -> py::object {
                // This tests whether an elevation is present, not its value: a storey at zero
                // gives 0.0, and only a node without one gives None.
                if (!self.node->elevation) return py::none();
                return py::float_(static_cast<double>(*self.node->elevation));
            },
            "Elevation in meters (for storeys)")
        .def_property_readonly("has_geometry", [](const PySpatialNode& self) { return self.node->has_geometry; },
                               "Whether this entity has geometry")
        .def_property_readonly(
            "children",
            [](const PySpatialNode& self) {
                // A new list is built on each access, so changing it in Python leaves the tree as
                // it was, and a loop should fetch it once.
                py::list out;
                // The loop variable has to be a reference: the address of a per-iteration copy
                // would dangle as soon as the next child is reached.
                for (const auto& child : self.node->children) out.append(py::cast(PySpatialNode{self.root, &child}));
                return out;
            },
            "Child nodes")
        .def(
            "element_count", [](const PySpatialNode& self) { return self.node->element_count(); },
            "element_count($self)\n--\n\nTotal element count (recursive)")
        .def(
            "element_ids", [](const PySpatialNode& self) { return to_py_id_list(self.node->element_ids()); },
            "element_ids($self)\n--\n\nAll element IDs in this subtree")
        .def(
            "find",
            [](const PySpatialNode& self, py::object id) -> py::object {
                // The search starts at this node, not at the root. The pointer it yields lies in
                // the same tree, so the result can carry this wrapper's root.
                const ostrel_model::SpatialNode* found = self.node->find(to_entity_id(id, "id"));
                if (!found) return py::none();
                return py::cast(PySpatialNode{self.root, found});
            },
            py::arg("id"), "find($self, id)\n--\n\nFind a node by entity ID (recursive)")
        .def("__str__",
             [](const PySpatialNode& self) {
                 const auto& n = *self.node;
                 // The first operand is made a std::string so that the + chain concatenates. A
                 // storey could read: Storey 'Level 1' (IfcBuildingStorey).
                 return to_py_str(std::string(ostrel_model::node_type_text(n.node_type)) + " '" + n.name + "' (" +
                                  n.entity_type + ")");
             })
        .def("__repr__", [](const PySpatialNode& self) {
            const auto& n = *self.node;
            // The children figure counts direct children only: a site with one building of ten
            // storeys shows children=1, whereas element_count covers the subtree.
            return to_py_str("SpatialNode(#" + std::to_string(n.id.value) + ", type='" +
                             std::string(ostrel_model::node_type_text(n.node_type)) + "', name='" + n.name +
                             "', children=" + std::to_string(n.children.size()) + ")");
        });

    // Unlike a node's elevation, a storey record's elevation is a plain number here and never
    // None.
    py::class_<PyStoreyInfo>(m, "StoreyInfo", "Building storey information")
        .def_property_readonly("id", [](const PyStoreyInfo& self) { return self.info.id.value; }, "Entity ID")
        .def_property_readonly("name", [](const PyStoreyInfo& self) { return to_py_str(self.info.name); }, "Storey name")
        .def_property_readonly("elevation", [](const PyStoreyInfo& self) { return static_cast<double>(self.info.elevation); },
                               "Elevation in meters")
        .def_property_readonly("element_count", [](const PyStoreyInfo& self) { return self.info.element_count; },
                               "Number of elements in this storey")
        .def("__str__", [](const PyStoreyInfo& self) { return to_py_str(storey_text(self.info)); })
        .def("__repr__", [](const PyStoreyInfo& self) {
            const auto& s = self.info;
            // The elevation is formatted by two_decimals for reading; the elevation property gives
            // the stored number without that formatting.
            return to_py_str("StoreyInfo(#" + std::to_string(s.id.value) + ", name='" + s.name +
                             "', elevation=" + ostrel_model::number_text::two_decimals(s.elevation) +
                             ", elements=" + std::to_string(s.element_count) + ")");
        });
}

}  // namespace ostrel_py
