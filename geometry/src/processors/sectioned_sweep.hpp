#pragma once
// What the sectioned kinds share (IfcSectionedSolidHorizontal, IfcSectionedSurface,
// IfcSectionedSpine): cross-section profiles matched point for point, and the directrix drawn from
// station to station, each point knowing between which two cross-sections it lies and how far
// along, so that the profile blends evenly from one cross-section to the next.

#include <utility>
#include <vector>

#include "directrix_sweep.hpp"
#include "ostrel/geometry/curves.hpp"
#include "swept_sections.hpp"

namespace ostrel_geometry::processors {

// The attributes every sectioned kind has: its curve (attribute 0), the cross-sections and their
// positions (two at least, paired one to one).
struct SectionedAttributes {
    ostrel_model::SharedEntity curve;
    const ostrel_model::AttributeList* sections = nullptr;
    const ostrel_model::AttributeList* positions = nullptr;
};
Result<SectionedAttributes> read_sectioned_attributes(const ostrel_model::DecodedEntity& entity, const ItemContext& context,
                                                      const char* missing_curve, std::size_t sections, std::size_t positions);

// A station along an alignment: an IfcPointByDistanceExpression, directly or as the Location of
// an IfcAxis2PlacementLinear.
struct Station {
    double distance = 0;  // along the directrix, with the longitudinal offset
    Point2 offset;        // lateral (to the left) and vertical
};

// The stations of a list attribute (index `attribute` of the item, for messages).
Result<std::vector<Station>> read_stations(const ostrel_model::AttributeList& positions, std::size_t attribute,
                                           const ItemContext& context);

// The cross-sections of a list attribute, usable and matched point for point.
Result<std::vector<Profile2D>> read_cross_sections(const ostrel_model::AttributeList& sections, std::size_t attribute,
                                                   CurveReader& curves);

struct StationPath {
    DirectrixPath path;
    // For each point of the path: the interval (k: from cross-section k to k + 1) and the fraction
    // of its length reached.
    std::vector<std::pair<std::size_t, double>> blend;
};

// The curve drawn from each parameter to the next (increasing, two at least).
Result<StationPath> path_through(const Curve& curve, const std::vector<double>& parameters, CurveReader& curves);

// The directrix drawn through the stations (distances along it; for alignments, the parameter).
Result<StationPath> path_through_stations(const Curve& directrix, const std::vector<Station>& stations, CurveReader& curves);

// The matched cross-sections at every point of the path, blended between stations, standing
// upright and square to the directrix in plan: the profile's x to the left and its y up, moved by
// the stations' offsets, blended like the profiles.
std::vector<Section> upright_sections(const StationPath& path, const std::vector<Profile2D>& shapes,
                                      const std::vector<Station>& stations);

}  // namespace ostrel_geometry::processors
