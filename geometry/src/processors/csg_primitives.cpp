// The CSG primitives, each in the frame of its Position: IfcBlock (a box from the origin along
// x, y, z), IfcRectangularPyramid (the same base, its apex above the base's middle),
// IfcRightCircularCylinder (base centred on the origin, axis z), IfcRightCircularCone (apex on
// the axis at Height) and IfcSphere (centred on the origin). An IfcCsgSolid whose tree root is one
// of them is that primitive; boolean roots are the boolean processor's. IfcBoundingBox, a block
// at its Corner, is here too: products whose only shape is a "Box" are meshed as that box.

#include <array>
#include <cmath>

#include "../attributes.hpp"
#include "ostrel/geometry/transform.hpp"
#include "ostrel/geometry/type_match.hpp"
#include "processors.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using ostrel_model::SharedEntity;
using namespace detail;

namespace {

// A dimension that must be positive and finite.
Result<double> positive(const DecodedEntity& e, std::size_t index, const char* name) {
    auto value = required_number(e, index, name);
    if (!value) return value;
    if (!(value.value() > 0) || !std::isfinite(value.value()))
        return make_err(Error::invalid_parameter(std::string(name) + " must be positive"));
    return value;
}

// A flat polygon given counter-clockwise seen from outside, with its own normal.
void add_flat(LocalMesh& mesh, std::initializer_list<Vec3> corners) {
    const std::vector<Vec3> p(corners);
    Vec3 normal = (p[1] - p[0]).cross(p[2] - p[0]);
    normal = normal * (1.0 / normal.length());
    const uint32_t base = mesh.add_vertex(p[0], normal);
    for (std::size_t i = 1; i < p.size(); ++i) mesh.add_vertex(p[i], normal);
    for (uint32_t i = 1; i + 1 < p.size(); ++i) mesh.add_triangle(base, base + i, base + i + 1);
}

LocalMesh block(double x, double y, double z) {
    LocalMesh mesh;
    const Vec3 o{0, 0, 0}, X{x, 0, 0}, Y{0, y, 0}, XY{x, y, 0}, Z{0, 0, z}, XZ{x, 0, z}, YZ{0, y, z}, XYZ{x, y, z};
    add_flat(mesh, {o, Y, XY, X});      // bottom
    add_flat(mesh, {Z, XZ, XYZ, YZ});   // top
    add_flat(mesh, {o, X, XZ, Z});      // front (y = 0)
    add_flat(mesh, {Y, YZ, XYZ, XY});   // back
    add_flat(mesh, {o, Z, YZ, Y});      // left (x = 0)
    add_flat(mesh, {X, XY, XYZ, XZ});   // right
    return mesh;
}

LocalMesh pyramid(double x, double y, double height) {
    LocalMesh mesh;
    const Vec3 o{0, 0, 0}, X{x, 0, 0}, Y{0, y, 0}, XY{x, y, 0}, apex{x / 2, y / 2, height};
    add_flat(mesh, {o, Y, XY, X});
    add_flat(mesh, {o, X, apex});
    add_flat(mesh, {X, XY, apex});
    add_flat(mesh, {XY, Y, apex});
    add_flat(mesh, {Y, o, apex});
    return mesh;
}

// A disc at height z facing up or down, as a fan of the circle's n points.
void add_disc(LocalMesh& mesh, double radius, double z, int n, bool up) {
    const Vec3 normal{0, 0, up ? 1.0 : -1.0};
    const uint32_t centre = mesh.add_vertex({0, 0, z}, normal);
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        mesh.add_vertex({radius * std::cos(a), radius * std::sin(a), z}, normal);
    }
    for (int i = 0; i < n; ++i) {
        const uint32_t a = centre + 1 + static_cast<uint32_t>(i), b = centre + 1 + static_cast<uint32_t>((i + 1) % n);
        if (up) mesh.add_triangle(centre, a, b);
        else mesh.add_triangle(centre, b, a);
    }
}

// The side of a cylinder (top_radius == radius) or cone (top_radius == 0) from z = 0 to height:
// smooth normals, one top vertex per segment so that a cone's apex normals follow each side.
void add_side(LocalMesh& mesh, double radius, double top_radius, double height, int n) {
    const auto base = static_cast<uint32_t>(mesh.vertex_count());
    const double slope = (radius - top_radius) / height;  // normal's z per unit of radial length
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * M_PI * (i % n) / n, mid = 2 * M_PI * (i + 0.5) / n;
        const double c = std::cos(a), s = std::sin(a);
        const double norm = std::sqrt(1 + slope * slope);
        mesh.add_vertex({radius * c, radius * s, 0}, Vec3{c, s, slope} * (1 / norm));
        // At an apex every side meets in one point; its normal is the side's middle one.
        const double tc = top_radius > 0 ? c : std::cos(mid), ts = top_radius > 0 ? s : std::sin(mid);
        mesh.add_vertex({top_radius * c, top_radius * s, height}, Vec3{tc, ts, slope} * (1 / norm));
    }
    for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i) {
        const uint32_t b0 = base + 2 * i, t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
        if (top_radius > 0) {
            mesh.add_triangle(b0, b1, t1);
            mesh.add_triangle(b0, t1, t0);
        } else {
            mesh.add_triangle(b0, b1, t0);  // t0 carries this side's apex normal
        }
    }
}

LocalMesh cylinder(double radius, double height, int n) {
    LocalMesh mesh;
    add_disc(mesh, radius, 0, n, false);
    add_disc(mesh, radius, height, n, true);
    add_side(mesh, radius, radius, height, n);
    return mesh;
}

LocalMesh cone(double radius, double height, int n) {
    LocalMesh mesh;
    add_disc(mesh, radius, 0, n, false);
    add_side(mesh, radius, 0, height, n);
    return mesh;
}

