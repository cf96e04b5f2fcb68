/*
 * Turns one product into a mesh in metres, with the origin its float coordinates are relative to
 * and the triangle range of each item. The product's representations are built and flattened into
 * placed parts, the openings are turned into cutters, and each part is moved into the world frame,
 * cut, and joined to the element's mesh. All of this runs in doubles; the origin is subtracted
 * just before the narrowing to float. The automatic origin is worked out once per object and kept.
 * Finding it may mesh a product, whose result is held until that product is processed, so the
 * origin must be asked for before the product is meshed.
 */
#include "ostrel/geometry/element.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "booleans/openings.hpp"
#include "ostrel/geometry/transform.hpp"
#include "ostrel/geometry/type_match.hpp"
#include "source_meshes.hpp"

namespace ostrel_geometry {

using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;
using ostrel_model::SharedEntity;

namespace {

// Which representations make the body, by their identifier. Those of the first tier (or of none)
// are merged; a "Body-FallBack" is meshed only when they yield nothing, and a "Box" (an
// IfcBoundingBox) only when the product has no body at all: a body that fails is reported, not
// hidden behind its box. Axes, footprints and the like are never meshed.
enum class BodyTier { Body = 0, FallBack = 1, Box = 2, None = 3 };

// A representation without an identifier, or with one that is not a string, counts as a body; a
// string that matches none of the names is left out.
BodyTier body_tier(const DecodedEntity& rep) {
    if (rep.attribute_count() < 2) return BodyTier::Body;
    auto id = rep.attribute(1)->as_string();
    if (!id) return BodyTier::Body;
    if (*id == "Body" || *id == "Reference" || *id == "Facetation" || *id == "MappedRepresentation") return BodyTier::Body;
    if (*id == "Body-FallBack") return BodyTier::FallBack;
    if (*id == "Box") return BodyTier::Box;
    return BodyTier::None;
}

// Products probed for the automatic origin when the site does not decide it.
constexpr std::size_t kOriginProbes = 16;
// Without a spatial structure, records scanned (in id order) for products to probe.
constexpr std::size_t kOriginScan = 200000;

// The first entities, in id order, that have a Representation.
std::vector<EntityId> first_products(const ostrel_model::EntityResolver& resolver) {
    // Sorted, so that the products probed, and with them the origin, do not depend on the order in
    // which the resolver lists its ids.
    std::vector<EntityId> ids = resolver.all_ids();
    std::sort(ids.begin(), ids.end());
    std::vector<EntityId> out;
    for (std::size_t i = 0; i < ids.size() && i < kOriginScan && out.size() < kOriginProbes; ++i)
        if (SharedEntity e = resolver.peek(ids[i]); e && e->attribute_count() >= 7 && e->ref_at(6)) out.push_back(ids[i]);
    return out;
}

// One axis at the limit is enough. A NaN compares false and so is not far, which is why
// automatic_origin tests the site's location for being finite first.
bool far(const Vec3& p) {
    return std::fabs(p.x) >= kFarCoordinate || std::fabs(p.y) >= kFarCoordinate || std::fabs(p.z) >= kFarCoordinate;
}

std::array<double, 3> rounded(const Vec3& p) { return {std::round(p.x), std::round(p.y), std::round(p.z)}; }

// The middle of the bounding box and whether the box reaches far from `origin`.
std::pair<Vec3, bool> extent(const std::vector<Vec3>& positions, const Vec3& origin) {
    // Needs at least one position. The callers pass meshes from world_mesh, which gives no result
    // for an empty one.
    Vec3 lo = positions.front(), hi = lo;
    for (const Vec3& p : positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // The two corners are enough: far() looks at each axis by itself, and the extremes of each
    // axis are in lo and hi.
    return {(lo + hi) * 0.5, far(lo - origin) || far(hi - origin)};
}

// Appends an item's mesh moved by m; false (nothing appended) when the result is not finite or
// out of range.
bool append_transformed(LocalMesh& out, const LocalMesh& item, const Matrix4& m) {
    // The old position count serves twice: as the offset for the item's indices and as the size to
    // return to on failure.
    const std::size_t positions = out.positions.size();
    const auto base = static_cast<uint32_t>(positions);
    Matrix4 inverse;
    // Normals go through the inverse transpose to stay perpendicular under uneven scaling. With x
    // doubled, the normal (1, 1, 0) has to become (0.5, 1, 0) before it is normalised; the plain
    // matrix would give (2, 1, 0).
    const Matrix4 normal_matrix = m.inverse(inverse) ? inverse.transposed() : m.transposed();
    bool ok = true;
    for (const Vec3& p : item.positions) {
        const Vec3 q = m.transform_point(p);
        // The limit itself is already out of range. One bad vertex rejects the whole item, after
        // the loop.
        ok &= q.finite() && std::fabs(q.x) < kMaxCoordinate && std::fabs(q.y) < kMaxCoordinate && std::fabs(q.z) < kMaxCoordinate;
        out.positions.push_back(q);
    }
    for (const Vec3& n : item.normals) {
        const Vec3 t = normal_matrix.transform_direction(n);
        const double len = t.length();
        // A normal that collapses or overflows is replaced, not dropped, because normals are
        // matched to positions by index.
        out.normals.push_back(len > 0 && std::isfinite(len) ? t * (1.0 / len) : Vec3{0, 0, 1});
    }
    if (!ok) {
        // Normals are cut back to the position count too, which relies on out holding one normal
        // per position before the call. Indices need no undoing, as they are added only after this
        // check.
        out.positions.resize(positions);
        out.normals.resize(positions);
        return false;
    }
    // A mirroring transform turns triangles inside out. Swapping two corners, (0, 1, 2) to (0, 2,
    // 1), restores the winding so that it agrees with the normals.
    const bool mirrored = m.determinant3() < 0;
    for (std::size_t t = 0; t + 2 < item.indices.size(); t += 3) {
        const uint32_t a = item.indices[t], b = item.indices[t + 1], c = item.indices[t + 2];
        if (mirrored) out.add_triangle(base + a, base + c, base + b);
        else out.add_triangle(base + a, base + b, base + c);
    }
    return true;
}

}  // namespace

struct ElementGeometry::WorldMesh {
    LocalMesh mesh;  // metres, world frame
    std::vector<ItemRange> items;
};

// The mesh made while looking for the automatic origin, kept with the settings and reports it was
// made with so that take_probe can tell whether it still fits and hand both over.
struct ElementGeometry::Probe {
    EntityId product;
    GeometrySettings settings;  // openings off
    WorldMesh world;
    std::vector<Diagnostic> notes;
};

// One mesh at one place. Mesh and transform stay apart because a mapped representation can put the
// same mesh at several places; hence the mesh is shared and const.
struct ElementGeometry::PlacedPart {
    std::shared_ptr<const LocalMesh> mesh;  // item frame, file units
    Matrix4 transform;                      // to world metres
    EntityId representation, item, mapped_item;
};

ElementGeometry::ElementGeometry(const ostrel_model::IfcModel& model, double angle_scale)
    : model_(model),
      router_(GeometryRouter::with_default_processors_and_unit_scale(model.unit_scale(), angle_scale)),
      openings_(std::make_unique<booleans::Openings>(model.resolver())) {}

// Moving and destroying are defined here because the unique_ptr to Probe needs the complete type,
// which only exists from this point on.
ElementGeometry::ElementGeometry(ElementGeometry&&) noexcept = default;
ElementGeometry::~ElementGeometry() = default;

// No value means there is no usable shape or the triangle limit was passed; an empty list means
// the representations were read but yielded no parts. The sink's product is set first, so whatever
// is reported below counts against this product.
std::optional<std::vector<ElementGeometry::PlacedPart>> ElementGeometry::placed_parts(const DecodedEntity& product,
                                                                                     const GeometrySettings& settings,
                                                                                     DiagnosticSink& sink) const {
    const auto& resolver = model_.resolver();
    sink.set_product(product.id());
    if (product.attribute_count() < 7) return std::nullopt;
    auto shape_id = product.ref_at(6);
    if (!shape_id) return std::nullopt;
    SharedEntity shape = resolver.peek(*shape_id);
    if (!shape || shape->attribute_count() < 3) return std::nullopt;
    const auto* reps = shape->attribute(2)->as_list();
    if (!reps) return std::nullopt;

    // Indexed by the tier's value; BodyTier::None is filtered out below, so three lists are
    // enough.
    std::vector<std::pair<EntityId, SharedEntity>> by_tier[3];
    for (const auto& value : *reps) {
        auto rep_id = value.as_entity_ref();
        SharedEntity rep = rep_id ? resolver.peek(*rep_id) : nullptr;
        const BodyTier tier = rep ? body_tier(*rep) : BodyTier::None;
        if (tier != BodyTier::None) by_tier[static_cast<int>(tier)].emplace_back(*rep_id, std::move(rep));
    }
    const bool has_body = !by_tier[0].empty() || !by_tier[1].empty();
    std::vector<std::pair<EntityId, RepresentationGeometry>> built;
    uint64_t triangles = 0;
    // With a body the loop runs over tiers 0 and 1, without one over tier 2 alone. If "Body" gives
    // 0 triangles the fallback is built next; if it gives 12 the loop ends there. All
    // representations of a tier are built before the count is tested.
    for (int tier = has_body ? 0 : 2; tier < (has_body ? 2 : 3) && triangles == 0; ++tier) {
        for (const auto& [rep_id, rep] : by_tier[tier]) {
            RepresentationGeometry geometry = router_.build(*rep, resolver, settings, sink);
            // Saturating, so that huge counts cannot wrap round to a small sum that passes the
            // budget.
            triangles = saturating_add(triangles, geometry.triangles);
            built.emplace_back(rep_id, std::move(geometry));
        }
        if (triangles > 0 && tier == static_cast<int>(BodyTier::Box))
            sink.add(product.id(), type_display_name(product.ifc_type()), reason::kBoxOnly);
    }
    // 32-bit indices bound the vertex count whatever the budget says.
    if (triangles > settings.triangle_budget || triangles > std::numeric_limits<uint32_t>::max() / 4) {
        // A quarter of 4294967295 is 1073741823 triangles; even with three vertices of its own for
        // each, that makes 3221225469, which an index can still hold. Past either limit the
        // product gets no mesh at all, not a partial one.
        sink.add(product.id(), type_display_name(product.ifc_type()), reason::kBudget);
        return std::nullopt;
    }

    // A placement that is absent or cannot be resolved leaves the identity, so the product is
    // still meshed, in the file's own frame.
    Matrix4 placement = Matrix4::identity();
    if (auto placement_id = product.ref_at(5))
        if (auto m = resolve_placement(*placement_id, resolver)) placement = *m;
    Matrix4 to_metres = Matrix4::identity();
    // The scale is applied after the placement, so it also scales the offset: with a unit scale of
    // 0.001, a placement at x = 5000 ends at 5 m.
    for (int axis = 0; axis < 3; ++axis) to_metres.at(axis, axis) = router_.unit_scale();

    std::vector<PlacedPart> out;
    // One open representation in the walk: next is the part to visit when the walk comes back to
    // it. The geometry pointers lead into built, which must not change during the walk.
    struct Level {
        const RepresentationGeometry* geometry;
        Matrix4 transform;
        EntityId mapped_item;
        std::size_t next = 0;
    };
    for (const auto& [rep_id, geometry] : built) {
        // Mapped representations nest to any depth: an explicit stack, not recursion.
        std::vector<Level> stack{{&geometry, to_metres * placement, EntityId(), 0}};
        while (!stack.empty()) {
            Level& level = stack.back();
            if (level.next >= level.geometry->parts.size()) {
                stack.pop_back();
                continue;
            }
            // Advance next and read everything needed from level before the push below: growing
            // the stack can move its elements and leave level dangling. part stays valid, since it
            // lives in the geometry and not in the stack.
            const RepresentationGeometry::Part& part = level.geometry->parts[level.next++];
            const Matrix4 transform = level.transform * part.transform;
            // Only the outermost mapped item is recorded. If item 10 maps a representation whose
            // item 20 maps one holding item 30, the mesh is listed as item 30 with mapped item 10.
            // Parts that are not mapped keep the default id.
            const EntityId mapped_item = stack.size() == 1 && part.mapped ? part.item : level.mapped_item;
            if (part.mapped) stack.push_back({part.mapped.get(), transform, mapped_item, 0});
            else out.push_back({part.mesh, transform, rep_id, part.item, mapped_item});
        }
    }
    return out;
}

// Gives one cutter per usable opening part and sets shift. The solids come back moved by -shift
// while their bounds stay in world coordinates, so booleans::cut must be given the same shift. An
// opening or part that fails is skipped and the others still cut.
std::vector<booleans::Cutter> ElementGeometry::opening_cutters(const DecodedEntity& product, const GeometrySettings& settings,
                                                               DiagnosticSink& sink, Vec3& shift) const {
    const auto& resolver = model_.resolver();
    std::vector<booleans::Cutter> cutters;
    booleans::Bounds all;
    for (EntityId id : openings_->of(product.id())) {
        SharedEntity opening = resolver.peek(id);
        if (!opening) continue;
        // What the opening's own geometry reports counts against the element it cuts.
        DiagnosticSink own;
        // A sink of its own is needed because placed_parts sets the sink's product to the opening,
        // which would misfile the element's later reports.
        auto parts = placed_parts(*opening, settings, own);
        for (const Diagnostic& d : own.entries()) sink.add(d.item, d.item_type, d.reason);
        if (!parts) continue;
        for (const PlacedPart& part : *parts) {
            auto solid = openings_->solid_of(part.mesh);
            if (!solid) {
                SharedEntity item = resolver.peek(part.item);
                sink.add(part.item, item ? type_display_name(item->ifc_type()) : "",
                         solid.error() == booleans::SolidError::NotClosed ? reason::kOpeningNotClosed : reason::kOpeningFailed);
                continue;
            }
            booleans::Bounds bounds;
            for (const Vec3& p : part.mesh->positions) bounds.add(part.transform.transform_point(p));
            // Tested before it joins the common bounds: one non-finite box would spoil the shift
            // for every cutter.
            if (bounds.empty() || !bounds.lo.finite() || !bounds.hi.finite()) continue;
            all.add(bounds.lo);
            all.add(bounds.hi);
            cutters.push_back({solid.value().transformed(part.transform), bounds});
        }
    }
    // The engine works near the origin: around the openings, which lie on the element.
    shift = all.empty() ? Vec3{} : all.middle();
    // The shift is only known once all bounds are in, hence this second pass.
    for (booleans::Cutter& cutter : cutters) cutter.solid = cutter.solid.translated(shift * -1.0);
    return cutters;
}

// The product's mesh in world metres with a triangle range per item, or no value when nothing
// could be meshed.
std::optional<ElementGeometry::WorldMesh> ElementGeometry::world_mesh(const DecodedEntity& product,
                                                                      const GeometrySettings& settings,
                                                                      DiagnosticSink& sink) const {
    // IFCX elements carry ready-made meshes: nothing to place part by part, nothing to cut.
    if (const ostrel_model::GeometrySource* source = model_.geometry_source()) {
        // placed_parts does this on the other path, but is not called here.
        sink.set_product(product.id());
        WorldMesh world;
        if (!append_source_geometry(*source, product, router_.unit_scale(), settings, sink, world.mesh, world.items) ||
            world.mesh.empty())
            return std::nullopt;
        return world;
    }
    auto parts = placed_parts(product, settings, sink);
    if (!parts) return std::nullopt;
    const auto& resolver = model_.resolver();
    Vec3 shift;
    std::vector<booleans::Cutter> cutters;
    if (settings.openings && !openings_->of(product.id()).empty()) cutters = opening_cutters(product, settings, sink, shift);

    WorldMesh world;
    LocalMesh placed;
    for (const PlacedPart& part : *parts) {
        const auto first = static_cast<uint32_t>(world.mesh.triangle_count());
        // Items are placed straight into the element's mesh, or first on their own to be cut.
        LocalMesh& target = cutters.empty() ? world.mesh : placed;
        // Emptied for each part, or the items before it would be cut and appended again.
        if (!cutters.empty()) placed = LocalMesh{};
        // A failed item leaves the target as it was and gets no range; the remaining items go on.
        if (!append_transformed(target, *part.mesh, part.transform)) {
            SharedEntity item = resolver.peek(part.item);
            sink.add(part.item, item ? type_display_name(item->ifc_type()) : "", reason::kNonFinite);
            continue;
        }
        if (!cutters.empty()) {
            // An item that cannot be cut is reported, and what placed then holds still goes into
            // the element.
            auto done = booleans::cut(placed, cutters, shift);
            if (!done) {
                SharedEntity item = resolver.peek(part.item);
                sink.add(part.item, item ? type_display_name(item->ifc_type()) : "",
                         done.error() == booleans::SolidError::NotClosed ? reason::kItemNotClosed : reason::kOpeningFailed);
            }
            // The vertices are already in world metres; this joins the meshes and offsets the
            // indices.
            append_transformed(world.mesh, placed, Matrix4::identity());
        }
        // Ranges count triangles, not indices: after a first item of 12 triangles the second
        // starts at 12. An item cut away completely keeps a range of length zero.
        world.items.push_back({part.representation, part.item, part.mapped_item, first,
                               static_cast<uint32_t>(world.mesh.triangle_count()) - first});
    }
    if (world.mesh.empty()) return std::nullopt;
    return world;
}

std::optional<ElementMesh> ElementGeometry::process(const DecodedEntity& product, const GeometrySettings& settings,
                                                    DiagnosticSink& sink) const {
    // The origin first: placing it may mesh this very product, which is then not meshed again.
    std::array<double, 3> origin = this->origin(settings);
    auto world = take_probe(product, settings, sink);
    if (!world) world = world_mesh(product, settings, sink);
    if (!world) return std::nullopt;
    const LocalMesh& local = world->mesh;

    if (settings.origin_mode == OriginMode::Automatic) {
        // An element far from the model's origin keeps millimetres around its own.
        auto [middle, reaches_far] = extent(local.positions, {origin[0], origin[1], origin[2]});
        // This changes the origin of this one element, not the stored one. Elements of one model
        // can therefore have different origins, and world coordinates are only recovered by adding
        // mesh.origin.
        if (reaches_far) origin = rounded(middle);
    }

    ElementMesh out;
    Mesh& mesh = out.mesh;
    mesh.origin = origin;
    mesh.positions.reserve(local.positions.size() * 3);
    // Subtract in double, then narrow. At 500000 m neighbouring floats are 0.03125 m apart, so
    // narrowing first would lose the millimetres.
    for (const Vec3& p : local.positions)
        mesh.positions.insert(mesh.positions.end(), {static_cast<float>(p.x - origin[0]), static_cast<float>(p.y - origin[1]),
                                                     static_cast<float>(p.z - origin[2])});
    mesh.normals.reserve(local.normals.size() * 3);
    for (const Vec3& n : local.normals)
        mesh.normals.insert(mesh.normals.end(), {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)});
    mesh.indices = local.indices;
    out.items = std::move(world->items);
    return out;
}

// Hands over the mesh left by automatic_origin if it is what world_mesh would produce for this
// product and these settings; otherwise gives no value and the caller meshes the product.
std::optional<ElementGeometry::WorldMesh> ElementGeometry::take_probe(const DecodedEntity& product,
                                                                      const GeometrySettings& settings,
                                                                      DiagnosticSink& sink) const {
    // A probe for another product is left in place until that product's turn.
    if (!probe_ || probe_->product != product.id()) return std::nullopt;
    GeometrySettings uncut = settings;
    uncut.openings = false;
    // Cut openings would change the mesh: only a product without any takes the uncut one.
    const bool same = probe_->settings == uncut &&
                      (!settings.openings || model_.geometry_source() || openings_->of(product.id()).empty());
    // Taken out before the check on same, so the probe is used up even when it does not fit; a
    // second call for this product meshes it anew.
    std::unique_ptr<Probe> probe = std::move(probe_);
    if (!same) return std::nullopt;
    sink.set_product(product.id());
    // The probe reported into a sink of its own, so its notes are passed on here or they would be
    // lost.
    sink.replay(probe->notes);
    return std::move(probe->world);
}

// Only the automatic origin is stored. It is computed with the settings of the first call that
// needs it, and later calls get the same value whatever their settings, so elements share one
// origin unless process moves an element that reaches far from it.
std::array<double, 3> ElementGeometry::origin(const GeometrySettings& settings) const {
    switch (settings.origin_mode) {
        case OriginMode::None: return {0, 0, 0};
        case OriginMode::Fixed: return settings.fixed_origin;
        case OriginMode::Automatic: break;
    }
    if (!automatic_origin_) automatic_origin_ = automatic_origin(settings);
    return *automatic_origin_;
}

// The site's placement when it lies far out (models usually put their offset there), else the
// middle of the first product that has a mesh, when that is far out; else the origin itself.
// Rounded to whole metres.
std::array<double, 3> ElementGeometry::automatic_origin(const GeometrySettings& settings) const {
    const auto& resolver = model_.resolver();
    const double scale = router_.unit_scale();
    std::vector<EntityId> sites;
    for (const auto& site : resolver.entities_by_type(ostrel_model::TypeCode::IfcSite)) sites.push_back(site->id());
    std::sort(sites.begin(), sites.end());
    for (EntityId id : sites) {
        SharedEntity site = resolver.peek(id);
        auto placement_id = site ? site->ref_at(5) : std::nullopt;
        auto placement = placement_id ? resolve_placement(*placement_id, resolver) : std::nullopt;
        if (!placement) continue;
        // The placement is in file units and its fourth column is the offset, so the unit scale is
        // applied before the comparison in metres.
        const Vec3 location{placement->at(0, 3) * scale, placement->at(1, 3) * scale, placement->at(2, 3) * scale};
        if (location.finite() && far(location)) return rounded(location);
        // The site with the lowest id whose placement resolves is the only one asked. If it is
        // near or not finite, the products decide, not the next site.
        break;
    }
    std::vector<EntityId> products = model_.spatial().all_elements();
    if (products.empty()) products = first_products(resolver);
    std::sort(products.begin(), products.end());
    std::size_t probed = 0;
    for (EntityId id : products) {
        // Counts products tried, including those that cannot be read or have no mesh: counts 0 to
        // 15 pass and the seventeenth product ends the search.
        if (probed++ >= kOriginProbes) break;
        SharedEntity product = resolver.peek(id);
        if (!product) continue;
        // Kept apart from any caller's sink: what a probe reports belongs to the probed product
        // and is only passed on when that product is processed.
        DiagnosticSink notes;
        GeometrySettings uncut = settings;
        uncut.openings = false;
        auto world = world_mesh(*product, uncut, notes);
        if (!world) continue;
        // Must be read before the mesh is moved into the probe.
        const Vec3 middle = extent(world->mesh.positions, {}).first;
        probe_ = std::make_unique<Probe>(Probe{id, uncut, std::move(*world), notes.take()});
        // The first product with a mesh settles it, even when it is near and the answer is zero.
        return far(middle) ? rounded(middle) : std::array<double, 3>{0, 0, 0};
    }
    return {0, 0, 0};
}

}  // namespace ostrel_geometry
