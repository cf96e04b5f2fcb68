/*
 * Registers the Entity and MeshData classes with Python. Entity's accessors find an attribute by
 * position through attribute_at; get and attributes convert whatever is stored, while the typed
 * getters ask the value for one type and give None when it has no such reading. MeshData turns its
 * flat number arrays into new Python lists on each access, adding the mesh origin back to the
 * positions. Apart from type_text and mesh_text, which build display strings, the helpers exist to
 * keep the index and conversion rules in one place.
 */
#include <type_traits>

#include "classes.hpp"
#include "convert.hpp"

namespace ostrel_py {

namespace {

using ostrel_model::AttributeValue;

// The attribute at a Python index, or nullptr when the index is past the end.
const AttributeValue* attribute_at(const Entity& self, py::handle index) {
    // The bound is checked on the 64-bit index before it is narrowed to size_t, so a huge index
    // cannot wrap round to a valid one. The pointer refers to the entity's own storage and must
    // not outlive it.
    uint64_t i = to_index(index, "index");
    return i < self.entity->attribute_count() ? self.entity->attribute(static_cast<std::size_t>(i)) : nullptr;
}

std::string type_text(const Entity& self) { return std::string(self.entity->ifc_type().name()); }

}  // namespace

// __len__ is the attribute count and no __bool__ is registered here, so an entity without
// attributes tests false in Python; compare with None to find out whether there is an entity.
// has_geometry and is_spatial are answered by the type alone, not by the attributes of this
// entity.
void register_entity(py::module_& m) {
    py::class_<Entity>(m, "Entity", "Wrapper around a decoded IFC entity")
        .def_property_readonly("id", [](const Entity& self) { return self.entity->id().value; }, "Entity ID number")
        .def_property_readonly("ifc_type", [](const Entity& self) { return to_py_str(type_text(self)); },
                               "IFC type name (e.g. \"IFCWALL\")")
        .def_property_readonly("has_geometry", [](const Entity& self) { return self.entity->ifc_type().has_geometry(); },
                               "Whether this entity type typically has geometry")
        .def_property_readonly("is_spatial", [](const Entity& self) { return self.entity->ifc_type().is_spatial(); },
                               "Whether this entity is a spatial structure element")
        .def(
            "get",
            [](const Entity& self, py::object index) -> py::object {
                // None can mean an index past the end or an attribute that converts to None; len()
                // tells the two apart.
                const AttributeValue* v = attribute_at(self, index);
                return v ? attribute_to_python(*v) : py::none();
            },
            py::arg("index"), "get($self, index)\n--\n\nGet attribute at index as a native Python value")
        .def(
            "get_ref",
            [](const Entity& self, py::object index) -> py::object {
                const AttributeValue* v = attribute_at(self, index);
                auto r = v ? v->as_entity_ref() : std::nullopt;
                // The explicit py::object gives both branches of the conditional a common type, as
                // py::int_ and py::none do not convert to each other. The result is the bare id;
                // nothing is fetched.
                return r ? py::object(py::int_(r->value)) : py::none();
            },
            py::arg("index"), "get_ref($self, index)\n--\n\nGet entity reference at index (returns int or None)")
        .def(
            "get_string",
            [](const Entity& self, py::object index) -> py::object {
                const AttributeValue* v = attribute_at(self, index);
                auto s = v ? v->as_string() : std::nullopt;
                // The text is handed on as as_string gives it; decoded_str, which resolves STEP
                // escapes for reads by name, is not applied here.
                return s ? py::object(to_py_str(*s)) : py::none();
            },
            py::arg("index"), "get_string($self, index)\n--\n\nGet string value at index")
        .def(
            "get_float",
            [](const Entity& self, py::object index) -> py::object {
                const AttributeValue* v = attribute_at(self, index);
                auto f = v ? v->as_float() : std::nullopt;
                // The test is for presence, so a stored 0.0 comes back as 0.0 and not as None.
                return f ? py::object(py::float_(*f)) : py::none();
            },
            py::arg("index"), "get_float($self, index)\n--\n\nGet float value at index")
        .def(
            "get_integer",
            [](const Entity& self, py::object index) -> py::object {
                const AttributeValue* v = attribute_at(self, index);
                auto i = v ? v->as_integer() : std::nullopt;
                return i ? py::object(py::int_(*i)) : py::none();
            },
            py::arg("index"), "get_integer($self, index)\n--\n\nGet integer value at index")
        .def(
            "get_bool",
            [](const Entity& self, py::object index) -> py::object {
                const AttributeValue* v = attribute_at(self, index);
                auto b = v ? v->as_bool() : std::nullopt;
                // b says whether there is a boolean and *b which one it is, so a stored false
                // gives False. Enumeration tokens such as F are read as booleans too.
                return b ? py::object(py::bool_(*b)) : py::none();
            },
            py::arg("index"), "get_bool($self, index)\n--\n\nGet boolean value at index")
        .def(
            "get_enum",
            [](const Entity& self, py::object index) -> py::object {
                const AttributeValue* v = attribute_at(self, index);
                auto e = v ? v->as_enum() : std::nullopt;
                return e ? py::object(to_py_str(*e)) : py::none();
            },
            py::arg("index"), "get_enum($self, index)\n--\n\nGet enum string at index")
        .def(
            "attributes",
            [](const Entity& self) {
                const auto& attrs = self.entity->attributes();
                py::list out(attrs.size());
                // The list is created at full length with empty slots, and PyList_SET_ITEM takes
                // over each reference, hence release(). Every slot has to be filled before the
                // list reaches Python.
                for (std::size_t i = 0; i < attrs.size(); ++i)
                    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), attribute_to_python(attrs[i]).release().ptr());
                return out;
            },
            "attributes($self)\n--\n\nGet all attributes as a list of native Python values")
        .def("__len__", [](const Entity& self) { return self.entity->attribute_count(); })
        .def("__str__",
             [](const Entity& self) {
                 return to_py_str("#" + std::to_string(self.entity->id().value) + " " + type_text(self));
             })
        .def("__repr__", [](const Entity& self) {
            return to_py_str("Entity(#" + std::to_string(self.entity->id().value) + ", type='" + type_text(self) + "')");
        });
}

