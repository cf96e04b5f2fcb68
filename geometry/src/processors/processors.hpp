#pragma once
// The factories listed in processor_list.inc.

#include <memory>

#include "ostrel/geometry/router.hpp"

namespace ostrel_geometry::processors {

#define PROCESSOR(factory) std::shared_ptr<const GeometryProcessor> factory();
#include "processor_list.inc"
#undef PROCESSOR

}  // namespace ostrel_geometry::processors
