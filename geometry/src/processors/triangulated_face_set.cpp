// IfcTriangulatedFaceSet: a point list and triangles over it (through PnIndex when given).

#include "../attributes.hpp"
#include "ostrel/model/step_number.hpp"
#include "processors.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;
using ostrel_model::EntityResolver;
using ostrel_model::SharedEntity;
using namespace detail;

namespace {

// x, y, z of every point of a point list entity, read through its decoded attributes.
Result<std::vector<Vec3>> parse_coords_generic(EntityId coords_id, const EntityResolver& resolver) {
    SharedEntity coords = resolver.peek(coords_id);
    if (!coords) return make_err(Error::not_found(coords_id));
    const auto* list = list_at(*coords, 0);
    if (!list) return make_err(Error::missing("Missing CoordList", 0));
    std::vector<Vec3> out;
    out.reserve(list->size());
    for (const auto& point : *list)
        if (point.as_list()) out.push_back(coordinates(point));
    return out;
}

// A strict reader of the usual layout of a point list record. Anything it does not know
// (comments, typed values, other attributes) makes it give up, and the decoded attributes are
// read instead, so both paths always agree.
class PointListText {
public:
    explicit PointListText(std::string_view text) : t_(text) {}

    std::optional<std::vector<Vec3>> read() {
        if (!head()) return std::nullopt;
        std::vector<Vec3> out;
        if (!expect('(')) return std::nullopt;
        ws();
        if (!expect(')')) {
            do {
                ws();
                if (!group(out)) return std::nullopt;
                ws();
            } while (expect(','));
            if (!expect(')')) return std::nullopt;
        }
        ws();
        if (expect(',')) {  // an unset optional attribute after the list (IFC4X3 TagList)
            ws();
            if (!expect('$')) return std::nullopt;
            ws();
        }
        if (!expect(')')) return std::nullopt;
        return out;
    }

private:
    bool head() {
        if (!expect('#')) return false;
        std::size_t d = p_;
        while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
        if (p_ == d || p_ - d > 9) return false;
        blanks();
        if (!expect('=')) return false;
        blanks();
        std::size_t name = p_;
        while (p_ < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[p_])) || t_[p_] == '_')) ++p_;
        if (p_ == name) return false;
        blanks();
        return expect('(');
    }
    // (x, y, z...) with numbers only; components past the third are read and ignored.
    bool group(std::vector<Vec3>& out) {
        if (!expect('(')) return false;
        double xyz[3] = {0, 0, 0};
        int count = 0;
        ws();
        if (!expect(')')) {
            do {
                ws();
                auto n = ostrel_model::scan_step_number(t_, p_);
                if (!n) return false;
                if (count < 3) xyz[count] = n->as_double();
                ++count;
                ws();
            } while (expect(','));
            if (!expect(')')) return false;
        }
        out.push_back({xyz[0], xyz[1], xyz[2]});
        return true;
    }
    bool expect(char c) {
        if (p_ < t_.size() && t_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    void ws() {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
    }
    void blanks() {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t')) ++p_;
    }

    std::string_view t_;
    std::size_t p_ = 0;
};

// The same from the entity's record text; nullopt when the text is not in the plain form
// #n=NAME(((x,y,z),...)[,$]); that this reader accepts, so that the caller falls back.
std::optional<std::vector<Vec3>> parse_coords_text(std::string_view record) { return PointListText(record).read(); }

// Triangle indices (0-based point indices) of a face set, PnIndex applied.
Result<std::vector<uint32_t>> parse_indices_generic(const DecodedEntity& entity) {
    if (entity.attribute_count() < 4) return make_err(Error::missing("Missing CoordIndex", 3));
    const auto* triangles = list_at(entity, 3);
    if (!triangles) return make_err(Error::missing("Expected list for CoordIndex", 3));
    // With PnIndex, CoordIndex values index into PnIndex, whose values index the points.
    const auto* pn = list_at(entity, 4);
    std::vector<uint32_t> out;
    out.reserve(triangles->size() * 3);
    for (const auto& tri : *triangles) {
        const auto* items = tri.as_list();
        if (!items || items->size() < 3) continue;
        for (int k = 0; k < 3; ++k) {
            auto v = (*items)[static_cast<std::size_t>(k)].as_integer();
            uint32_t index = v ? static_cast<uint32_t>(*v) - 1u : 0u;
            if (pn) {
                auto mapped = index < pn->size() ? (*pn)[index].as_integer() : std::nullopt;
                index = mapped ? static_cast<uint32_t>(*mapped) - 1u : UINT32_MAX;
            }
            out.push_back(index);
        }
    }
    return out;
}

class TriangulatedFaceSet final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcTriangulatedFaceSet"}; }

    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        auto coords_id = entity.ref_at(0);
        if (!coords_id) return make_err(Error::missing("Missing Coordinates", 0));
        LocalMesh mesh;
        std::optional<std::vector<Vec3>> fast;
        if (auto raw = context.resolver.raw_bytes(*coords_id)) fast = parse_coords_text(*raw);
        if (fast) {
            mesh.positions = std::move(*fast);
        } else {
            auto generic = parse_coords_generic(*coords_id, context.resolver);
            if (!generic) return make_err(std::move(generic).error());
            mesh.positions = std::move(generic).value();
        }
        auto indices = parse_indices_generic(entity);
        if (!indices) return make_err(std::move(indices).error());
        mesh.indices = std::move(indices).value();
        return mesh;
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_triangulated_face_set() { return std::make_shared<TriangulatedFaceSet>(); }

}  // namespace ostrel_geometry::processors