namespace {

template <class T>
py::list to_py_list(const std::vector<T>& values) {
    py::list out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyObject* v;
        if constexpr (std::is_floating_point_v<T>) v = PyFloat_FromDouble(static_cast<double>(values[i]));
        else v = PyLong_FromUnsignedLong(values[i]);
        // A null result means that Python has already set an exception, which this rethrows; the
        // list releases the items stored so far.
        if (!v) throw py::error_already_set();
        PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), v);
    }
    return out;
}

// The stored 32-bit positions plus the mesh's origin: true world coordinates far from the
// origin too; exactly the stored values when the origin is zero.
py::list positions_list(const PyMeshData& self) {
    const auto& origin = self.mesh.origin;
    // Besides saving the additions, this keeps a stored -0.0, which adding 0.0 would turn into
    // 0.0. One component other than zero is enough to take the loop below.
    if (origin[0] == 0 && origin[1] == 0 && origin[2] == 0) return to_py_list(self.mesh.positions);
    const auto& p = self.mesh.positions;
    py::list out(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        // i % 3 picks the axis: item 4 is the second vertex's y and gets origin[1]. The sum is
        // made in double because a 32-bit float near 500000 moves in steps of 0.03125, so an
        // offset of 0.01 would be lost there.
        PyObject* v = PyFloat_FromDouble(origin[i % 3] + static_cast<double>(p[i]));
        if (!v) throw py::error_already_set();
        PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), v);
    }
    return out;
}

// Three numbers make a vertex and three indices a triangle: 12 position values and 6 indices give
// vertices=4, triangles=2.
std::string mesh_text(const PyMeshData& self) {
    return "MeshData(vertices=" + std::to_string(self.mesh.positions.size() / 3) +
           ", triangles=" + std::to_string(self.mesh.indices.size() / 3) + ")";
}

}  // namespace

// Reading positions, normals or indices costs a pass over the whole array, so Python code should
// keep the list in a variable instead of reading the property inside a loop. is_empty looks at
// positions only, whatever the indices hold.
void register_mesh_data(py::module_& m) {
    py::class_<PyMeshData>(m, "MeshData", "GPU-ready mesh data (positions, normals, indices)")
        .def_property_readonly("positions", &positions_list, "Flattened vertex positions [x, y, z, x, y, z, ...]")
        .def_property_readonly("normals", [](const PyMeshData& self) { return to_py_list(self.mesh.normals); },
                               "Flattened vertex normals [nx, ny, nz, nx, ny, nz, ...]")
        .def_property_readonly("indices", [](const PyMeshData& self) { return to_py_list(self.mesh.indices); },
                               "Triangle indices")
        .def_property_readonly("vertex_count", [](const PyMeshData& self) { return self.mesh.positions.size() / 3; },
                               "Number of vertices")
        .def_property_readonly("triangle_count", [](const PyMeshData& self) { return self.mesh.indices.size() / 3; },
                               "Number of triangles")
        .def_property_readonly("is_empty", [](const PyMeshData& self) { return self.mesh.positions.empty(); },
                               "Whether the mesh is empty")
        .def_property_readonly(
            "origin",
            [](const PyMeshData& self) { return py::make_tuple(self.mesh.origin[0], self.mesh.origin[1], self.mesh.origin[2]); },
            "(x, y, z) in metres that the stored 32-bit positions are relative to; positions add it back")
        .def("__str__", [](const PyMeshData& self) { return mesh_text(self); })
        .def("__repr__", [](const PyMeshData& self) { return mesh_text(self); });
}

}  // namespace ostrel_py
