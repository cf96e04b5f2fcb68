#pragma once
// IfcModel's container protocol (iteration, membership, item access) and its report members:
// the file's units and its diagnostics.

#include <pybind11/pybind11.h>

#include "classes.hpp"

namespace ostrel_py {

void add_model_protocol(py::module_& m, py::class_<PyIfcModel>& model_class);

}  // namespace ostrel_py
