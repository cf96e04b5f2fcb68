// Schema-aware access for IfcOpenShell habits: entity attributes and inverses by name, is_a with
// inheritance, get_info, and by_type with subtypes on the model.

#include <pybind11/eval.h>

#include <string>

#include "classes.hpp"
#include "convert.hpp"
#include "fastcall.hpp"
#include "ostrel/parser/ifcx/model.hpp"
#include "psets.hpp"
#include "schema_values.hpp"
#include "step_text.hpp"

namespace ostrel_py {

using ostrel_model::EntityId;

namespace {

// The schema's spelling of the entity's type, or the name as written when undeclared.
std::string_view type_name(const Entity& self, const schema::Entity* declaration) {
    return declaration ? declaration->name() : written_type_name(self.entity->ifc_type());
}

// The exception type matters: hasattr and getattr with a default swallow AttributeError and let
// other errors through.
[[noreturn]] void raise_attribute_error(const std::string& message) {
    PyErr_SetString(PyExc_AttributeError, message.c_str());
    throw py::error_already_set();
}

// Dereferences ifcx() unchecked, so call it for IFCX models alone. Attributes other than the first
// are found in the node table by a key made of prefix and name, such as bsi::ifc::prop::Name. A
// missing node or key gives None and no error, since the schema does declare the attribute.
py::object ifcx_attribute(const Entity& self, std::size_t position, const schema::Attribute& attribute) {
    if (position == 0) return plain_value(*self.entity->attribute(0), self.index);  // the path is the GlobalId
    const auto* node = self.index->ifcx()->node(self.entity->id());
    if (!node) return py::none();
    const auto* value = self.index->ifcx()->node_table().attribute(*node, "bsi::ifc::prop::" + std::string(attribute.name));
    return value ? json_value(*value) : py::none();
}

// The attribute or inverse of that name; nullopt when the entity's type has none.
std::optional<py::object> named_value(const Entity& self, std::string_view name) {
    // The two kinds of absence must stay apart: nullopt leads to AttributeError, while a declared
    // attribute without a value is None. For a type the schema does not declare, every name is
    // nullopt.
    const schema::Entity* declaration = self.index->declaration(self.entity->ifc_type());
    if (!declaration) return std::nullopt;
    if (auto position = declaration->attribute_index(name)) {
        const schema::Attribute& attribute = declaration->attributes()[*position];
        if (self.index->ifcx()) return ifcx_attribute(self, *position, attribute);
        // Null when the entity has no attribute at that position, which reads as None.
        const auto* value = self.entity->attribute(*position);
        return value ? schema_value(*value, attribute.kind, self.index) : py::none();
    }
    if (const schema::Inverse* inverse = declaration->inverse(name)) {
        // For IFCX models a declared inverse is an empty tuple, so loops over it still work.
        if (self.index->ifcx()) return py::tuple();
        // An inverse is not stored in the entity. It is gathered from the entities of the relating
        // type that refer to this id through the relating attribute.
        return entity_tuple(self.index, self.index->referencing(*inverse->relating_entity, inverse->relating_attribute,
                                                                self.entity->id()));
    }
    return std::nullopt;
}

// Gives messages such as: IfcWall entity #12 has no attribute 'Foo'. For an undeclared type the
// schema is named as well, because then no schema attribute can be found.
[[noreturn]] void raise_no_attribute(const Entity& self, std::string_view name) {
    const schema::Entity* declaration = self.index->declaration(self.entity->ifc_type());
    std::string message = std::string(type_name(self, declaration)) + " entity #" + std::to_string(self.entity->id().value) +
                          " has no attribute '" + std::string(name) + "'";
    if (!declaration) message += " (" + std::string(self.index->schema().name()) + " does not declare its type)";
    raise_attribute_error(message);
}

// Serves explicit calls of __getattr__; entity_getattro makes the same lookup for dotted access.
// Needs no return at the end, as raise_no_attribute does not come back.
py::object get_attribute(const Entity& self, const std::string& name) {
    if (auto value = named_value(self, name)) return std::move(*value);
    raise_no_attribute(self, name);
}

// The type's attribute lookup. Schema names (capitalised, unlike every Python member of the
// class) go straight to the schema; everything else takes the ordinary path first, so that
// wall.Name costs no failed ordinary lookup.
PyObject* entity_getattro(PyObject* self, PyObject* name) {
    Py_ssize_t size = 0;
    const char* text = PyUnicode_Check(name) ? PyUnicode_AsUTF8AndSize(name, &size) : nullptr;
    if (!text) {
        // The name may be a str without a UTF-8 form, which leaves an error pending. It is cleared
        // before the ordinary lookup, which then reports in its own way.
        PyErr_Clear();
        return PyObject_GenericGetAttr(self, name);
    }
    std::string_view key(text, static_cast<std::size_t>(size));
    // The interpreter calls this function from C, so no C++ exception may leave it. Failures
    // inside become a pending Python error and a null result.
    try {
        const Entity& entity = py::handle(self).cast<const Entity&>();
        // A capitalised name that the schema lacks is not refused yet: it falls through to the
        // ordinary lookup, so a Python member of that name is still found.
        if (!key.empty() && key[0] >= 'A' && key[0] <= 'Z')
            if (auto value = named_value(entity, key)) return value->release().ptr();
        PyObject* found = PyObject_GenericGetAttr(self, name);
        // Errors of another type, such as one raised inside a property, reach the caller
        // unchanged. An AttributeError is replaced by the message that names the entity.
        if (found || !PyErr_ExceptionMatches(PyExc_AttributeError)) return found;
        PyErr_Clear();
        raise_no_attribute(entity, key);
    } catch (py::error_already_set& e) {
        // Makes the caught error pending again, as a null result from this slot requires.
        e.restore();
    } catch (...) {
        py::detail::translate_exception(std::current_exception());
    }
    return nullptr;
}

// Inheritance can be judged when the schema declares both types. Otherwise the written type name
// is compared without regard to letter case, so an undeclared type matches its own name and no
// supertype.
bool is_a(const Entity& self, std::string_view name) {
    const schema::Entity* declaration = self.index->declaration(self.entity->ifc_type());
    const schema::Entity* other = self.index->schema().entity(name);
    if (declaration && other) return declaration->is_a(*other);
    return equal_ignoring_ascii_case(written_type_name(self.entity->ifc_type()), name);
}

}  // namespace

py::dict entity_info(const Entity& self) {
    py::dict info;
    const schema::Entity* declaration = self.index->declaration(self.entity->ifc_type());
    info["id"] = py::int_(self.entity->id().value);
    info["type"] = to_py_str(type_name(self, declaration));
    // Dereferencing the result of named_value holds because the names come from the very
    // declaration it searches. An entity of an undeclared type yields id and type alone.
    if (declaration)
        for (const schema::Attribute& attribute : declaration->attributes())
            info[to_py_str(attribute.name)] = *named_value(self, attribute.name);
    return info;
}

namespace {

py::list entity_dir(py::handle self_object, const Entity& self) {
    // Calls object's own __dir__ because dir() on the entity would come back to this function and
    // recurse without end.
    py::list names = py::module_::import("builtins").attr("object").attr("__dir__")(self_object);
    if (const schema::Entity* declaration = self.index->declaration(self.entity->ifc_type())) {
        for (const auto& attribute : declaration->attributes()) names.append(to_py_str(attribute.name));
        for (const auto& inverse : declaration->inverses()) names.append(to_py_str(inverse.name));
    }
    return names;
}

// A name the schema declares is looked up through its declaration, with or without subtypes. Any
// other name is searched as text, and include_subtypes then has no effect, though it must still be
// a bool. Ids that fetch cannot turn into an entity are left out.
py::list by_type(const PyIfcModel& self, py::handle type, py::handle include_subtypes) {
    std::string_view name = to_text(type, "type");
    bool subtypes = to_bool(include_subtypes, "include_subtypes");
    const schema::Entity* declaration = self.index->schema().entity(name);
    std::vector<EntityId> ids = declaration ? self.index->ids_of(*declaration, subtypes) : self.index->ids_named(name);
    py::list out;
    for (EntityId id : ids)
        if (auto entity = self.index->fetch(id)) out.append(wrap_entity(self.index, std::move(entity)));
    return out;
}

// An int that can also be called, so that entity.id and IfcOpenShell's entity.id() both work.
py::object make_entity_number_type() {
    py::dict scope;
    // The source below runs in a fresh dict, so its names do not spill into the module; the class
    // statement and int come from the builtins put here.
    scope["__builtins__"] = py::module_::import("builtins");
    py::exec(R"(
class EntityNumber(int):
    """An entity's instance number: an int that can also be called, as entity.id()."""
    __slots__ = ()

    def __call__(self):
        return int(self)

    def __reduce__(self):
        return (int, (int(self),))
)",
             scope);
    // Its __reduce__ makes pickle and copy produce a plain int, so that loading needs no access to
    // this class.
    py::object type = scope["EntityNumber"];
    // The scope has no __name__ of its own, so the class would otherwise not report ostrel as its
    // module.
    type.attr("__module__") = "ostrel";
    return type;
}

PyObject* get_psets_call(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // The order fixes the indices used on given below, so a new argument needs its place in both.
    static constexpr const char* names[] = {"element", "psets_only", "qtos_only", "should_inherit"};
    PyObject* given[std::size(names)];
    if (!match_arguments("get_psets", names, 1, args, nargs, kwnames, given)) return nullptr;
    return translating_exceptions([&]() -> py::object {
        py::handle element(given[0]);
        if (!py::isinstance<Entity>(element)) throw py::type_error("get_psets() expects an Entity as element");
        const Entity& self = element.cast<const Entity&>();
        // An argument left out is a null entry, which the operators turn into the defaults false,
        // false and true. The same defaults stand in the signature text and in the model's method,
        // and have to be kept in step.
        PsetOptions options{given[1] && to_bool(given[1], "psets_only"), given[2] && to_bool(given[2], "qtos_only"),
                            !given[3] || to_bool(given[3], "should_inherit")};
        return get_psets(self.index, *self.entity, options);
    });
}

}  // namespace

