#include "point_list.hpp"

#include <cctype>
#include <optional>
#include <string_view>

#include "../attributes.hpp"
#include "ostrel/model/step_number.hpp"

namespace ostrel_geometry::faces {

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

}  // namespace

Result<std::vector<Vec3>> read_point_list(EntityId list, const EntityResolver& resolver) {
    if (auto raw = resolver.raw_bytes(list))
        if (auto fast = parse_coords_text(*raw)) return std::move(*fast);
    return parse_coords_generic(list, resolver);
}

}  // namespace ostrel_geometry::faces
