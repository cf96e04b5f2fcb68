// The rasteriser behind ostrel.preview, reached as ostrel._ostrel._rasterize.

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "classes.hpp"
#include "convert.hpp"
#include "ostrel/geometry/raster.hpp"

namespace ostrel_py {

namespace {

// Copies the bytes into a typed vector, since a bytes buffer need not be aligned for T. The length
// must be a multiple of sizeof(T): as double, 24 bytes give three values and 20 raise ValueError,
// with arg naming the argument at fault. Values are taken in the machine's own byte order.
template <class T>
std::vector<T> values_of(const py::bytes& data, const char* arg) {
    std::string_view raw = data;
    if (raw.size() % sizeof(T) != 0)
        throw py::value_error(std::string("'") + arg + "' must hold whole " + std::to_string(sizeof(T)) + "-byte values");
    std::vector<T> values(raw.size() / sizeof(T));
    // memcpy must not be given a null pointer even for zero bytes, and an empty vector may return
    // one.
    if (!raw.empty()) std::memcpy(values.data(), raw.data(), raw.size());
    return values;
}

}  // namespace

void register_preview(py::module_& m) {
    m.def(
        "_rasterize",
        [](int width, int height, const py::bytes& screen, const py::bytes& triangles, const py::bytes& colours,
           const py::bytes& background) {
            auto screen_values = values_of<double>(screen, "screen");
            auto triangle_values = values_of<uint32_t>(triangles, "triangles");
            // These views borrow the buffers of the bytes arguments, which stay alive and
            // unchanged for the whole call, also while the lock is released.
            std::string_view colour_bytes = colours, background_bytes = background;
            if (background_bytes.size() != 3) throw py::value_error("'background' must be 3 bytes (red, green, blue)");
            const auto* colour_data = reinterpret_cast<const uint8_t*>(colour_bytes.data());
            uint8_t back[3];
            std::memcpy(back, background_bytes.data(), 3);
            ostrel_geometry::Result<ostrel_geometry::RasterImage> image = [&] {
                // Drawing works on plain C++ data, so other Python threads may run meanwhile;
                // leaving the lambda takes the lock back before the bytes object is created.
                py::gil_scoped_release release;
                return ostrel_geometry::rasterize(width, height, screen_values, triangle_values,
                                                  {colour_data, colour_bytes.size()}, back);
            }();
            if (!image) throw py::value_error(image.error().message);
            const auto& rgb = image.value().rgb;
            return py::bytes(reinterpret_cast<const char*>(rgb.data()), rgb.size());
        },
        py::arg("width"), py::arg("height"), py::arg("screen"), py::arg("triangles"), py::arg("colours"),
        py::arg("background"),
        "_rasterize(width, height, screen, triangles, colours, background)\n--\n\n"
        "RGB bytes of a picture (rows from the top) of screen-space triangles: screen holds float64 x, y,\n"
        "depth per vertex, triangles uint32 index triples, colours RGBA bytes per triangle; opaque\n"
        "triangles are depth-tested, see-through ones blended in the order given.");
}

}  // namespace ostrel_py