// Extends Entity and IfcModel as the module already holds them, so both must be registered first;
// otherwise the attribute lookup throws.
void register_schema_access(py::module_& m) {
    auto entity = py::reinterpret_borrow<py::class_<Entity>>(m.attr("Entity"));
    py::object entity_number = make_entity_number_type();
    entity
        .def_property_readonly(
            "id", [entity_number](const Entity& self) { return entity_number(self.entity->id().value); },
            "Entity ID number")
        .def("__getattr__", &get_attribute, py::arg("name"),
             "__getattr__($self, name)\n--\n\nAttribute or inverse attribute by its schema name (wall.Name, wall.IsDefinedBy)")
        .def(
            "is_a",
            [](const Entity& self, py::object name) -> py::object {
                if (name.is_none())
                    return to_py_str(type_name(self, self.index->declaration(self.entity->ifc_type())));
                return py::bool_(is_a(self, to_text(name, "name")));
            },
            py::arg("name") = py::none(),
            "is_a($self, name=None)\n--\n\nThe entity's type name, or whether it is of type name or a subtype of it")
        .def("get_info", &entity_info, "get_info($self)\n--\n\nThe id, the type and every attribute by name, as a dict")
        .def("__dir__", [](py::handle self) { return entity_dir(self, self.cast<const Entity&>()); })
        .def("__eq__",
             [](const Entity& self, py::handle other) -> py::object {
                 // NotImplemented lets Python ask the other operand. If that does not know either,
                 // == falls back to identity and gives False.
                 if (!py::isinstance<Entity>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                 const Entity& o = other.cast<const Entity&>();
                 // Compares the address of the model and the id, not the contents: two wrappers of
                 // #5 from one model are equal, while #5 of the same file loaded twice is not.
                 return py::bool_(&o.index->model() == &self.index->model() && o.entity->id() == self.entity->id());
             })
        .def("__hash__", [](const Entity& self) {
            // Built from the same pair that __eq__ compares, so equal entities hash alike; a
            // change to one needs the same change in the other.
            return py::hash(py::make_tuple(reinterpret_cast<uintptr_t>(&self.index->model()), self.entity->id().value));
        });

    // Has to follow the definitions above: setting __getattr__ on a type makes Python fill this
    // slot again, which would undo the assignment.
    reinterpret_cast<PyTypeObject*>(entity.ptr())->tp_getattro = entity_getattro;

    auto model = py::reinterpret_borrow<py::class_<PyIfcModel>>(m.attr("IfcModel"));
    model
        .def("by_type", &by_type, py::arg("type"), py::arg("include_subtypes") = true,
             "by_type($self, type, include_subtypes=True)\n--\n\n"
             "Entities of a type and, by default, of its subtypes (the type name in any letter case)")
        .def_property_readonly(
            "schema", [](const PyIfcModel& self) { return to_py_str(self.index->schema().name()); },
            "The schema the model is read with: IFC2X3, IFC4 or IFC4X3")
        .def(
            "get_psets",
            [](const PyIfcModel& self, py::handle id, py::handle psets_only, py::handle qtos_only, py::handle should_inherit) {
                EntityId eid = to_entity_id(id, "id");
                PsetOptions options{to_bool(psets_only, "psets_only"), to_bool(qtos_only, "qtos_only"),
                                    to_bool(should_inherit, "should_inherit")};
                auto entity = self.model->resolver().get(eid);
                // An id that is not in the model gives an empty dict and no error.
                return entity ? get_psets(self.index, *entity, options) : py::dict();
            },
            py::arg("id"), py::arg("psets_only") = false, py::arg("qtos_only") = false, py::arg("should_inherit") = true,
            "get_psets($self, id, psets_only=False, qtos_only=False, should_inherit=True)\n--\n\n"
            "Property and quantity sets of an entity as {set name: {property name: value, ..., \"id\": set id}}");

    // Static because the function object keeps a pointer to the definition and does not copy it.
    static PyMethodDef get_psets_definition{
        "get_psets", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&get_psets_call)), 0,
        "get_psets(element, psets_only=False, qtos_only=False, should_inherit=True)\n--\n\n"
        "Property and quantity sets of an entity as {set name: {property name: value, ..., \"id\": set id}}:\n"
        "the type's sets first, the occurrence's overriding them property by property"};
    add_fastcall_function(m, get_psets_definition);
    m.def(
        "get_container",
        [](py::handle element) -> py::object {
            // Checked by hand, so that the error names the function; the cast that follows can
            // then rely on the type.
            if (!py::isinstance<Entity>(element)) throw py::type_error("get_container() expects an Entity as element");
            return spatial_container(element.cast<const Entity&>());
        },
        py::arg("element"),
        "get_container(element)\n--\n\nThe spatial structure element (storey, space, ...) that contains the element, or None");
    m.def(
        "decode_step_text", [](py::handle text) { return to_py_str(decode_step_text(to_text(text, "text"))); },
        py::arg("text"),
        "decode_step_text(text)\n--\n\nDecode the ISO 10303-21 escapes of a STEP string's text (\\X2\\...\\X0\\, \\S\\, '', ...)");
}

}  // namespace ostrel_py
