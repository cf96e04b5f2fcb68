#include "ostrel/geometry/processors/extruded_area_solid.hpp"

#include <cmath>

#include "attributes.hpp"
#include "ostrel/geometry/transform.hpp"

namespace ostrel_geometry {

using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;
using ostrel_model::EntityResolver;
using ostrel_model::SharedEntity;
using ostrel_model::TypeCode;
using namespace detail;

namespace {

// Reads the numbers of a parameterised profile in position order; the first missing one fails.
Result<std::vector<double>> dimensions(const DecodedEntity& e, std::initializer_list<std::pair<std::size_t, const char*>> fields) {
    std::vector<double> out;
    for (const auto& [index, name] : fields) {
        auto v = required_number(e, index, name);
        if (!v) return make_err(std::move(v).error());
        out.push_back(v.value());
    }
    return out;
}

// A parameterised profile's own Position (an IfcAxis2Placement2D at attribute 2) moves and
// turns its points within the profile plane.
void apply_profile_position(const DecodedEntity& profile, const EntityResolver& resolver, Profile2D& shape) {
    auto pos_id = profile.ref_at(2);
    if (!pos_id) return;
    SharedEntity pos = resolver.peek(*pos_id);
    if (!pos || pos->ifc_type() != TypeCode::IfcAxis2Placement2D) return;
    Vec3 origin;
    if (auto loc = pos->ref_at(0))
        if (SharedEntity p = resolver.peek(*loc); p && list_at(*p, 0)) origin = coordinates(*p->attribute(0));
    double rx = 1.0, ry = 0.0;
    if (auto dir = pos->ref_at(1))
        if (SharedEntity d = resolver.peek(*dir); d && list_at(*d, 0)) {
            Vec3 v = coordinates(*d->attribute(0));
            double len = std::hypot(v.x, v.y);
            if (len > 0.0 && std::isfinite(len)) rx = v.x / len, ry = v.y / len;
        }
    if (origin.x == 0.0 && origin.y == 0.0 && rx == 1.0 && ry == 0.0) return;
    auto move = [&](std::vector<Point2>& loop) {
        for (Point2& p : loop) p = {origin.x + p.x * rx - p.y * ry, origin.y + p.x * ry + p.y * rx};
    };
    move(shape.outer);
    for (auto& hole : shape.holes) move(hole);
}

std::vector<Point2> circle_points(double radius) { return Profile2D::circle(radius).outer; }

}  // namespace

Result<std::vector<Point2>> extract_polyline_points(EntityId curve_id, const EntityResolver& resolver) {
    SharedEntity curve = resolver.peek(curve_id);
    if (!curve) return make_err(Error::not_found(curve_id));
    std::vector<Point2> points;
    if (curve->ifc_type() == TypeCode::IfcPolyline) {
        const auto* items = list_at(*curve, 0);
        if (!items) return make_err(Error::missing("Missing Points", 0));
        for (const auto& item : *items)
            if (auto p = point_of(item, resolver)) points.push_back({p->x, p->y});
        if (points.size() > 1 && std::fabs(points.back().x - points.front().x) < 1e-10 &&
            std::fabs(points.back().y - points.front().y) < 1e-10)
            points.pop_back();
        return points;
    }
    if (curve->ifc_type() == TypeCode::IfcIndexedPolyCurve) {
        auto list_id = curve->ref_at(0);
        if (!list_id) return make_err(Error::missing("Missing Points", 0));
        SharedEntity list = resolver.peek(*list_id);
        if (!list) return make_err(Error::not_found(*list_id));
        const auto* coords = list_at(*list, 0);
        if (!coords) return make_err(Error::missing("Missing CoordList", 0));
        for (const auto& c : *coords)
            if (c.as_list()) {
                Vec3 v = coordinates(c);
                points.push_back({v.x, v.y});
            }
        return points;
    }
    return make_err(Error::unsupported("Curve type " + curve->ifc_type().debug_name()));
}

Result<Profile2D> read_profile(const DecodedEntity& profile, const EntityResolver& resolver) {
    Profile2D shape;
    switch (profile.ifc_type().code()) {
        case TypeCode::IfcRectangleProfileDef: {
            auto d = dimensions(profile, {{3, "XDim"}, {4, "YDim"}});
            if (!d) return make_err(std::move(d).error());
            double hx = d.value()[0] / 2, hy = d.value()[1] / 2;
            shape.outer = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
            break;
        }
        case TypeCode::IfcCircleProfileDef: {
            auto d = dimensions(profile, {{3, "Radius"}});
            if (!d) return make_err(std::move(d).error());
            shape.outer = circle_points(d.value()[0]);
            break;
        }
        case TypeCode::IfcCircleHollowProfileDef: {
            auto d = dimensions(profile, {{3, "Radius"}, {4, "WallThickness"}});
            if (!d) return make_err(std::move(d).error());
            double r = d.value()[0] - d.value()[1];
            if (!(r > 0)) return make_err(Error::invalid_parameter("Invalid hollow circle: inner radius <= 0"));
            shape.outer = circle_points(d.value()[0]);
            std::vector<Point2> hole = circle_points(r);
            std::reverse(hole.begin(), hole.end());
            shape.holes.push_back(std::move(hole));
            break;
        }
        case TypeCode::IfcIShapeProfileDef: {
            auto d = dimensions(profile, {{3, "OverallWidth"}, {4, "OverallDepth"}, {5, "WebThickness"}, {6, "FlangeThickness"}});
            if (!d) return make_err(std::move(d).error());
            double hw = d.value()[0] / 2, hd = d.value()[1] / 2, htw = d.value()[2] / 2, tf = d.value()[3];
            shape.outer = {{-hw, -hd}, {hw, -hd}, {hw, -hd + tf}, {htw, -hd + tf}, {htw, hd - tf}, {hw, hd - tf},
                           {hw, hd},   {-hw, hd}, {-hw, hd - tf}, {-htw, hd - tf}, {-htw, -hd + tf}, {-hw, -hd + tf}};
            break;
        }
        case TypeCode::IfcLShapeProfileDef: {
            auto d = dimensions(profile, {{3, "Depth"}, {4, "Width"}, {5, "Thickness"}});
            if (!d) return make_err(std::move(d).error());
            double depth = d.value()[0], w = d.value()[1], t = d.value()[2];
            shape.outer = {{0, 0}, {w, 0}, {w, t}, {t, t}, {t, depth}, {0, depth}};
            break;
        }
        case TypeCode::IfcTShapeProfileDef: {
            auto d = dimensions(profile, {{3, "Depth"}, {4, "FlangeWidth"}, {5, "WebThickness"}, {6, "FlangeThickness"}});
            if (!d) return make_err(std::move(d).error());
            double depth = d.value()[0], hf = d.value()[1] / 2, htw = d.value()[2] / 2, tf = d.value()[3];
            shape.outer = {{-hf, 0}, {hf, 0}, {hf, tf}, {htw, tf}, {htw, depth}, {-htw, depth}, {-htw, tf}, {-hf, tf}};
            break;
        }
        case TypeCode::IfcArbitraryClosedProfileDef:
        case TypeCode::IfcArbitraryProfileDefWithVoids: {
            bool with_voids = profile.ifc_type() == TypeCode::IfcArbitraryProfileDefWithVoids;
            auto curve = profile.ref_at(2);
            if (!curve) return make_err(Error::missing("Missing OuterCurve", 2));
            auto outer = extract_polyline_points(*curve, resolver);
            if (!outer) return make_err(std::move(outer).error());
            if (outer.value().size() < 3)
                return make_err(Error::invalid_profile(with_voids ? "Outer profile must have at least 3 points"
                                                                  : "Profile must have at least 3 points"));
            shape.outer = std::move(outer).value();
            if (with_voids)
                if (const auto* inner = list_at(profile, 3))
                    for (const auto& item : *inner)
                        if (auto id = item.as_entity_ref()) {
                            auto hole = extract_polyline_points(*id, resolver);
                            if (hole && hole.value().size() >= 3) shape.holes.push_back(std::move(hole).value());
                        }
            return shape;  // arbitrary profiles have no Position
        }
        default:
            return make_err(Error::unsupported("Profile type " + profile.ifc_type().debug_name()));
    }
    apply_profile_position(profile, resolver, shape);
    return shape;
}

std::optional<Vec3> extract_direction(EntityId id, const EntityResolver& resolver) {
    SharedEntity d = resolver.peek(id);
    if (!d || !list_at(*d, 0)) return std::nullopt;
    return read_triple(*d->attribute(0), {0, 0, 1});
}

std::optional<Matrix4> extract_position_transform(EntityId id, const EntityResolver& resolver) {
    SharedEntity e = resolver.peek(id);
    if (!e || e->ifc_type() != TypeCode::IfcAxis2Placement3D) return std::nullopt;
    auto loc_id = e->ref_at(0);
    if (!loc_id) return std::nullopt;
    SharedEntity loc = resolver.peek(*loc_id);
    if (!loc || !list_at(*loc, 0)) return std::nullopt;
    Vec3 origin = read_triple(*loc->attribute(0), {0, 0, 0});
    Vec3 axis{0, 0, 1}, ref{1, 0, 0};
    if (auto a = e->ref_at(1))
        if (auto v = extract_direction(*a, resolver)) axis = *v;
    if (auto r = e->ref_at(2))
        if (auto v = extract_direction(*r, resolver)) ref = *v;
    return placement_frame(axis, ref, origin);
}

Result<Mesh> ExtrudedAreaSolidProcessor::process(const DecodedEntity& entity, const EntityResolver& resolver, double) const {
    auto area = required_ref(entity, 0, "Missing SweptArea", resolver);
    if (!area) return make_err(std::move(area).error());
    auto profile = read_profile(*area.value(), resolver);
    if (!profile) return make_err(std::move(profile).error());

    auto dir_id = entity.attribute_count() >= 3 ? entity.ref_at(2) : std::nullopt;
    if (!dir_id) return make_err(Error::missing("Missing ExtrudedDirection", 2));
    SharedEntity dir = resolver.peek(*dir_id);
    if (!dir) return make_err(Error::not_found(*dir_id));
    if (!list_at(*dir, 0)) return make_err(Error::missing("Missing direction ratios", 0));
    Vec3 d = read_triple(*dir->attribute(0), {0, 0, 1});

    auto depth = required_number(entity, 3, "Depth");
    if (!depth) return make_err(std::move(depth).error());

    double len = d.length();
    d = (len > 0.0 && std::isfinite(len)) ? d * (1.0 / len) : Vec3{0, 0, 1};
    Result<Mesh> mesh = make_err(Error::invalid_parameter("Depth must be positive"));
    if (std::fabs(d.x) < 0.001 && std::fabs(d.y) < 0.001) {
        // Vertical within tolerance: a right prism, below the profile when pointing down.
        if (d.z >= 0) mesh = extrude_profile(profile.value(), std::nullopt, depth.value());
        else mesh = extrude_profile(profile.value(), Matrix4::translation({0, 0, -depth.value()}), depth.value());
    } else if (std::fabs(d.z) > 1e-9) {
        // IFC sweeps the profile, which stays in its plane, along the direction: an oblique prism.
        if (d.z > 0) mesh = extrude_profile(profile.value(), std::nullopt, depth.value(), d);
        else mesh = extrude_profile(profile.value(), Matrix4::translation(d * depth.value()), depth.value(), d * -1.0);
    } else {
        // A direction within the profile plane sweeps no volume; the prism is turned onto it.
        Vec3 axis{-d.y, d.x, 0};
        double angle = std::acos(std::clamp(d.z, -1.0, 1.0));
        Vec3 k = axis * (1.0 / axis.length());
        double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
        Matrix4 rot = Matrix4::from_axes({t * k.x * k.x + c, t * k.x * k.y + s * k.z, t * k.x * k.z - s * k.y},
                                         {t * k.x * k.y - s * k.z, t * k.y * k.y + c, t * k.y * k.z + s * k.x},
                                         {t * k.x * k.z + s * k.y, t * k.y * k.z - s * k.x, t * k.z * k.z + c}, {0, 0, 0});
        mesh = extrude_profile(profile.value(), rot, depth.value());
    }
    if (!mesh) return mesh;
    if (auto pos = entity.ref_at(1))
        if (auto m = extract_position_transform(*pos, resolver)) apply_transform(mesh.value(), *m);
    return mesh;
}

}  // namespace ostrel_geometry