// Latitude rings between the poles, n segments round each; a pole is one point per segment.
LocalMesh sphere(double radius, int n) {
    LocalMesh mesh;
    const int rings = std::max(2, n / 2);
    for (int r = 0; r <= rings; ++r) {
        const double polar = M_PI * r / rings;  // from the south pole up
        for (int i = 0; i <= n; ++i) {
            const double a = 2 * M_PI * (i % n) / n;
            const Vec3 unit = (r == 0 || r == rings) ? Vec3{0, 0, r == 0 ? -1.0 : 1.0}
                                                     : Vec3{std::sin(polar) * std::cos(a), std::sin(polar) * std::sin(a), -std::cos(polar)};
            mesh.add_vertex(unit * radius, unit);
        }
    }
    const auto row = static_cast<uint32_t>(n + 1);
    for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r)
        for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i) {
            const uint32_t a = r * row + i, b = a + 1, c = a + row, d = c + 1;
            // The rows at the poles are one point: one triangle per segment there.
            if (r > 0) mesh.add_triangle(a, b, d);
            if (r + 1 < static_cast<uint32_t>(rings)) mesh.add_triangle(a, d, c);
        }
    return mesh;
}

// The primitive's mesh in its own frame, before its Position is applied.
Result<LocalMesh> primitive_shape(const DecodedEntity& e, const ItemContext& context) {
    const auto type = e.ifc_type();
    const Tessellation tessellation = context.tessellation();
    if (is_type(type, "IfcBoundingBox")) {
        auto x = positive(e, 1, "XDim");
        if (!x) return make_err(std::move(x).error());
        auto y = positive(e, 2, "YDim");
        if (!y) return make_err(std::move(y).error());
        auto z = positive(e, 3, "ZDim");
        if (!z) return make_err(std::move(z).error());
        return block(x.value(), y.value(), z.value());
    }
    if (is_type(type, "IfcBlock") || is_type(type, "IfcRectangularPyramid")) {
        auto x = positive(e, 1, "XLength");
        if (!x) return make_err(std::move(x).error());
        auto y = positive(e, 2, "YLength");
        if (!y) return make_err(std::move(y).error());
        const bool is_block = is_type(type, "IfcBlock");
        auto z = positive(e, 3, is_block ? "ZLength" : "Height");
        if (!z) return make_err(std::move(z).error());
        return is_block ? block(x.value(), y.value(), z.value()) : pyramid(x.value(), y.value(), z.value());
    }
    if (is_type(type, "IfcSphere")) {
        auto radius = positive(e, 1, "Radius");
        if (!radius) return make_err(std::move(radius).error());
        const int n = tessellation.circle_segments(radius.value());
        if (!context.within_budget(static_cast<uint64_t>(n) * static_cast<uint64_t>(n)))
            return make_err(Error::invalid_parameter(reason::kBudget));
        return sphere(radius.value(), n);
    }
    const bool is_cone = is_type(type, "IfcRightCircularCone");
    auto height = positive(e, 1, "Height");
    if (!height) return make_err(std::move(height).error());
    auto radius = positive(e, 2, is_cone ? "BottomRadius" : "Radius");
    if (!radius) return make_err(std::move(radius).error());
    const int n = tessellation.circle_segments(radius.value());
    if (!context.within_budget(4 * static_cast<uint64_t>(n))) return make_err(Error::invalid_parameter(reason::kBudget));
    return is_cone ? cone(radius.value(), height.value(), n) : cylinder(radius.value(), height.value(), n);
}

// A primitive placed by its Position (attribute 0; the identity when unset), a bounding box moved
// to its Corner.
Result<LocalMesh> placed_primitive(const DecodedEntity& e, const ItemContext& context) {
    auto mesh = primitive_shape(e, context);
    if (!mesh) return mesh;
    auto position = e.ref_at(0);
    if (!position) return mesh;
    if (is_type(e.ifc_type(), "IfcBoundingBox")) {
        if (auto corner = resolve_cartesian_point(*position, context.resolver)) mesh.value().transform(Matrix4::translation(*corner));
    } else if (auto m = extract_position_transform(*position, context.resolver)) {
        mesh.value().transform(*m);
    }
    return mesh;
}

constexpr std::array<std::string_view, 5> kPrimitives = {"IfcBlock", "IfcRectangularPyramid", "IfcRightCircularCylinder",
                                                         "IfcRightCircularCone", "IfcSphere"};

bool is_primitive(const ostrel_model::IfcType& type) {
    for (std::string_view name : kPrimitives)
        if (is_type(type, name)) return true;
    return false;
}

class CsgPrimitive final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {kPrimitives.begin(), kPrimitives.end()}; }
    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        return placed_primitive(entity, context);
    }
};

class BoundingBox final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcBoundingBox"}; }
    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        return placed_primitive(entity, context);
    }
};

class CsgSolid final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcCsgSolid"}; }
    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        auto root = required_ref(entity, 0, "Missing TreeRootExpression", context.resolver);
        if (!root) return make_err(std::move(root).error());
        const DecodedEntity& primitive = *root.value();
        if (!is_primitive(primitive.ifc_type()))
            return make_err(Error::invalid_parameter(std::string(reason::kUnsupportedItem) + ": " + type_display_name(primitive.ifc_type())));
        return placed_primitive(primitive, context);
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_csg_primitive() { return std::make_shared<CsgPrimitive>(); }
std::shared_ptr<const GeometryProcessor> make_bounding_box() { return std::make_shared<BoundingBox>(); }
std::shared_ptr<const GeometryProcessor> make_csg_solid() { return std::make_shared<CsgSolid>(); }

}  // namespace ostrel_geometry::processors
