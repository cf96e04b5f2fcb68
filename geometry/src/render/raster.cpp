/*
 * Draws coloured triangles into an RGB image with a depth buffer, where a smaller depth is nearer.
 * rasterize checks the array sizes, fills the background and passes the triangles on in input
 * order; fill_triangle then tests the pixel centres inside each one's bounding box. Opaque
 * triangles write colour and depth, while see-through ones blend over what is already there and
 * leave the depth alone. The picture therefore depends on the order of the triangles once some are
 * see-through.
 */
#include "ostrel/geometry/raster.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel_geometry {

namespace {

struct Corner {
    double x, y, depth;
};

// Twice the signed area of the triangle a, b, (px, py): zero on the line through a and b, with
// opposite signs on its two sides.
double edge(const Corner& a, const Corner& b, double px, double py) {
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// A pixel centre exactly on an edge belongs to one of the two triangles sharing that edge: the
// one that walks the edge downwards (or leftwards when it is level), so that see-through
// surfaces are not blended twice along their inner edges.
bool owns_edge_pixels(const Corner& from, const Corner& to) {
    return to.y > from.y || (to.y == from.y && to.x < from.x);
}

bool covers(double weight, const Corner& from, const Corner& to) {
    return weight > 0 || (weight == 0 && owns_edge_pixels(from, to));
}

void fill_triangle(RasterImage& image, std::vector<double>& depth, Corner a, Corner b, Corner c, const uint8_t* rgba) {
    double area = edge(a, b, c.x, c.y);
    if (area == 0.0 || !std::isfinite(area)) return;
    // Swapping two corners makes the area positive, so both windings are drawn and covers can test
    // for positive weights.
    if (area < 0) std::swap(b, c), area = -area;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    const int x1 = std::min(image.width - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    const int y1 = std::min(image.height - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    const bool opaque = rgba[3] == 255;
    const double alpha = rgba[3] / 255.0;
    for (int y = y0; y <= y1; ++y) {
        const double py = y + 0.5;
        for (int x = x0; x <= x1; ++x) {
            const double px = x + 0.5;
            // Each weight belongs to the corner opposite its edge, and together they add up to
            // area. For (0, 0), (4, 0), (0, 4) the centre (0.5, 0.5) gives 12, 2 and 2, with area
            // 16.
            const double wa = edge(b, c, px, py), wb = edge(c, a, px, py), wc = edge(a, b, px, py);
            if (!covers(wa, b, c) || !covers(wb, c, a) || !covers(wc, a, b)) continue;
            const double z = (wa * a.depth + wb * b.depth + wc * c.depth) / area;
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x);
            // At equal depth the earlier opaque triangle stays; the negated test also skips a NaN
            // depth.
            if (!(z < depth[at])) continue;
            uint8_t* pixel = &image.rgb[3 * at];
            if (opaque) {
                depth[at] = z;
                std::copy(rgba, rgba + 3, pixel);
            } else {
                // With alpha 51 the new colour counts for a fifth: 200 under 0 becomes 160.
                for (int k = 0; k < 3; ++k)
                    pixel[k] = static_cast<uint8_t>(std::lround(pixel[k] * (1.0 - alpha) + rgba[k] * alpha));
            }
        }
    }
}

}  // namespace

Result<RasterImage> rasterize(int width, int height, std::span<const double> screen, std::span<const uint32_t> triangles,
                              std::span<const uint8_t> colours, const uint8_t background[3]) {
    if (width < 1 || height < 1 || width > kMaxRasterSide || height > kMaxRasterSide)
        return make_err(Error::invalid_parameter("picture size must be between 1 and 16384 pixels a side"));
    if (screen.size() % 3 != 0 || triangles.size() % 3 != 0 || colours.size() != triangles.size() / 3 * 4)
        return make_err(Error::invalid_parameter("3 coordinates per vertex, 3 indices and 4 colour bytes per triangle"));
    RasterImage image;
    image.width = width;
    image.height = height;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    image.rgb.resize(3 * pixels);
    for (std::size_t i = 0; i < pixels; ++i) std::copy(background, background + 3, &image.rgb[3 * i]);
    // Starting at infinity lets the first finite depth at a pixel pass.
    std::vector<double> depth(pixels, std::numeric_limits<double>::infinity());
    const std::size_t vertex_count = screen.size() / 3;
    for (std::size_t t = 0; t < triangles.size() / 3; ++t) {
        Corner corners[3];
        bool usable = true;
        for (int k = 0; k < 3 && usable; ++k) {
            const uint32_t v = triangles[3 * t + static_cast<std::size_t>(k)];
            // The index is checked before screen is read. A triangle with a bad index or a
            // non-finite corner is skipped, and the rest are still drawn.
            usable = v < vertex_count;
            if (!usable) break;
            corners[k] = {screen[3 * v], screen[3 * v + 1], screen[3 * v + 2]};
            usable = std::isfinite(corners[k].x) && std::isfinite(corners[k].y) && std::isfinite(corners[k].depth);
        }
        if (usable) fill_triangle(image, depth, corners[0], corners[1], corners[2], &colours[4 * t]);
    }
    return image;
}

}  // namespace ostrel_geometry
