// I, L, T, U, C and Z sections, centred on the middle of their bounding box, with their fillet
// and edge radii. Slopes of tapered flanges are not modelled (the flanges are parallel).

#include <cmath>

#include "../attributes.hpp"
#include "profile_kinds.hpp"

namespace ostrel_geometry::profiles {

using ostrel_model::DecodedEntity;

namespace {

Profile2D rounded(std::vector<Point2> points, const std::vector<double>& radii, CurveReader& curves) {
    return Profile2D(round_corners(points, radii, curves.tessellation()));
}

}  // namespace

Result<Profile2D> read_i_shape(const DecodedEntity& profile, CurveReader& curves) {
    auto d = dimensions(profile, {{3, "OverallWidth"}, {4, "OverallDepth"}, {5, "WebThickness"}, {6, "FlangeThickness"}});
    if (!d) return make_err(std::move(d).error());
    const double hw = d.value()[0] / 2, hd = d.value()[1] / 2, htw = d.value()[2] / 2, tf = d.value()[3];
    const double r = optional_radius(profile, 7), e = optional_radius(profile, 8);
    return rounded({{-hw, -hd}, {hw, -hd}, {hw, -hd + tf}, {htw, -hd + tf}, {htw, hd - tf}, {hw, hd - tf},
                    {hw, hd}, {-hw, hd}, {-hw, hd - tf}, {-htw, hd - tf}, {-htw, -hd + tf}, {-hw, -hd + tf}},
                   {0, 0, e, r, r, e, 0, 0, e, r, r, e}, curves);
}

// Bottom and top flanges of their own widths and thicknesses (the top ones default to the
// bottom ones), both centred on the web.
Result<Profile2D> read_asymmetric_i_shape(const DecodedEntity& profile, CurveReader& curves) {
    auto d = dimensions(profile, {{3, "BottomFlangeWidth"}, {4, "OverallDepth"}, {5, "WebThickness"},
                                  {6, "BottomFlangeThickness"}});
    if (!d) return make_err(std::move(d).error());
    const double hb = d.value()[0] / 2, hd = d.value()[1] / 2, htw = d.value()[2] / 2, tb = d.value()[3];
    const double rb = optional_radius(profile, 7);
    const double ht = detail::number_at(profile, 8).value_or(d.value()[0]) / 2;
    const double tt = detail::number_at(profile, 9).value_or(tb);
    const double rt = detail::number_at(profile, 10) ? optional_radius(profile, 10) : rb;
    return rounded({{-hb, -hd}, {hb, -hd}, {hb, -hd + tb}, {htw, -hd + tb}, {htw, hd - tt}, {ht, hd - tt},
                    {ht, hd}, {-ht, hd}, {-ht, hd - tt}, {-htw, hd - tt}, {-htw, -hd + tb}, {-hb, -hd + tb}},
                   {0, 0, 0, rb, rt, 0, 0, 0, 0, rt, rb, 0}, curves);
}

// Legs along -x and -y of the bounding box; Width defaults to Depth (equal legs).
Result<Profile2D> read_l_shape(const DecodedEntity& profile, CurveReader& curves) {
    auto depth = detail::required_number(profile, 3, "Depth");
    if (!depth) return make_err(std::move(depth).error());
    const double width = detail::number_at(profile, 4).value_or(depth.value());
    auto t = detail::required_number(profile, 5, "Thickness");
    if (!t) return make_err(std::move(t).error());
    const double hd = depth.value() / 2, hw = width / 2, th = t.value();
    const double r = optional_radius(profile, 6), e = optional_radius(profile, 7);
    return rounded({{-hw, -hd}, {hw, -hd}, {hw, -hd + th}, {-hw + th, -hd + th}, {-hw + th, hd}, {-hw, hd}},
                   {0, 0, e, r, e, 0}, curves);
}

// The flange on top, the web hanging down from its middle.
Result<Profile2D> read_t_shape(const DecodedEntity& profile, CurveReader& curves) {
    auto d = dimensions(profile, {{3, "Depth"}, {4, "FlangeWidth"}, {5, "WebThickness"}, {6, "FlangeThickness"}});
    if (!d) return make_err(std::move(d).error());
    const double hd = d.value()[0] / 2, hb = d.value()[1] / 2, htw = d.value()[2] / 2, tf = d.value()[3];
    const double r = optional_radius(profile, 7), flange_edge = optional_radius(profile, 8), web_edge = optional_radius(profile, 9);
    return rounded({{-htw, -hd}, {htw, -hd}, {htw, hd - tf}, {hb, hd - tf}, {hb, hd}, {-hb, hd}, {-hb, hd - tf}, {-htw, hd - tf}},
                   {web_edge, web_edge, r, flange_edge, 0, 0, flange_edge, r}, curves);
}

// A channel open towards +x.
Result<Profile2D> read_u_shape(const DecodedEntity& profile, CurveReader& curves) {
    auto d = dimensions(profile, {{3, "Depth"}, {4, "FlangeWidth"}, {5, "WebThickness"}, {6, "FlangeThickness"}});
    if (!d) return make_err(std::move(d).error());
    const double hd = d.value()[0] / 2, hb = d.value()[1] / 2, tw = d.value()[2], tf = d.value()[3];
    const double r = optional_radius(profile, 7), e = optional_radius(profile, 8);
    return rounded({{-hb, -hd}, {hb, -hd}, {hb, -hd + tf}, {-hb + tw, -hd + tf}, {-hb + tw, hd - tf}, {hb, hd - tf}, {hb, hd}, {-hb, hd}},
                   {0, 0, e, r, r, e, 0, 0}, curves);
}

// A cold-formed lipped channel open towards +x; outer corners round by the inner radius plus
// the wall.
Result<Profile2D> read_c_shape(const DecodedEntity& profile, CurveReader& curves) {
    auto d = dimensions(profile, {{3, "Depth"}, {4, "Width"}, {5, "WallThickness"}, {6, "Girth"}});
    if (!d) return make_err(std::move(d).error());
    const double hd = d.value()[0] / 2, hb = d.value()[1] / 2, t = d.value()[2], g = d.value()[3];
    const double ri = optional_radius(profile, 7), ro = ri > 0 ? ri + t : 0;
    return rounded({{-hb, -hd}, {hb, -hd}, {hb, -hd + g}, {hb - t, -hd + g}, {hb - t, -hd + t}, {-hb + t, -hd + t},
                    {-hb + t, hd - t}, {hb - t, hd - t}, {hb - t, hd - g}, {hb, hd - g}, {hb, hd}, {-hb, hd}},
                   {ro, ro, 0, 0, ri, ri, ri, ri, 0, 0, ro, ro}, curves);
}

// The bottom flange runs to -x, the top flange to +x.
Result<Profile2D> read_z_shape(const DecodedEntity& profile, CurveReader& curves) {
    auto d = dimensions(profile, {{3, "Depth"}, {4, "FlangeWidth"}, {5, "WebThickness"}, {6, "FlangeThickness"}});
    if (!d) return make_err(std::move(d).error());
    const double hd = d.value()[0] / 2, b = d.value()[1], htw = d.value()[2] / 2, tf = d.value()[3];
    const double r = optional_radius(profile, 7), e = optional_radius(profile, 8);
    return rounded({{htw - b, -hd}, {htw, -hd}, {htw, hd - tf}, {b - htw, hd - tf}, {b - htw, hd}, {-htw, hd},
                    {-htw, -hd + tf}, {htw - b, -hd + tf}},
                   {0, 0, r, e, 0, 0, r, e}, curves);
}

}  // namespace ostrel_geometry::profiles
