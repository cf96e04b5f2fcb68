/*
 * Turns a representation's items into local meshes by handing each one to the processor registered
 * for its type, and assembles the results into a tree of parts. build walks the items, sends
 * ordinary ones through build_item, and gives a mapped item a shared pointer to its source's
 * geometry plus a transform. Finished mapped geometry stays in cache_ by representation id until a
 * build with different settings clears it. Processors reach other items through the ItemContext,
 * which calls back into build_item. Items that fail leave a diagnostic and the rest of the
 * representation is still built.
 */
#include "ostrel/geometry/router.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <unordered_set>

#include "ostrel/geometry/transform.hpp"
#include "ostrel/geometry/type_match.hpp"
#include "processors/processors.hpp"

namespace ostrel_geometry {

using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;
using ostrel_model::EntityResolver;
using ostrel_model::SharedEntity;

namespace {

// One entry per item and reason, in first-seen order.
void add_unique(std::vector<Diagnostic>& out, std::set<std::pair<uint32_t, std::string>>& seen,
                const std::vector<Diagnostic>& entries) {
    // Only item and reason form the key, so a repeat with another type name is dropped too. The
    // caller owns `seen`, which lets one set span several calls.
    for (const Diagnostic& d : entries)
        if (seen.emplace(d.item.value, d.reason).second) out.push_back(d);
}

}  // namespace

CurveReader ItemContext::curves() const {
    // The budget is clamped before the cast because size_t may be narrower than 64 bits: with a
    // 32-bit size_t, a budget of 2^32 would otherwise turn into 0.
    return CurveReader(resolver, angle_scale, tessellation(),
                       static_cast<std::size_t>(std::min<uint64_t>(settings.triangle_budget, std::numeric_limits<std::size_t>::max())));
}

void ItemContext::note(std::string reason) const {
    diagnostics.add(item.id(), type_display_name(item.ifc_type()), std::move(reason));
}

// Builds another item that the current one depends on, with the same settings and sink. build_item
// makes a fresh context for it, so failures are recorded against the operand and not against the
// item that asked. A null result has already been reported.
std::shared_ptr<const LocalMesh> ItemContext::operand(const DecodedEntity& other) const {
    if (!router) {
        diagnostics.add(other.id(), type_display_name(other.ifc_type()), reason::kUnsupportedItem);
        return nullptr;
    }
    return router->build_item(other, resolver, settings, diagnostics);
}

GeometryRouter GeometryRouter::with_default_processors_and_unit_scale(double unit_scale, double angle_scale) {
    GeometryRouter router;
// Each PROCESSOR entry of the included list expands to one registration. Order matters when two
// processors name the same type, since the later one replaces the earlier.
#define PROCESSOR(factory) router.register_processor(processors::factory());
#include "processors/processor_list.inc"
#undef PROCESSOR
    router.unit_scale_ = unit_scale;
    router.angle_scale_ = angle_scale;
    return router;
}

void GeometryRouter::register_processor(std::shared_ptr<const GeometryProcessor> processor) {
    for (std::string_view name : processor->type_names()) {
        const ostrel_model::IfcType type = ostrel_model::IfcType::parse(name);
        // Names that parse to no known type are filed by text key instead of code. processor_for
        // makes the same split, so both must change together.
        if (type.is_unknown()) {
            by_name_[type_key(name)] = processor;
            continue;
        }
        const auto code = static_cast<std::size_t>(type.code());
        // The table grows just enough for the code: code 7 in an empty table makes it 8 long. The
        // gaps stay null, which processor_for returns just as it does for a code past the end.
        if (by_code_.size() <= code) by_code_.resize(code + 1);
        by_code_[code] = processor;
    }
}

const GeometryProcessor* GeometryRouter::processor_for(const ostrel_model::IfcType& type) const {
    if (!type.is_unknown()) {
        const auto code = static_cast<std::size_t>(type.code());
        return code < by_code_.size() ? by_code_[code].get() : nullptr;
    }
    auto found = by_name_.find(type_key(type.unknown_name()));
    return found == by_name_.end() ? nullptr : found->second.get();
}

// Cached geometry is only valid for the settings it was built with, so a change drops all of it.
// build calls this before any cache lookup; build_item neither reads nor fills the cache.
void GeometryRouter::use_settings(const GeometrySettings& settings) const {
    if (cache_settings_ && *cache_settings_ == settings) return;
    cache_.clear();
    cache_settings_ = settings;
}

std::shared_ptr<const LocalMesh> GeometryRouter::build_item(const DecodedEntity& item, const EntityResolver& resolver,
                                                            const GeometrySettings& settings, DiagnosticSink& sink) const {
    const GeometryProcessor* processor = processor_for(item.ifc_type());
    // Passing `this` is what allows a processor to build operands through the context.
    ItemContext context{resolver, settings, unit_scale_, angle_scale_, sink, item, this};
    if (!processor) {
        context.note(reason::kUnsupportedItem);
        return nullptr;
    }
    auto mesh = processor->process(item, context);
    if (!mesh) {
        context.note(mesh.error().message);
        return nullptr;
    }
    LocalMesh& m = mesh.value();
    // Bad triangles go first, because the emptiness test, the normals and the budget below should
    // all see only the triangles that remain. A mesh left with none is reported as empty.
    m.drop_out_of_range_triangles();
    if (m.empty() || m.indices.empty()) {
        context.note(reason::kEmptyItem);
        return nullptr;
    }
    // Normals supplied by the processor are kept.
    if (!m.has_normals()) m.compute_normals();
    if (!m.finite()) {
        context.note(reason::kNonFinite);
        return nullptr;
    }
    // This limit applies to a single item; the representation's running total is not compared with
    // it here.
    if (!context.within_budget(m.triangle_count())) {
        context.note(reason::kBudget);
        return nullptr;
    }
    return std::make_shared<const LocalMesh>(std::move(m));
}

// A representation being built: its items are walked with a cursor, so that mapped
// representations are built depth-first on an explicit stack rather than by recursion.
struct GeometryRouter::Frame {
    Frame(SharedEntity rep, bool keep) : representation(std::move(rep)), cached(keep) {}
    SharedEntity representation;
    bool cached = false;  // a mapped representation, kept for every later instance
    std::size_t cursor = 0;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t pending = kNone;  // the item whose mapped representation is being built
    RepresentationGeometry geometry;
    DiagnosticSink sink;
    std::set<std::pair<uint32_t, std::string>> seen;

