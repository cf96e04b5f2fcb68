// Meshes as numpy arrays: zero-copy views of one MeshData, and one packed set of arrays for many
// elements without a Python object per element. numpy is imported only when these are used.

#include <pybind11/numpy.h>

#include <array>
#include <mutex>

#include "classes.hpp"
#include "convert.hpp"
#include "schema_values.hpp"

namespace ostrel_py {

using ostrel_model::EntityId;

namespace {

// Importing numpy up front turns any failure to import it into one ImportError that names the
// calling method, in place of an error from deep inside the array code.
void require_numpy(const char* what) {
    try {
        py::module_::import("numpy");
    } catch (py::error_already_set&) {
        PyErr_SetString(PyExc_ImportError, (std::string(what) + " needs numpy: pip install numpy").c_str());
        throw py::error_already_set();
    }
}

// A read-only (count x 3) view of a vector, kept alive by base.
template <class T>
py::array_t<T> rows_of_three(const std::vector<T>& values, py::handle base) {
    // Whole rows only: the division drops one or two trailing values that do not fill a row.
    py::ssize_t rows = static_cast<py::ssize_t>(values.size() / 3);
    // Passing a base makes pybind11 refer to the vector's memory instead of copying it. The
    // strides are in bytes: for float, 12 from row to row and 4 from column to column.
    py::array_t<T> view({rows, py::ssize_t{3}}, {py::ssize_t{3 * sizeof(T)}, py::ssize_t{sizeof(T)}}, values.data(), base);
    // pybind11 marks such a view writable, and a write through it would change the mesh that base
    // holds.
    view.attr("setflags")(py::arg("write") = false);
    return view;
}

// An array that owns its vector.
template <class T>
py::array_t<T> owned(std::vector<T>&& values, py::ssize_t columns) {
    // The vector moves to the heap so that its buffer outlives this call. The capsule becomes the
    // array's base and deletes the vector when the last array referring to it is gone.
    auto* heap = new std::vector<T>(std::move(values));
    py::capsule owner(heap, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    py::ssize_t rows = static_cast<py::ssize_t>(heap->size()) / columns;
    // A single column gives shape (n,), not (n, 1). With three columns, 12 values become shape (4,
    // 3).
    if (columns == 1) return py::array_t<T>({rows}, {py::ssize_t{sizeof(T)}}, heap->data(), owner);
    return py::array_t<T>({rows, columns}, {static_cast<py::ssize_t>(columns * sizeof(T)), py::ssize_t{sizeof(T)}},
                          heap->data(), owner);
}

// The result handed to Python. Its members are Python objects, so filling, copying or destroying
// it needs the interpreter lock.
struct PyMeshBatch {
    py::object ids, vertex_offsets, triangle_offsets, positions, normals, indices;
    std::array<double, 3> origin{0, 0, 0};
};

// Collects the meshes in plain vectors, so it can be filled without the interpreter lock. Both
// offset vectors start with a 0 and grow by one entry per mesh: they are always one longer than
// ids, and their last entry is the running total.
struct PackedMeshes {
    std::vector<uint32_t> ids;
    std::vector<uint64_t> vertex_offsets{0};
    std::vector<uint64_t> triangle_offsets{0};
    std::vector<float> positions, normals;
    std::vector<uint32_t> indices;

    // Positions are stored relative to `origin` (the model's geometry origin); a mesh kept around
    // an origin of its own is moved onto it.
    void add(EntityId id, const ostrel_geometry::Mesh& mesh, const std::array<double, 3>& origin) {
        // Read before the new offset is pushed. Meshes of 4 and 3 vertices give the offsets 0, 4,
        // 7, and the second mesh's indices 0, 1, 2 are stored as 4, 5, 6.
        uint64_t first_vertex = vertex_offsets.back();
        std::size_t vertices = mesh.positions.size() / 3;
        // With equal origins the floats are copied unchanged, which avoids a needless round of
        // arithmetic.
        if (mesh.origin == origin) {
            positions.insert(positions.end(), mesh.positions.begin(), mesh.positions.begin() + static_cast<std::ptrdiff_t>(3 * vertices));
        } else {
            // i % 3 selects the axis. The shift is computed in double and narrowed last, so large
            // origins cancel before precision is lost: x = 1.5 around origin 100 becomes 11.5
            // around origin 90.
            for (std::size_t i = 0; i < 3 * vertices; ++i)
                positions.push_back(static_cast<float>(static_cast<double>(mesh.positions[i]) + (mesh.origin[i % 3] - origin[i % 3])));
        }
        // Normals line up with positions, padded with zeros where a mesh has fewer.
        std::size_t normal_values = std::min(mesh.normals.size(), 3 * vertices);
        normals.insert(normals.end(), mesh.normals.begin(), mesh.normals.begin() + static_cast<std::ptrdiff_t>(normal_values));
        // Since normals had the same length as positions before this call, resizing pads exactly
        // this mesh's gap: 4 vertices with 9 normal values get 3 zeros.
        normals.resize(positions.size(), 0.0f);
        std::size_t triangles = mesh.indices.size() / 3;
        for (std::size_t i = 0; i < 3 * triangles; ++i) indices.push_back(static_cast<uint32_t>(first_vertex + mesh.indices[i]));
        ids.push_back(id.value);
        vertex_offsets.push_back(first_vertex + vertices);
        triangle_offsets.push_back(triangle_offsets.back() + triangles);
    }
};

// A schema without IfcProduct yields an empty list, which leads to an empty batch and not to an
// error.
std::vector<EntityId> product_ids(const PyIfcModel& self) {
    const schema::Entity* product = self.index->schema().entity("IfcProduct");
    return product ? self.index->ids_of(*product, true) : std::vector<EntityId>{};
}

// Works in three stages: Python arguments are converted under the interpreter lock, meshes are
// packed into C++ vectors without it, and the vectors are wrapped as arrays once it is held again.
PyMeshBatch mesh_batch(const PyIfcModel& self, py::handle ids) {
    // Checked first, so a missing numpy is reported before any time goes into meshing.
    require_numpy("IfcModel.geometry_arrays()");
    std::vector<EntityId> wanted = ids.is_none() ? product_ids(self) : to_entity_id_list(ids, "ids");
    PackedMeshes packed;
    PyMeshBatch batch;
    {
        // The interpreter lock must be given up before the mutex is taken; a thread that waited
        // for the mutex while holding it could deadlock with the mutex's owner. On leaving the
        // block the mutex is released first, then the interpreter lock is taken back.
        py::gil_scoped_release release;
        const auto& resolver = self.model->resolver();
        std::lock_guard<std::mutex> lock(self.geometry->mutex);
        GeometryContext& context = self.geometry->get(*self.model);
        // One origin is fixed before the loop, and every mesh is packed relative to it.
        batch.origin = context.origin(context.settings);
        for (EntityId id : wanted) {
            auto entity = resolver.peek(id);
            // Unknown ids and elements without a mesh are skipped silently, so the batch can be
            // shorter than the request. Callers must match elements through batch.ids, not by
            // their position in the request.
            if (!entity) continue;
            if (auto mesh = context.process_element(*entity, resolver)) packed.add(id, *mesh, batch.origin);
        }
    }
    // Creating arrays needs the interpreter lock, hence after the block. The vectors are moved, so
    // no mesh data is copied. An empty batch still has the single offset 0 in both offset arrays.
    batch.ids = owned(std::move(packed.ids), 1);
    batch.vertex_offsets = owned(std::move(packed.vertex_offsets), 1);
    batch.triangle_offsets = owned(std::move(packed.triangle_offsets), 1);
    batch.positions = owned(std::move(packed.positions), 3);
    batch.normals = owned(std::move(packed.normals), 3);
    batch.indices = owned(std::move(packed.indices), 3);
    return batch;
}

}  // namespace

void register_mesh_arrays(py::module_& m) {
    // MeshData, and IfcModel further down, must already be registered in the module, or the
    // attribute lookup throws.
    auto mesh = py::reinterpret_borrow<py::class_<PyMeshData>>(m.attr("MeshData"));
    mesh.def(
        "arrays",
        [](py::object self) {
            require_numpy("MeshData.arrays()");
            // The lambda takes self as a Python object because each view keeps it as its base: the
            // arrays stay valid after the caller drops the MeshData.
            const auto& data = self.cast<const PyMeshData&>().mesh;
            return py::make_tuple(rows_of_three(data.positions, self), rows_of_three(data.normals, self),
                                  rows_of_three(data.indices, self));
        },
        "arrays($self)\n--\n\n(positions, normals, indices) as read-only numpy views without copying:\n"
        "float32 (N, 3), float32 (N, 3) and uint32 (M, 3); positions relative to MeshData.origin");

    py::class_<PyMeshBatch>(m, "MeshBatch",
                            "Meshes of many elements packed into one set of numpy arrays\n\n"
                            "Element i owns positions[vertex_offsets[i]:vertex_offsets[i + 1]] and\n"
                            "indices[triangle_offsets[i]:triangle_offsets[i + 1]]; indices count from the\n"
                            "first vertex of the whole batch, so the arrays draw as one mesh.")
        .def_readonly("ids", &PyMeshBatch::ids, "Entity ids of the elements with geometry, uint32 (K,)")
        .def_readonly("vertex_offsets", &PyMeshBatch::vertex_offsets, "First vertex of each element, uint64 (K + 1,)")
        .def_readonly("triangle_offsets", &PyMeshBatch::triangle_offsets, "First triangle of each element, uint64 (K + 1,)")
        .def_readonly("positions", &PyMeshBatch::positions,
                      "Vertex positions in metres relative to origin, float32 (V, 3)")
        .def_property_readonly(
            "origin", [](const PyMeshBatch& self) { return py::make_tuple(self.origin[0], self.origin[1], self.origin[2]); },
            "(x, y, z) in metres that positions are relative to: the model's geometry_origin")
        .def_readonly("normals", &PyMeshBatch::normals, "Vertex normals, float32 (V, 3)")
        .def_readonly("indices", &PyMeshBatch::indices, "Triangles as batch-wide vertex indices, uint32 (T, 3)")
        .def("__len__", [](const PyMeshBatch& self) { return py::len(self.ids); })
        .def("__repr__", [](const PyMeshBatch& self) {
            // len() of a two-dimensional array counts rows, so these figures are vertices and
            // triangles, not single numbers.
            return "MeshBatch(elements=" + std::to_string(py::len(self.ids)) +
                   ", vertices=" + std::to_string(py::len(self.positions)) +
                   ", triangles=" + std::to_string(py::len(self.indices)) + ")";
        });

    auto model = py::reinterpret_borrow<py::class_<PyIfcModel>>(m.attr("IfcModel"));
    model.def("geometry_arrays", &mesh_batch, py::arg("ids") = py::none(),
              "geometry_arrays($self, ids=None)\n--\n\n"
              "Meshes of many elements (by default every product) as one MeshBatch of numpy arrays;\n"
              "elements without geometry are left out");
}

}  // namespace ostrel_py
