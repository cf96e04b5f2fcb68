/*
 * Turns a surface entity into a Surface by looking up its type in a table of readers, and holds
 * helpers shared by the surface kinds. The table is built from surface_kinds.inc, the same list
 * that declares the readers, so a kind is declared and registered by one entry. An unknown type or
 * too deep a nesting comes back as an error.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "ostrel/geometry/type_match.hpp"
#include "surface_kinds.hpp"

namespace ostrel_geometry {

namespace {

using Reader = Result<SharedSurface> (*)(const ostrel_model::DecodedEntity&, CurveReader&);

const std::unordered_map<std::string, Reader>& readers() {
    static const std::unordered_map<std::string, Reader> table = {
#define SURFACE_KIND(name, reader) {type_key(#name), &surfaces::reader},
#include "surface_kinds.inc"
#undef SURFACE_KIND
    };
    return table;
}

}  // namespace

Result<SharedSurface> read_surface(const ostrel_model::DecodedEntity& surface, CurveReader& curves) {
    auto reader = readers().find(type_key(surface.ifc_type()));
    if (reader == readers().end()) return make_err(Error::unsupported("Surface type " + surface.ifc_type().debug_name()));
    // enter() and leave() must stay paired: a refused enter() returns without leave(), and no
    // return may be put between the two.
    if (!curves.enter()) return make_err(Error::invalid_parameter("Surface nesting too deep"));
    auto result = reader->second(surface, curves);
    curves.leave();
    return result;
}

Vec3 Surface::normal(double u, double v) const {
    Vec3 su, sv;
    derivatives(u, v, su, sv);
    const Vec3 n = su.cross(sv);
    const double length = n.length();
    // Relative to the derivatives, so that a pole (one derivative vanishing) reads as degenerate.
    const double scale = su.length() * sv.length();
    if (!(length > 1e-10 * scale) || !std::isfinite(length)) return {};
    return n * (1.0 / length);
}

std::vector<double> even_lines(double a, double b, int n) {
    n = std::max(n, 1);
    std::vector<double> lines;
    lines.reserve(static_cast<std::size_t>(n) + 1);
    // The last line is b itself, not a rounded a + (b - a), so grids that end at b meet exactly.
    for (int i = 0; i <= n; ++i) lines.push_back(i == n ? b : a + (b - a) * i / n);
    return lines;
}

}  // namespace ostrel_geometry
