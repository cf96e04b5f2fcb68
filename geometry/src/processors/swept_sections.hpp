#pragma once
// The core that every area sweep shares (tapered extrusions and revolutions, sweeps along a
// directrix): a profile carried through a sequence of sections, side walls between them and the
// profile at both ends.

#include <cstdint>
#include <vector>

#include "ostrel/geometry/local_mesh.hpp"
#include "ostrel/geometry/profile.hpp"

namespace ostrel_geometry::processors {

// The loops of a profile at one station of a sweep, placed in 3-D, in the order of
// Profile2D::for_each_loop (outer loop and holes region by region, then open curves).
using Section = std::vector<std::vector<Vec3>>;

// The solid through the sections: every profile edge sweeps its own strip (normals sharp across
// profile corners, smooth along the path), and the areas of `first` and `last` close the ends
// unless `closed` (the last section then joins the first). Every section must hold the loops of
// `first` with their point counts. The triangles are turned so that the solid encloses a
// positive volume.
Result<LocalMesh> sweep_sections(const Profile2D& first, const Profile2D& last, const std::vector<Section>& sections,
                                 bool closed);

// The triangles of such a sweep, for the budget check before the sections are built.
uint64_t sweep_triangle_count(const Profile2D& profile, std::size_t sections, bool closed);

// The profile without loops too short to bound an area (or, for curves, to draw a line);
// "Profile must have at least 3 vertices" when nothing is left.
Result<Profile2D> usable_profile(Profile2D profile);

// Profiles whose loops correspond one to one (the start and end of a tapered sweep, the cross
// sections of a sectioned solid), each set of corresponding loops resampled at the union of their
// arc-length fractions, so that point i of one matches point i of the others and no corner of any
// is lost. An error when the loops do not correspond.
Result<std::vector<Profile2D>> matched_profiles(std::vector<Profile2D> profiles);

// The loops of a profile mapped point by point into 3-D by place(Point2) -> Vec3.
template <class F>
Section section_of(const Profile2D& profile, F&& place) {
    Section section;
    auto add = [&](const std::vector<Point2>& loop) {
        std::vector<Vec3>& points = section.emplace_back();
        points.reserve(loop.size());
        for (const Point2& p : loop) points.push_back(place(p));
    };
    for (const ProfileRegion& region : profile.regions) {
        add(region.outer);
        for (const auto& hole : region.holes) add(hole);
    }
    for (const auto& curve : profile.curves) add(curve);
    return section;
}

// The profile whose points lie the fraction w of the way from `start` to `end` (matched profiles).
Profile2D blended_profile(const Profile2D& start, const Profile2D& end, double w);

}  // namespace ostrel_geometry::processors
