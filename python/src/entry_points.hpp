#pragma once
// The functions that make a model: from STEP text, from text of either format, from a file.
// Each runs the reader without the interpreter lock and then warns (OstrelWarning) about input
// that was probably not meant: a file name passed as text, an IFCX document given to the STEP
// reader, an empty or non-STEP text, STEP text cut short.

#include <pybind11/pybind11.h>

#include "classes.hpp"

namespace ostrel_py {

PyIfcModel parse_step(py::handle content, bool spatial_tree = true, bool properties = true);
PyIfcModel parse_auto_text(py::handle content);
PyIfcModel parse_file(py::handle path);
PyIfcModel parse_with_progress(py::object content, py::object callback);

// Creates the module's warning class, ostrel.OstrelWarning.
void register_warning(py::module_& m);

}  // namespace ostrel_py
