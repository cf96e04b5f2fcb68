#pragma once
// The per-model appearance state: the style index, gathered on the first request.

#include <mutex>
#include <optional>

#include "ostrel/geometry/appearance.hpp"

namespace ostrel_py {

struct AppearanceState {
    std::once_flag built;
    std::optional<ostrel_geometry::AppearanceIndex> index;
};

}  // namespace ostrel_py
