// Rectangles, circles, ellipses and trapezia, centred on their Position.

#include <cmath>

#include "profile_kinds.hpp"

namespace ostrel_geometry::profiles {

using ostrel_model::DecodedEntity;

namespace {

// The corners run counter-clockwise from the lower left, and the radii given to round_corners
// follow that order. The arguments are half sizes: hx 2 and hy 1 give (-2, -1), (2, -1), (2, 1),
// (-2, 1).
std::vector<Point2> rectangle(double hx, double hy) { return {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}}; }

}  // namespace

// The result is centred on the origin; read_profile applies the Position afterwards.
Result<Profile2D> read_rectangle(const DecodedEntity& profile, CurveReader&) {
    auto d = dimensions(profile, {{3, "XDim"}, {4, "YDim"}});
    if (!d) return make_err(std::move(d).error());
    return Profile2D(rectangle(d.value()[0] / 2, d.value()[1] / 2));
}

// A radius too large for the sides is cut back by round_corners rather than refused: 4 by 2 with
// radius 5 gets arcs of radius 1.
Result<Profile2D> read_rounded_rectangle(const DecodedEntity& profile, CurveReader& curves) {
    auto d = dimensions(profile, {{3, "XDim"}, {4, "YDim"}, {5, "RoundingRadius"}});
    if (!d) return make_err(std::move(d).error());
    const double r = d.value()[2];
    return Profile2D(round_corners(rectangle(d.value()[0] / 2, d.value()[1] / 2), {r, r, r, r}, curves.tessellation()));
}

Result<Profile2D> read_rectangle_hollow(const DecodedEntity& profile, CurveReader& curves) {
    auto d = dimensions(profile, {{3, "XDim"}, {4, "YDim"}, {5, "WallThickness"}});
    if (!d) return make_err(std::move(d).error());
    const double hx = d.value()[0] / 2, hy = d.value()[1] / 2, t = d.value()[2];
    // The wall must be thinner than both half sizes, or no hole would remain. For 4 by 2, a wall
    // of 0.2 leaves a 3.6 by 1.6 hole, while a wall of 1 fails. The negated comparisons also
    // reject NaN.
    if (!(t > 0) || !(t < hx) || !(t < hy))
        return make_err(Error::invalid_parameter("Invalid hollow rectangle: wall thickness out of range"));
    // The two radii are independent, and an absent one leaves its loop with sharp corners.
    const double inner = optional_radius(profile, 6), outer = optional_radius(profile, 7);
    return Profile2D(round_corners(rectangle(hx, hy), {outer, outer, outer, outer}, curves.tessellation()),
                     {round_corners(rectangle(hx - t, hy - t), {inner, inner, inner, inner}, curves.tessellation())});
}

Result<Profile2D> read_circle(const DecodedEntity& profile, CurveReader& curves) {
    auto d = dimensions(profile, {{3, "Radius"}});
    if (!d) return make_err(std::move(d).error());
    return Profile2D(circle_loop(d.value()[0], curves.tessellation()));
}

Result<Profile2D> read_circle_hollow(const DecodedEntity& profile, CurveReader& curves) {
    auto d = dimensions(profile, {{3, "Radius"}, {4, "WallThickness"}});
    if (!d) return make_err(std::move(d).error());
    const double r = d.value()[0] - d.value()[1];
    // Radius 5 with wall 1 gives a hole of radius 4; a wall of 5 leaves radius 0 and fails.
    if (!(r > 0)) return make_err(Error::invalid_parameter("Invalid hollow circle: inner radius <= 0"));
    return Profile2D(circle_loop(d.value()[0], curves.tessellation()), {circle_loop(r, curves.tessellation())});
}

// Semi-axes are already half sizes, so they are not halved here.
Result<Profile2D> read_ellipse(const DecodedEntity& profile, CurveReader& curves) {
    auto d = dimensions(profile, {{3, "SemiAxis1"}, {4, "SemiAxis2"}});
    if (!d) return make_err(std::move(d).error());
    return Profile2D(ellipse_loop(d.value()[0], d.value()[1], curves.tessellation()));
}

// The bottom edge is centred on the origin; the top edge starts TopXOffset to the right of the
// bottom's left end.
Result<Profile2D> read_trapezium(const DecodedEntity& profile, CurveReader&) {
    auto d = dimensions(profile, {{3, "BottomXDim"}, {4, "TopXDim"}, {5, "YDim"}, {6, "TopXOffset"}});
    if (!d) return make_err(std::move(d).error());
    const double bottom = d.value()[0], top = d.value()[1], hy = d.value()[2] / 2, offset = d.value()[3];
    // Bottom 4, top 2, height 2 and offset 1 give (-2, -1), (2, -1), (1, 1), (-1, 1).
    return Profile2D({{-bottom / 2, -hy}, {bottom / 2, -hy}, {-bottom / 2 + offset + top, hy}, {-bottom / 2 + offset, hy}});
}

}  // namespace ostrel_geometry::profiles
