#pragma once
// The swept disks (IfcSweptDiskSolid, IfcSweptDiskSolidPolygonal): a disk or a ring carried along
// a path without turning about it, mitred at the joints, capped at the ends of an open path.

#include <vector>

#include "ostrel/geometry/router.hpp"

namespace ostrel_geometry::processors {

struct DiskPath {
    std::vector<Vec3> points;
    bool closed = false;
};

struct DiskRadii {
    double outer = 0, inner = 0;  // inner 0: a solid disk
};

// Radius (1) and InnerRadius (2), checked.
Result<DiskRadii> read_disk_radii(const ostrel_model::DecodedEntity& solid);
// The Directrix (0) as points without repeats; StartParam (3) and EndParam (4) trim an IfcPolyline.
Result<DiskPath> read_disk_path(const ostrel_model::DecodedEntity& solid, const ItemContext& context, double radius);
// The tube along the path; no mesh for a path of fewer than two points.
Result<LocalMesh> sweep_disk(const DiskPath& path, const DiskRadii& radii, const ItemContext& context);

}  // namespace ostrel_geometry::processors
