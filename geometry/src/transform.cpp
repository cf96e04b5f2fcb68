/*
 * Resolves IFC placements, points and directions into matrices and vectors. An entity is looked up
 * by id, its coordinate lists are read with defaults for what is missing, and the axes are made
 * perpendicular before a matrix is built from them. resolve_placement multiplies such matrices
 * along a chain of local placements. An empty optional means that the entity, or a part it cannot
 * do without, was not usable; missing directions fall back to defaults instead.
 */
#include "ostrel/geometry/transform.hpp"

#include <unordered_set>
#include <vector>

namespace ostrel_geometry {

using ostrel_model::AttributeValue;
using ostrel_model::SharedEntity;
using ostrel_model::TypeCode;

Vec3 read_triple(const AttributeValue& list, Vec3 defaults) {
    const auto* items = list.as_list();
    if (!items) return defaults;
    double* out[3] = {&defaults.x, &defaults.y, &defaults.z};
    // Entries that are absent or not numbers keep their default: (5, 7) over (0, 0, 0) reads as
    // (5, 7, 0).
    for (std::size_t i = 0; i < 3 && i < items->size(); ++i)
        if (auto f = (*items)[i].as_float()) *out[i] = *f;
    return defaults;
}

namespace {

std::optional<Vec3> read_typed_triple(EntityId id, const EntityResolver& resolver, TypeCode type, Vec3 defaults) {
    SharedEntity e = resolver.peek(id);
    // The count is tested before attribute(0) is dereferenced, and the type must match: a point
    // where a direction is expected gives nothing.
    if (!e || e->ifc_type() != type || e->attribute_count() == 0 || !e->attribute(0)->as_list()) return std::nullopt;
    return read_triple(*e->attribute(0), defaults);
}

Vec3 normalised_or(const Vec3& v, const Vec3& fallback) {
    double len = v.length();
    if (!(len > 0.0) || !std::isfinite(len)) return fallback;
    return v * (1.0 / len);
}

// Default x direction for a given z: (1, 0, 0) unless z runs along x.
Vec3 default_x_for(const Vec3& z) { return std::fabs(z.x) > 0.9999 ? Vec3{0, 1, 0} : Vec3{1, 0, 0}; }

// IFC's projection of v off z (and off x when given), normalised; absent when degenerate.
std::optional<Vec3> project_off(Vec3 v, const Vec3& z, const Vec3* x = nullptr) {
    v = v - z * v.dot(z);
    if (x) v = v - *x * v.dot(*x);
    double len = v.length();
    // A v lying along z leaves next to nothing here, and dividing by that would turn rounding
    // noise into a direction.
    if (!(len > 1e-12) || !std::isfinite(len)) return std::nullopt;
    return v * (1.0 / len);
}

std::optional<Vec3> optional_direction(const ostrel_model::DecodedEntity& e, std::size_t index,
                                       const EntityResolver& resolver) {
    auto ref = e.ref_at(index);
    if (!ref) return std::nullopt;
    return resolve_direction(*ref, resolver);
}

std::optional<double> optional_number(const ostrel_model::DecodedEntity& e, std::size_t index) {
    const AttributeValue* a = e.attribute(index);
    return a ? a->as_float() : std::nullopt;
}

// IfcCartesianTransformationOperator3D(nonUniform): Axis1 0, Axis2 1, LocalOrigin 2, Scale 3,
// Axis3 4, Scale2 5, Scale3 6. Axes follow IFC's IfcBaseAxis: z from Axis3, x from Axis1
// projected off z, y from Axis2 projected off both.
std::optional<Matrix4> transformation_operator(const ostrel_model::DecodedEntity& e, const EntityResolver& resolver) {
    auto origin_ref = e.ref_at(2);
    if (!origin_ref) return std::nullopt;
    auto origin = resolve_cartesian_point(*origin_ref, resolver);
    if (!origin) return std::nullopt;
    Vec3 z = normalised_or(optional_direction(e, 4, resolver).value_or(Vec3{0, 0, 1}), {0, 0, 1});
    auto axis1 = optional_direction(e, 0, resolver);
    auto x = project_off(axis1.value_or(default_x_for(z)), z);
    if (!x) x = project_off(default_x_for(z), z);
    auto axis2 = optional_direction(e, 1, resolver);
    // Axis2 keeps its own side, so one opposite to z x x yields a mirroring matrix;
    // placement_frame, which takes y as the cross product, cannot mirror.
    auto y = project_off(axis2.value_or(Vec3{0, 1, 0}), z, &*x);
    if (!y) y = z.cross(*x);
    double scale = optional_number(e, 3).value_or(1.0);
    // Scale2 and Scale3 inherit Scale: with Scale 2, Scale2 3 and no Scale3 the factors are 2, 3,
    // 2.
    double scale2 = scale, scale3 = scale;
    if (e.ifc_type() == TypeCode::IfcCartesianTransformationOperator3DnonUniform) {
        scale2 = optional_number(e, 5).value_or(scale);
        scale3 = optional_number(e, 6).value_or(scale);
    }
    return Matrix4::from_axes(*x * scale, *y * scale2, z * scale3, *origin);
}

}  // namespace

std::optional<Vec3> resolve_cartesian_point(EntityId id, const EntityResolver& resolver) {
    return read_typed_triple(id, resolver, TypeCode::IfcCartesianPoint, {0, 0, 0});
}

std::optional<Vec3> resolve_direction(EntityId id, const EntityResolver& resolver) {
    return read_typed_triple(id, resolver, TypeCode::IfcDirection, {0, 0, 1});
}

// Builds a right-handed frame in which axis wins over ref: z follows the axis, x is ref with its
// part along z removed. For axis (0, 0, 2) and ref (1, 0, 1) the result is z = (0, 0, 1), x = (1,
// 0, 0) and y = (0, 1, 0).
Matrix4 placement_frame(Vec3 axis, Vec3 ref, const Vec3& origin) {
    Vec3 z = normalised_or(axis, {0, 0, 1});
    auto x = project_off(normalised_or(ref, default_x_for(z)), z);
    // The default is picked so as not to run along z, so this second projection yields a value and
    // x can be dereferenced below.
    if (!x) x = project_off(default_x_for(z), z);
    Vec3 y = z.cross(*x);
    return Matrix4::from_axes(*x, y, z, origin);
}

std::optional<Matrix4> resolve_axis_placement(EntityId id, const EntityResolver& resolver) {
    SharedEntity e = resolver.peek(id);
    if (!e || e->ifc_type() != TypeCode::IfcAxis2Placement3D) return std::nullopt;
    auto loc_ref = e->ref_at(0);
    if (!loc_ref) return std::nullopt;
    auto location = resolve_cartesian_point(*loc_ref, resolver);
    if (!location) return std::nullopt;
    Vec3 axis = optional_direction(*e, 1, resolver).value_or(Vec3{0, 0, 1});
    Vec3 ref = optional_direction(*e, 2, resolver).value_or(Vec3{1, 0, 0});
    return placement_frame(axis, ref, *location);
}

std::optional<Matrix4> resolve_axis2_placement(EntityId id, const EntityResolver& resolver) {
    SharedEntity e = resolver.peek(id);
    if (!e) return std::nullopt;
    if (e->ifc_type() == TypeCode::IfcAxis2Placement3D) return resolve_axis_placement(id, resolver);
    if (e->ifc_type() != TypeCode::IfcAxis2Placement2D) return std::nullopt;
    Vec3 origin;
    // Unlike in the 3D case, a missing location is not a failure, and the point and direction are
    // not checked for their type, just for a list as first attribute.
    if (auto loc = e->ref_at(0))
        if (SharedEntity p = resolver.peek(*loc); p && p->attribute_count() > 0 && p->attribute(0)->as_list())
            origin = read_triple(*p->attribute(0), {0, 0, 0});
    Vec3 ref{1, 0, 0};
    if (auto dir = e->ref_at(1))
        if (SharedEntity d = resolver.peek(*dir); d && d->attribute_count() > 0 && d->attribute(0)->as_list()) {
            Vec3 v = read_triple(*d->attribute(0), {1, 0, 0});
            // z is cleared so that x stays in the plane; a zero direction ends as (1, 0, 0)
            // through placement_frame's fallback.
            ref = {v.x, v.y, 0};
        }
    return placement_frame({0, 0, 1}, ref, origin);
}

std::optional<Matrix4> resolve_placement(EntityId id, const EntityResolver& resolver) {
    // Local placements are followed up their PlacementRelTo chain iteratively; a placement met
    // twice closes a cycle, and the chain is cut there.
    std::vector<Matrix4> locals;
    std::unordered_set<uint32_t> seen;
    std::optional<Matrix4> root;
    EntityId current = id;
    bool first = true;
    // insert() reports false for an id already seen. If A is relative to B and B to A, locals
    // holds A, B, root stays empty and the result is B * A.
    while (seen.insert(current.value).second) {
        SharedEntity e = resolver.peek(current);
        if (!e) {
            // A starting entity that cannot be found fails the call; a missing parent just ends
            // the chain, and what was gathered stands on the identity.
            if (first) return std::nullopt;
            break;
        }
        TypeCode type = e->ifc_type().code();
        if (type != TypeCode::IfcLocalPlacement) {
            std::optional<Matrix4> m;
            if (type == TypeCode::IfcAxis2Placement3D) m = resolve_axis_placement(current, resolver);
            else if (type == TypeCode::IfcCartesianTransformationOperator3D ||
                     type == TypeCode::IfcCartesianTransformationOperator3DnonUniform)
                m = transformation_operator(*e, resolver);
            // A start that is not a local placement is its own answer, empty or not; further up,
            // such an entity becomes the root of the chain.
            if (first) return m;
            root = m;  // no matrix: the identity
            break;
        }
        first = false;
        Matrix4 local;
        if (auto rel = e->ref_at(1))
            if (auto m = resolve_axis_placement(*rel, resolver)) local = *m;
        locals.push_back(local);
        auto parent = e->ref_at(0);
        if (!parent) break;
        current = *parent;
    }
    Matrix4 result = root.value_or(Matrix4::identity());
    // locals runs from the starting placement outwards, so it is multiplied back to front: for A
    // in B in C the product is root * C * B * A.
    for (auto it = locals.rbegin(); it != locals.rend(); ++it) result = result * *it;
    return result;
}

std::optional<Matrix4> extract_position_transform(EntityId id, const EntityResolver& resolver) {
    SharedEntity e = resolver.peek(id);
    if (!e || e->ifc_type() != TypeCode::IfcAxis2Placement3D) return std::nullopt;
    // Looser than resolve_axis_placement: point and directions may be entities of any type,
    // provided their first attribute is a list.
    auto read = [&](std::size_t index, Vec3 defaults) -> std::optional<Vec3> {
        auto ref = e->ref_at(index);
        if (!ref) return std::nullopt;
        SharedEntity p = resolver.peek(*ref);
        if (!p || p->attribute_count() == 0 || !p->attribute(0)->as_list()) return std::nullopt;
        return read_triple(*p->attribute(0), defaults);
    };
    auto origin = read(0, {0, 0, 0});
    if (!origin) return std::nullopt;
    return placement_frame(read(1, {0, 0, 1}).value_or(Vec3{0, 0, 1}), read(2, {1, 0, 0}).value_or(Vec3{1, 0, 0}), *origin);
}

}  // namespace ostrel_geometry
