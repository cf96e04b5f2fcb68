#pragma once
// The profile sweeps along a directrix (IfcFixedReferenceSweptAreaSolid and its derived-reference
// subtype, IfcDirectrixCurveSweptAreaSolid, IfcSurfaceCurveSweptAreaSolid). They share their
// first five attributes (SweptArea, Position, Directrix, StartParam, EndParam) and differ only in
// how the profile's x axis is chosen at each point of the directrix.

#include <functional>

#include "ostrel/geometry/profile.hpp"
#include "ostrel/geometry/router.hpp"

namespace ostrel_geometry::processors {

struct SweepReference {
    enum class Kind {
        // x is the fixed direction projected onto the plane normal to the directrix.
        Fixed,
        // The profile plane stays parallel to the fixed direction (upright cross-sections along a
        // climbing road): its normal is the directrix tangent with the fixed component removed,
        // and x is the fixed direction.
        FixedPlane,
        // x is given by a function of the point (a reference surface's normal), projected.
        Normal,
        // x is carried along the directrix without turning about it (parallel transport).
        Transported,
    };
    Kind kind = Kind::Transported;
    Vec3 direction{0, 0, 1};                     // Fixed, FixedPlane
    std::function<Vec3(const Vec3&)> normal_at;  // Normal
};

// A directrix drawn as points, without repeats.
struct DirectrixPath {
    std::vector<Vec3> points;
    bool closed = false;
    // The directrix's own tangents at both ends (the caps stand square to them), where known.
    Vec3 start_tangent, end_tangent;
};

// The profile's axes and the mitre at one point of the path.
struct SectionFrame {
    Vec3 x, y;
    Vec3 bend;            // the direction the path turns to at this point, in the profile plane
    double stretch = 1;  // the mitre lengthens the profile along `bend` by this factor
    Vec3 place(const Point2& p) const {
        const Vec3 offset = x * p.x + y * p.y;
        return stretch == 1 ? offset : offset + bend * (offset.dot(bend) * (stretch - 1));
    }
};

// The frame at every point of the path (y = tangent x x).
std::vector<SectionFrame> frames_along(const DirectrixPath& path, const SweepReference& reference);

// The solid: the profile (SweptArea, in the plane normal to the directrix, its origin on it)
// swept from StartParam to EndParam (the whole directrix when unset), placed by Position. Corners
// of the directrix are mitred; a closed directrix gets no end caps.
Result<LocalMesh> sweep_along_directrix(const ostrel_model::DecodedEntity& solid, const ItemContext& context,
                                        const SweepReference& reference);

}  // namespace ostrel_geometry::processors
