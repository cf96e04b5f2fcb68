#pragma once
// The per-model geometry state: the element geometry (router and mapped-representation cache)
// created on first use, the model's geometry settings, and what each product meshed under them
// reported.

#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ostrel/geometry/element.hpp"
#include "ostrel/model/traits.hpp"

namespace ostrel_py {

namespace py = pybind11;

class GeometryContext {
public:
    // The model must outlive the context.
    explicit GeometryContext(const ostrel_model::IfcModel& model);

    // The model's current settings, used where a call names none.
    ostrel_geometry::GeometrySettings settings;

    // The product's mesh in metres and world coordinates (relative to mesh.origin), or nullopt
    // without usable geometry.
    std::optional<ostrel_geometry::Mesh> process_element(const ostrel_model::DecodedEntity& entity,
                                                         const ostrel_model::EntityResolver& resolver);
    // The same under the given settings, with the items' triangle ranges; the product's
    // diagnostics are remembered for diagnostics().
    std::optional<ostrel_geometry::ElementMesh> element(const ostrel_model::DecodedEntity& entity,
                                                        const ostrel_geometry::GeometrySettings& settings);
    // What meshing the product under the settings reported (meshing it when not yet done).
    const std::vector<ostrel_geometry::Diagnostic>& diagnostics(const ostrel_model::DecodedEntity& entity,
                                                                const ostrel_geometry::GeometrySettings& settings);
    std::array<double, 3> origin(const ostrel_geometry::GeometrySettings& settings) const { return geometry_.origin(settings); }
    const ostrel_geometry::ElementGeometry& geometry() const { return geometry_; }

private:
    void use_settings(const ostrel_geometry::GeometrySettings& settings);

    ostrel_geometry::ElementGeometry geometry_;
    std::optional<ostrel_geometry::GeometrySettings> reported_under_;
    std::unordered_map<ostrel_model::EntityId, std::vector<ostrel_geometry::Diagnostic>, ostrel_model::EntityIdHash> reported_;
};

// Held by each Python model object. All use of the context goes through the mutex; Python calls
// release the interpreter lock while they wait for it and while they mesh.
struct GeometryState {
    std::mutex mutex;
    std::optional<GeometryContext> context;
    // The context, created on first use; the mutex must be held.
    GeometryContext& get(const ostrel_model::IfcModel& model) {
        if (!context) context.emplace(model);
        return *context;
    }
};

struct PyIfcModel;
void register_geometry(py::module_& m);
py::object get_geometry(const PyIfcModel& self, py::handle id);
py::list batch_geometry(const PyIfcModel& self, py::handle ids);

}  // namespace ostrel_py
