#pragma once
// The options of one geometry request, passed down the whole path. New options belong here, not
// in new function parameters; every field takes part in equality, so caches built under other
// settings are never served.

#include <array>
#include <cstdint>

namespace ostrel_geometry {

enum class OriginMode : uint8_t {
    Automatic,  // offset chosen for models far from the origin, zero otherwise
    None,       // always zero: world coordinates as they are
    Fixed,      // the given point
};

struct GeometrySettings {
    // Largest distance, in metres, between a tessellated curve and the true curve.
    double tolerance = 0.0005;
    // Segments of a full circle: at least min_segments and at most max_segments, whatever the
    // tolerance asks for; arcs get their share.
    int min_segments = 24;
    int max_segments = 256;
    // An element whose mesh would exceed this many triangles gets no mesh.
    uint64_t triangle_budget = 10'000'000;
    OriginMode origin_mode = OriginMode::Automatic;
    std::array<double, 3> fixed_origin{0, 0, 0};  // metres, for OriginMode::Fixed
    // Subtract the openings (IfcRelVoidsElement) from the elements they void. Off by default, so
    // that elements keep the shape their representation gives; boolean results are evaluated
    // either way.
    bool openings = false;

    bool operator==(const GeometrySettings&) const = default;
};

// Segment counts for circular arcs, in the curve's own length unit.
class Tessellation {
public:
    Tessellation() = default;
    // tolerance_in_units: the settings' tolerance converted to the file's length unit.
    Tessellation(double tolerance_in_units, int min_segments, int max_segments);
    static Tessellation from(const GeometrySettings& settings, double unit_scale);

    // Segments for an arc of `angle` radians (either sign) on a circle of `radius`: enough for
    // the chord error to stay within the tolerance, between the floor and the ceiling scaled to
    // the arc's share of a full turn, and at least one.
    int arc_segments(double radius, double angle) const;
    int circle_segments(double radius) const;
    double tolerance() const { return tolerance_; }

private:
    double tolerance_ = 0.0005;
    int min_segments_ = 24;
    int max_segments_ = 256;
};

}  // namespace ostrel_geometry
