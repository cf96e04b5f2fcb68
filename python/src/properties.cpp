/*
 * Exposes properties, property sets and quantities to Python as read-only classes over the model's
 * own structs. Text passes through to_py_str on its way out. A property's value is text and its
 * unit is an optional, while a quantity's value is a number and its unit a plain string that is
 * empty when there is none.
 */
#include "classes.hpp"
#include "convert.hpp"
#include "ostrel/model/number_text.hpp"

namespace ostrel_py {

namespace {

// An empty unit adds nothing, not even the space: 12.5 with unit "m" gives "12.5 m", and without a
// unit "12.5". Both formatted() and __str__ use this, so the two agree.
std::string quantity_formatted(const ostrel_model::Quantity& q) {
    std::string text = ostrel_model::number_text::plain_float(q.value);
    if (!q.unit.empty()) text += " " + q.unit;
    return text;
}

}  // namespace

void register_properties(py::module_& m) {
    py::class_<PyProperty>(m, "Property", "A single IFC property (name/value/unit)")
        .def_property_readonly("name", [](const PyProperty& self) { return to_py_str(self.property.name); },
                               "Property name")
        .def_property_readonly("value", [](const PyProperty& self) { return to_py_str(self.property.value); },
                               "Property value as string")
        .def_property_readonly("unit", [](const PyProperty& self) { return to_py_optional_str(self.property.unit); },
                               "Unit of measurement (if applicable)")
        .def("__str__",
             [](const PyProperty& self) {
                 const auto& p = self.property;
                 // Gives "Width: 200 mm" with a unit and "Width: 200" without one.
                 return to_py_str(p.name + ": " + p.value + (p.unit ? " " + *p.unit : std::string()));
             })
        .def("__repr__", [](const PyProperty& self) {
            const auto& p = self.property;
            std::string text = "Property('" + p.name + "', '" + p.value + "'";
            // The unit is left out when absent, unlike in Quantity's repr, which prints unit=''
            // for an empty one.
            if (p.unit) text += ", unit='" + *p.unit + "'";
            return to_py_str(text + ")");
        });

    // With __len__ and no __bool__, an empty set is false in a Python truth test, so compare with
    // None to test for presence.
    py::class_<PyPropertySet>(m, "PropertySet", "A property set containing multiple properties")
        .def_property_readonly("name", [](const PyPropertySet& self) { return to_py_str(self.set.name); },
                               "Property set name (e.g. \"Pset_WallCommon\")")
        .def_property_readonly(
            "properties",
            [](const PyPropertySet& self) {
                // A new list is built on each access, so adding to it or removing from it leaves
                // the set as it is; a loop should keep the list instead of reading the attribute
                // again.
                py::list out;
                for (const auto& p : self.set.properties) out.append(py::cast(PyProperty{p}));
                return out;
            },
            "All properties in this set")
        .def(
            "get",
            [](const PyPropertySet& self, py::object name) -> py::object {
                // The match is exact, including case, and the first property wins when a name
                // occurs twice. A missing name gives None and no KeyError.
                std::string_view wanted = to_text(name, "name");
                for (const auto& p : self.set.properties)
                    if (p.name == wanted) return py::cast(PyProperty{p});
                return py::none();
            },
            py::arg("name"), "get($self, name)\n--\n\nGet a property by name")
        .def("__len__", [](const PyPropertySet& self) { return self.set.properties.size(); })
        .def("__str__",
             [](const PyPropertySet& self) {
                 return to_py_str("PropertySet('" + self.set.name + "', " + std::to_string(self.set.properties.size()) +
                                  " properties)");
             })
        .def("__repr__", [](const PyPropertySet& self) {
            return to_py_str("PropertySet('" + self.set.name + "', " + std::to_string(self.set.properties.size()) +
                             " properties)");
        });

    py::class_<PyQuantity>(m, "Quantity", "A quantity value with type and unit")
        .def_property_readonly("name", [](const PyQuantity& self) { return to_py_str(self.quantity.name); },
                               "Quantity name")
        .def_property_readonly("value", [](const PyQuantity& self) { return self.quantity.value; }, "Numeric value")
        .def_property_readonly("unit", [](const PyQuantity& self) { return to_py_str(self.quantity.unit); },
                               "Unit of measurement")
        .def_property_readonly(
            "quantity_type",
            [](const PyQuantity& self) { return to_py_str(ostrel_model::quantity_type_text(self.quantity.quantity_type)); },
            "Quantity type (Length, Area, Volume, Count, Weight, Time)")
        .def(
            "formatted", [](const PyQuantity& self) { return to_py_str(quantity_formatted(self.quantity)); },
            "formatted($self)\n--\n\nFormatted value with unit (e.g. \"12.5 m\")")
        .def("__str__",
             [](const PyQuantity& self) {
                 return to_py_str(self.quantity.name + ": " + quantity_formatted(self.quantity));
             })
        .def("__repr__", [](const PyQuantity& self) {
            const auto& q = self.quantity;
            // Shows the bare number and the unit as separate fields, so it calls plain_float
            // directly and not quantity_formatted.
            return to_py_str("Quantity('" + q.name + "', " + ostrel_model::number_text::plain_float(q.value) +
                             ", unit='" + q.unit + "', type='" +
                             std::string(ostrel_model::quantity_type_text(q.quantity_type)) + "')");
        });
}

}  // namespace ostrel_py
