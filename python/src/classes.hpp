#pragma once
// The binding's Python classes. Each wrapper owns what it shows and never refers back to the
// model, so objects stay valid after the model is gone.

#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>

#include "appearance.hpp"
#include "geometry.hpp"
#include "model_index.hpp"
#include "ostrel/geometry/mesh.hpp"
#include "ostrel/model/traits.hpp"
#include "ostrel/parser/lighting.hpp"

namespace ostrel_py {

namespace py = pybind11;

// Python class Entity. The index gives attribute names, references and inverses, and keeps the
// model alive while the entity is.
struct Entity {
    ostrel_model::SharedEntity entity;
    std::shared_ptr<const ModelIndex> index;
};

struct PyModelMetadata {
    ostrel_model::ModelMetadata metadata;
};

struct PyProperty {
    ostrel_model::Property property;
};

struct PyPropertySet {
    ostrel_model::PropertySet set;
};

struct PyQuantity {
    ostrel_model::Quantity quantity;
};

struct PyStoreyInfo {
    ostrel_model::StoreyInfo info;
};

// A node and its subtree. Subtrees are immutable, so children share their root's storage.
struct PySpatialNode {
    std::shared_ptr<const ostrel_model::SpatialNode> root;
    const ostrel_model::SpatialNode* node;
};

struct PyMeshData {
    ostrel_geometry::Mesh mesh;
};

struct PyLightingExport {
    ostrel_parser::LightingExport data;
};

struct PyIfcModel {
    explicit PyIfcModel(ostrel_model::SharedModel shared)
        : model(std::move(shared)), index(std::make_shared<const ModelIndex>(model)) {}
    ostrel_model::SharedModel model;
    std::unique_ptr<GeometryState> geometry = std::make_unique<GeometryState>();
    std::shared_ptr<AppearanceState> appearance = std::make_shared<AppearanceState>();
    std::shared_ptr<const ModelIndex> index;
};

void register_model(py::module_& m);
void register_entity(py::module_& m);
void register_mesh_data(py::module_& m);
void register_model_metadata(py::module_& m);
void register_spatial(py::module_& m);
void register_properties(py::module_& m);
void register_lighting(py::module_& m);
void register_appearance(py::module_& m);
void register_preview(py::module_& m);
void register_module_functions(py::module_& m);
void register_layers(py::module_& m);
void register_schema_access(py::module_& m);
void register_mesh_arrays(py::module_& m);

}  // namespace ostrel_py
