#pragma once
// The geometry of one product: its shape representations built through the router, placed by
// its ObjectPlacement, scaled to metres, moved by the model's geometry origin and narrowed to the
// 32-bit Mesh, with the triangle range of every representation item it came from.

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "ostrel/geometry/router.hpp"

namespace ostrel_geometry {

namespace booleans {
class Openings;
struct Cutter;
}  // namespace booleans

// Coordinates at or beyond this distance (metres) from the origin count as far: a model whose
// geometry lies there gets a geometry origin, so that 32-bit positions keep millimetres.
inline constexpr double kFarCoordinate = 1e4;
// Items reaching beyond this (metres) cannot be held by 32-bit positions around any origin of
// their element; they are dropped as out of range.
inline constexpr double kMaxCoordinate = 1e12;

// Which item a range of the element's triangles came from.
struct ItemRange {
    ostrel_model::EntityId representation;  // the product's IfcShapeRepresentation
    ostrel_model::EntityId item;            // the item that produced the triangles
    ostrel_model::EntityId mapped_item;     // the product's IfcMappedItem it was reached through (0: none)
    uint32_t first_triangle = 0;
    uint32_t triangle_count = 0;
};

struct ElementMesh {
    Mesh mesh;  // metres, world frame, relative to mesh.origin
    std::vector<ItemRange> items;
};

class ElementGeometry {
public:
    // angle_scale: radians per plane-angle unit of the model.
    ElementGeometry(const ostrel_model::IfcModel& model, double angle_scale);
    ElementGeometry(ElementGeometry&&) noexcept;
    ~ElementGeometry();

    // The product's mesh, or nullopt when nothing could be meshed (the reasons are in the sink).
    std::optional<ElementMesh> process(const ostrel_model::DecodedEntity& product, const GeometrySettings& settings,
                                       DiagnosticSink& sink) const;
    // The model's geometry origin under these settings (metres).
    std::array<double, 3> origin(const GeometrySettings& settings) const;

    const GeometryRouter& router() const { return router_; }

private:
    struct WorldMesh;
    struct PlacedPart;
    struct Probe;
    // The items of the product's used representations with their transforms to world metres;
    // nullopt without a shape or beyond the budget.
    std::optional<std::vector<PlacedPart>> placed_parts(const ostrel_model::DecodedEntity& product, const GeometrySettings& settings,
                                                        DiagnosticSink& sink) const;
    std::optional<WorldMesh> world_mesh(const ostrel_model::DecodedEntity& product, const GeometrySettings& settings,
                                        DiagnosticSink& sink) const;
    // The items of the openings that void the product, as solids moved by -shift.
    std::vector<booleans::Cutter> opening_cutters(const ostrel_model::DecodedEntity& product, const GeometrySettings& settings,
                                                  DiagnosticSink& sink, Vec3& shift) const;
    std::array<double, 3> automatic_origin(const GeometrySettings& settings) const;
    // The probed product's mesh when this request can take it (then given up), else nullopt.
    std::optional<WorldMesh> take_probe(const ostrel_model::DecodedEntity& product, const GeometrySettings& settings,
                                        DiagnosticSink& sink) const;

    const ostrel_model::IfcModel& model_;
    GeometryRouter router_;
    mutable std::optional<std::array<double, 3>> automatic_origin_;
    // The product meshed to place the automatic origin, kept for its own request: a model's first
    // product is otherwise meshed twice, which is most of the work for a model of one product.
    mutable std::unique_ptr<Probe> probe_;
    std::unique_ptr<booleans::Openings> openings_;
};

}  // namespace ostrel_geometry
