#include "ostrel/geometry/processors/triangulated_face_set.hpp"

#include "attributes.hpp"
#include "ostrel/model/step_number.hpp"

namespace ostrel_geometry {

using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;
using ostrel_model::EntityResolver;
using ostrel_model::SharedEntity;
using namespace detail;

Result<std::vector<float>> parse_coords_generic(EntityId coords_id, const EntityResolver& resolver) {
    SharedEntity coords = resolver.peek(coords_id);
    if (!coords) return make_err(Error::not_found(coords_id));
    const auto* list = list_at(*coords, 0);
    if (!list) return make_err(Error::missing("Missing CoordList", 0));
    std::vector<float> out;
    out.reserve(list->size() * 3);
    for (const auto& point : *list) {
        if (!point.as_list()) continue;
        Vec3 v = coordinates(point);
        out.insert(out.end(), {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)});
    }
    return out;
}

namespace {

// A strict reader of the usual layout of a point list record. Anything it does not know
// (comments, typed values, other attributes) makes it give up, and the decoded attributes are
// read instead, so both paths always agree.
class PointListText {
public:
    explicit PointListText(std::string_view text) : t_(text) {}

    std::optional<std::vector<float>> read() {
        if (!head()) return std::nullopt;
        std::vector<float> out;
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
    bool group(std::vector<float>& out) {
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
        out.insert(out.end(), {static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2])});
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

}  // namespace

std::optional<std::vector<float>> parse_coords_text(std::string_view record) { return PointListText(record).read(); }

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

Result<Mesh> TriangulatedFaceSetProcessor::process(const DecodedEntity& entity, const EntityResolver& resolver, double) const {
    auto coords_id = entity.ref_at(0);
    if (!coords_id) return make_err(Error::missing("Missing Coordinates", 0));
    Mesh mesh;
    std::optional<std::vector<float>> fast;
    if (auto raw = resolver.raw_bytes(*coords_id)) fast = parse_coords_text(*raw);
    if (fast) {
        mesh.positions = std::move(*fast);
    } else {
        auto generic = parse_coords_generic(*coords_id, resolver);
        if (!generic) return make_err(std::move(generic).error());
        mesh.positions = std::move(generic).value();
    }
    auto indices = parse_indices_generic(entity);
    if (!indices) return make_err(std::move(indices).error());
    mesh.indices = std::move(indices).value();
    drop_out_of_range_triangles(mesh);
    compute_vertex_normals(mesh);
    return mesh;
}

}  // namespace ostrel_geometry
