/*
 * Adds get_appearance to the IfcModel class: ids are converted, looked up in the model's style
 * index, and the answer is returned as a dict. The index is built on the first request that gets
 * past argument conversion and is then shared by later ones through AppearanceState. Bad arguments
 * therefore fail without the cost of a build.
 */
#include "appearance.hpp"

#include "classes.hpp"
#include "convert.hpp"
#include "step_text.hpp"

namespace ostrel_py {

using ostrel_geometry::Appearance;
using ostrel_geometry::AppearanceIndex;

namespace {

// The reference points into the model's own state and is valid as long as that state is.
const AppearanceIndex& appearance_index(const PyIfcModel& self) {
    AppearanceState& state = *self.appearance;
    // Gathering scans every styled item and material of the file: other threads may run meanwhile.
    py::gil_scoped_release release;
    // Threads that arrive during the build wait here, and having let go of the interpreter lock
    // first they do not stall Python. If build throws, the flag stays unset and the next request
    // tries again.
    std::call_once(state.built, [&] { state.index = AppearanceIndex::build(self.model->resolver()); });
    return *state.index;
}

// Creates Python objects, so the interpreter lock must be held again; appearance_index takes it
// back on return.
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
    // Throws when the module has no IfcModel yet, so the class must be registered before this
    // runs.
    auto model_class = py::reinterpret_borrow<py::class_<PyIfcModel>>(m.attr("IfcModel"));
    model_class.def(
        "get_appearance",
        [](const PyIfcModel& self, py::object id, py::object item) -> py::object {
            auto entity_id = to_entity_id(id, "id");
            std::vector<ostrel_model::EntityId> items;
            // bytes is a sequence of ints: without this test b"ab" would be read as the ids 97 and
            // 98.
            if (py::isinstance<py::str>(item) || py::isinstance<py::bytes>(item))
                throw py::type_error("'item' must be an int or a sequence of ints, not " +
                                     std::string(py::str(py::type::handle_of(item).attr("__name__"))));
            if (py::isinstance<py::int_>(item))
                items.push_back(to_entity_id(item, "item"));
            else if (!item.is_none())
                items = to_entity_id_list(item, "item");
            const AppearanceIndex& index = appearance_index(self);
            ostrel_model::SharedEntity entity = self.model->resolver().get(entity_id);
            if (!entity) return py::none();
            if (item.is_none()) return appearance_to_python(index.element_appearance(*entity, self.model->resolver()));
            // The order given decides: for (12, 40) the style of 40 is used when 12 has none.
            for (ostrel_model::EntityId candidate : items)
                if (auto styled = index.item_appearance(candidate)) return appearance_to_python(*styled);
            // An empty sequence ends here too, and so differs from item=None, which asks for the
            // element's own appearance above.
            return appearance_to_python(index.resolve(std::nullopt, *entity));
        },
        py::arg("id"), py::arg("item") = py::none(),
        "get_appearance($self, id, item=None)\n--\n\n"
        "How an element looks, or None for an id not in the model: a dict with \"colour\" (red,\n"
        "green, blue, alpha; each 0..1, alpha = 1 - transparency), \"name\" (the surface style's or\n"
        "material's name, or None) and \"source\": \"item\" (a styled representation item),\n"
        "\"material\" (the style of its material or its type's material) or \"default\" (a colour\n"
        "chosen by its type). Without item, the element as a whole (its first styled item); with an\n"
        "item id, or a sequence of them tried in order (an item, then the mapped item that brought\n"
        "it), that item's style before the material's (see geometry_items for the items of a mesh).");
}

}  // namespace ostrel_py