    // Null when the attribute is absent or not a list. build then treats the frame as finished,
    // giving an empty geometry without a diagnostic.
    const ostrel_model::AttributeList* items() const {
        const auto* items = representation->attribute(3);
        return items ? items->as_list() : nullptr;
    }
    void add_part(RepresentationGeometry::Part part, uint64_t triangles) {
        // Saturates because nested instances multiply the count: a total that no longer fits stays
        // at the maximum instead of wrapping to a small number.
        geometry.triangles = saturating_add(geometry.triangles, triangles);
        geometry.parts.push_back(std::move(part));
    }
};

RepresentationGeometry GeometryRouter::build(const DecodedEntity& representation, const EntityResolver& resolver,
                                             const GeometrySettings& settings, DiagnosticSink& sink) const {
    use_settings(settings);
    std::vector<Frame> stack;
    std::unordered_set<uint32_t> on_stack;
    stack.emplace_back(resolver.peek(representation.id()), false);
    if (!stack.back().representation) return {};
    // The root counts as being built too, so a map leading back to it is caught as a cycle.
    on_stack.insert(representation.id().value);

    while (true) {
        // This reference is valid only until the stack is pushed or popped, so the loop fetches it
        // anew on each round.
        Frame& frame = stack.back();
        const auto* items = frame.items();
        if (!items || frame.cursor >= items->size()) {
            // Done: one diagnostic per item and reason, then hand the geometry to the parent.
            add_unique(frame.geometry.diagnostics, frame.seen, frame.sink.entries());
            // The frame is moved out before the pop destroys its slot; `frame` must not be used
            // after this.
            Frame done = std::move(frame);
            stack.pop_back();
            on_stack.erase(done.representation->id().value);
            if (stack.empty()) {
                std::set<std::pair<uint32_t, std::string>> seen;
                std::vector<Diagnostic> unique;
                add_unique(unique, seen, done.geometry.diagnostics);
                sink.replay(unique);
                return std::move(done.geometry);
            }
            // The parent's cursor still points at the mapped item, so the next round looks it up
            // again and now finds this entry.
            cache_[done.representation->id()] = std::make_shared<const RepresentationGeometry>(std::move(done.geometry));
            continue;
        }

        const auto& value = (*items)[frame.cursor];
        auto id = value.as_entity_ref();
        if (!id) {
            ++frame.cursor;
            continue;
        }
        SharedEntity item = resolver.peek(*id);
        if (!item) {
            frame.sink.add(*id, "", reason::kItemNotFound);
            ++frame.cursor;
            continue;
        }
        if (!(item->ifc_type() == ostrel_model::TypeCode::IfcMappedItem)) {
            // A null mesh needs no handling here, as build_item has already put the reason into
            // the frame's sink.
            if (auto mesh = build_item(*item, resolver, settings, frame.sink))
                frame.add_part({mesh, nullptr, Matrix4::identity(), *id}, mesh->triangle_count());
            ++frame.cursor;
            continue;
        }

        // A mapped item: MappingSource (an IfcRepresentationMap: MappingOrigin, MappedRepresentation)
        // and MappingTarget.
        SharedEntity map = item->ref_at(0) ? resolver.peek(*item->ref_at(0)) : nullptr;
        // A missing map, a missing reference and an unresolvable representation all end in the
        // same diagnostic below.
        auto key = map ? map->ref_at(1) : std::nullopt;
        SharedEntity mapped = key ? resolver.peek(*key) : nullptr;
        if (!mapped) {
            frame.sink.add(*id, "IfcMappedItem", reason::kMappingNotFound);
            ++frame.cursor;
            continue;
        }
        auto cached = cache_.find(*key);
        if (cached == cache_.end()) {
            if (on_stack.count(key->value)) {
                // The map leads back to a representation being built: the reference is cut.
                frame.sink.add(*id, "IfcMappedItem", reason::kMappingCycle);
                ++frame.cursor;
                continue;
            }
            ++stats_.misses;
            on_stack.insert(key->value);
            // Must be set before the push, which may move the frames and leave `frame` dangling.
            frame.pending = frame.cursor;
            stack.emplace_back(mapped, true);
            continue;  // the cursor stays: the item is taken from the cache once built
        }
        // The lookup that follows a build is not a hit. Three instances of one new map count as
        // one miss and two hits.
        if (frame.pending == frame.cursor) frame.pending = Frame::kNone;
        else ++stats_.hits;
        std::shared_ptr<const RepresentationGeometry> geometry = cached->second;
        Matrix4 transform;
        if (auto origin_ref = map->ref_at(0))
            if (auto origin = resolve_axis2_placement(*origin_ref, resolver)) transform = *origin;
        // The target multiplies from the left of the origin placement, and swapping them gives a
        // different result. If the target does not resolve, the origin placement stands alone.
        if (auto target_ref = item->ref_at(1))
            if (auto target = resolve_placement(*target_ref, resolver)) transform = *target * transform;
        // Diagnostics are passed up even when the source produced no parts. Repeats from several
        // instances are merged when this frame finishes. Each instance adds the full triangle
        // count: a source of 100 triangles used three times adds 300.
        for (const Diagnostic& d : geometry->diagnostics) frame.sink.add(d.item, d.item_type, d.reason);
        if (!geometry->parts.empty()) frame.add_part({nullptr, geometry, transform, *id}, geometry->triangles);
        ++frame.cursor;
    }
}

}  // namespace ostrel_geometry
