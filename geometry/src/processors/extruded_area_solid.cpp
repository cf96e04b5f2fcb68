// IfcExtrudedAreaSolid: walls, slabs, columns, beams. The profile swept along ExtrudedDirection
// by Depth, placed by Position.

#include <algorithm>
#include <cmath>

#include "../attributes.hpp"
#include "ostrel/geometry/profiles.hpp"
#include "ostrel/geometry/transform.hpp"
#include "extrusion.hpp"
#include "processors.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using ostrel_model::SharedEntity;
using namespace detail;

namespace {

// The rotation by angle about a unit axis.
Matrix4 rotation(const Vec3& k, double angle) {
    // Rodrigues' formula written out as the images of the x, y and z axes, which needs k to be of
    // unit length. For k = z and a quarter turn, c = 0, s = 1 and t = 1, so the first triple is
    // (0, 1, 0): x turns onto y.
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    return Matrix4::from_axes({t * k.x * k.x + c, t * k.x * k.y + s * k.z, t * k.x * k.z - s * k.y},
                              {t * k.x * k.y - s * k.z, t * k.y * k.y + c, t * k.y * k.z + s * k.x},
                              {t * k.x * k.z + s * k.y, t * k.y * k.z - s * k.x, t * k.z * k.z + c}, {0, 0, 0});
}

// What an extrusion reads: its profile, its direction (unit) and depth, and its placement.
struct Extrusion {
    Profile2D profile;
    Vec3 direction;
    // As read from the entity: read_extrusion does not check that it is positive or finite.
    double depth = 0;
    std::optional<Matrix4> position;
};

// Both process and right_prism read through here, so the mesh and the prism start from the same
// unit direction and depth. The first attribute that cannot be read ends the reading with its own
// error.
Result<Extrusion> read_extrusion(const DecodedEntity& entity, const ItemContext& context) {
    const auto& resolver = context.resolver;
    auto area = required_ref(entity, 0, "Missing SweptArea", resolver);
    if (!area) return make_err(std::move(area).error());
    CurveReader curves = context.curves();
    auto profile = read_profile(*area.value(), curves);
    if (!profile) return make_err(std::move(profile).error());

    auto dir_id = entity.attribute_count() >= 3 ? entity.ref_at(2) : std::nullopt;
    if (!dir_id) return make_err(Error::missing("Missing ExtrudedDirection", 2));
    SharedEntity dir = resolver.peek(*dir_id);
    if (!dir) return make_err(Error::not_found(*dir_id));
    if (!list_at(*dir, 0)) return make_err(Error::missing("Missing direction ratios", 0));
    Vec3 d = read_triple(*dir->attribute(0), {0, 0, 1});

    auto depth = required_number(entity, 3, "Depth");
    if (!depth) return make_err(std::move(depth).error());

    const double len = d.length();
    // A zero or non-finite direction becomes +z instead of an error, so the callers can count on a
    // unit vector. Ratios (0, 0, 5) give (0, 0, 1).
    d = (len > 0.0 && std::isfinite(len)) ? d * (1.0 / len) : Vec3{0, 0, 1};
    std::optional<Matrix4> position;
    if (auto pos = entity.ref_at(1)) position = extract_position_transform(*pos, resolver);
    return Extrusion{std::move(profile).value(), d, depth.value(), position};
}

// Vertical within tolerance: a right prism.
bool vertical(const Vec3& d) { return std::fabs(d.x) < 0.001 && std::fabs(d.y) < 0.001; }

class ExtrudedAreaSolid final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcExtrudedAreaSolid"}; }

    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        auto extrusion = read_extrusion(entity, context);
        if (!extrusion) return make_err(std::move(extrusion).error());
        const auto& [profile, d, depth, position] = extrusion.value();
        Result<LocalMesh> mesh = make_err(Error::invalid_parameter("Depth must be positive"));
        // A tilt within the tolerance is dropped. Downward sweeps are built from the far end back
        // to the profile plane, here and in the oblique case: a depth of 3 pointing down spans z
        // from -3 to 0.
        if (vertical(d)) {
            // Below the profile when pointing down.
            if (d.z >= 0) mesh = extrude_profile(profile, std::nullopt, depth);
            else mesh = extrude_profile(profile, Matrix4::translation({0, 0, -depth}), depth);
        } else if (std::fabs(d.z) > 1e-9) {
            // IFC sweeps the profile, which stays in its plane, along the direction: an oblique prism.
            if (d.z > 0) mesh = extrude_profile(profile, std::nullopt, depth, d);
            else mesh = extrude_profile(profile, Matrix4::translation(d * depth), depth, d * -1.0);
        } else {
            // A direction within the profile plane sweeps no volume; the prism is turned onto it.
            const Vec3 axis{-d.y, d.x, 0};
            // The axis is z x d, so the rotation carries the prism's z axis onto d: d = (1, 0, 0)
            // gives the axis (0, 1, 0) and a quarter turn. The clamp keeps rounding from pushing
            // d.z outside the domain of acos.
            mesh = extrude_profile(profile, rotation(axis * (1.0 / axis.length()), std::acos(std::clamp(d.z, -1.0, 1.0))),
                                   depth);
        }
        if (!mesh) return mesh;
        // Position comes last, because the profile and the direction are both given in its frame.
        if (position) mesh.value().transform(*position);
        return mesh;
    }
};

}  // namespace

// A read error is not passed on: it gives nullopt, just as an unsuitable extrusion does. Unlike
// process, this keeps the placement beside the shape instead of applying it.
std::optional<booleans::Prism> right_prism(const DecodedEntity& entity, const ItemContext& context) {
    auto extrusion = read_extrusion(entity, context);
    if (!extrusion) return std::nullopt;
    // Bound without const so that the profile can be moved into the prism instead of copied.
    auto& [profile, d, depth, position] = extrusion.value();
    // Written as !(depth > 0) so that NaN is refused along with zero and negative depths.
    if (!vertical(d) || !(depth > 0) || !std::isfinite(depth)) return std::nullopt;
    // The same span along z as the mesh from process: depth 3 gives 0 to 3 pointing up and -3 to 0
    // pointing down.
    const double bottom = d.z >= 0 ? 0 : -depth;
    return booleans::Prism{std::move(profile), position.value_or(Matrix4::identity()), bottom, bottom + depth};
}

std::shared_ptr<const GeometryProcessor> make_extruded_area_solid() { return std::make_shared<ExtrudedAreaSolid>(); }

}  // namespace ostrel_geometry::processors
