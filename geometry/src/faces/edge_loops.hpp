#pragma once
// The bounds of a face as closed point loops: edge loops (IfcOrientedEdge over IfcEdgeCurve or a
// straight IfcEdge) and poly loops. Each edge is sampled once, from its start vertex to its end
// vertex, whose positions it takes exactly, so that faces sharing an edge share its points.

#include <unordered_map>
#include <vector>

#include "ostrel/geometry/router.hpp"

namespace ostrel_geometry::faces {

struct FaceLoop {
    std::vector<Vec3> points;  // closed implicitly
    bool outer = false;        // an IfcFaceOuterBound
};

class EdgeSampler {
public:
    EdgeSampler(CurveReader& curves, const ItemContext& context) : curves_(curves), context_(context) {}

    // The loops of the face's bounds (attribute 0), each turned to its bound's Orientation.
    Result<std::vector<FaceLoop>> read_bounds(const ostrel_model::DecodedEntity& face);

private:
    Result<std::vector<Vec3>> loop_points(const ostrel_model::DecodedEntity& loop);
    Result<const std::vector<Vec3>*> edge_points(ostrel_model::EntityId edge);
    Result<std::vector<Vec3>> sample_edge(const ostrel_model::DecodedEntity& edge);

    CurveReader& curves_;
    const ItemContext& context_;
    std::unordered_map<ostrel_model::EntityId, std::vector<Vec3>, ostrel_model::EntityIdHash> edges_;
    std::size_t points_ = 0;  // all edge points sampled, bounded by the triangle budget
};

}  // namespace ostrel_geometry::faces
