#include "appearance.hpp"

#include "classes.hpp"
#include "convert.hpp"
#include "step_text.hpp"

namespace ostrel_py {

using ostrel_geometry::Appearance;
using ostrel_geometry::AppearanceIndex;

namespace {

const AppearanceIndex& appearance_index(const PyIfcModel& self) {
    AppearanceState& state = *self.appearance;
    // Gathering scans every styled item and material of the file: other threads may run meanwhile.
    py::gil_scoped_release release;
    std::call_once(state.built, [&] { state.index = AppearanceIndex::build(self.model->resolver()); });
    return *state.index;
}

py::dict appearance_to_python(const Appearance& appearance) {
    const auto& c = appearance.colour;
    py::dict out;
    out["colour"] = py::make_tuple(c.red, c.green, c.blue, c.alpha);
    // Style and material names come from STEP records (IFCX has no styles): escapes decoded.
    out["name"] = appearance.name.empty() ? py::object(py::none())
                                          : py::object(to_py_str(decode_step_text(appearance.name)));
    out["source"] = to_py_str(ostrel_geometry::appearance_source_text(appearance.source));
    return out;
}

}  // namespace

void register_appearance(py::module_& m) {
    auto model_class = py::reinterpret_borrow<py::class_<PyIfcModel>>(m.attr("IfcModel"));
    model_class.def(
        "get_appearance",
        [](const PyIfcModel& self, py::object id) -> py::object {
            auto entity_id = to_entity_id(id, "id");
            const AppearanceIndex& index = appearance_index(self);
            ostrel_model::SharedEntity entity = self.model->resolver().get(entity_id);
            if (!entity) return py::none();
            return appearance_to_python(index.element_appearance(*entity, self.model->resolver()));
        },
        py::arg("id"),
        "get_appearance($self, id)\n--\n\n"
        "How an element looks as a whole, or None for an id not in the model: a dict with\n"
        "\"colour\" (red, green, blue, alpha; each 0..1, alpha = 1 - transparency), \"name\" (the\n"
        "surface style's or material's name, or None) and \"source\": \"item\" (the first styled\n"
        "item of its shape), \"material\" (the style of its material or its type's material) or\n"
        "\"default\" (a colour chosen by its type).");
}

}  // namespace ostrel_py
