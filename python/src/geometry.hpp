#pragma once
// The per-model geometry state: a router (with its mapped-item cache) created on first use.

#include <memory>
#include <mutex>
#include <optional>

#include "ostrel/geometry/router.hpp"
#include "ostrel/model/traits.hpp"

namespace ostrel_py {

class GeometryContext {
public:
    explicit GeometryContext(const ostrel_model::IfcModel& model);
    // The product's mesh in metres and world coordinates, or nullopt without usable geometry.
    std::optional<ostrel_geometry::Mesh> process_element(const ostrel_model::DecodedEntity& entity,
                                                         const ostrel_model::EntityResolver& resolver) const;
    const ostrel_geometry::GeometryRouter& router() const { return router_; }

private:
    ostrel_geometry::GeometryRouter router_;
};

struct GeometryState {
    std::mutex mutex;
    std::optional<GeometryContext> context;
};

}  // namespace ostrel_py
