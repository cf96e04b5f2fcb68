#pragma once
// A small software rasteriser for previews: fills screen-space triangles with a depth buffer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ostrel/geometry/mesh.hpp"

namespace ostrel_geometry {

// Largest picture side accepted, so that a request cannot ask for gigabytes.
inline constexpr int kMaxRasterSide = 16384;

struct RasterImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // row-major from the top row, 3 bytes per pixel
};

// Draws triangles in the order given onto a picture filled with the background colour.
// `screen` holds x (pixels to the right), y (pixels down) and depth (larger is farther) per
// vertex; `colours` 4 bytes (RGBA) per triangle. An opaque triangle (alpha 255) is drawn where
// it is nearer than what is there and hides what comes later behind it; a see-through one is
// blended where it is nearer, without hiding anything, so callers pass see-through triangles
// last, farthest first. Triangles with an index past the vertices or a non-finite corner are
// skipped.
Result<RasterImage> rasterize(int width, int height, std::span<const double> screen,
                              std::span<const uint32_t> triangles, std::span<const uint8_t> colours,
                              const uint8_t background[3]);

}  // namespace ostrel_geometry
