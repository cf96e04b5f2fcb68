/*
 * Assembles the _ostrel extension module: the register functions add their classes and functions
 * to the same module object, and the version and the list of public names are set on it as well.
 */
#include <pybind11/pybind11.h>

#include "classes.hpp"
#include "entry_points.hpp"

namespace py = pybind11;

PYBIND11_MODULE(_ostrel, m) {
    // Docstrings carry their own "name(args)\n--\n\n" signature lines.
    py::options options;
    // The setting holds while options is in scope, so it must come before the register calls it is
    // meant to affect.
    options.disable_function_signatures();
    m.doc() = "Python bindings for the ostrel IFC parser.";

    ostrel_py::register_model(m);
    ostrel_py::register_entity(m);
    ostrel_py::register_mesh_data(m);
    ostrel_py::register_model_metadata(m);
    ostrel_py::register_spatial(m);
    ostrel_py::register_properties(m);
    ostrel_py::register_lighting(m);
    ostrel_py::register_appearance(m);
    ostrel_py::register_preview(m);
    ostrel_py::register_module_functions(m);
    ostrel_py::register_layers(m);
    ostrel_py::register_schema_access(m);
    ostrel_py::register_mesh_arrays(m);
    ostrel_py::register_geometry(m);
    m.attr("__version__") = OSTREL_VERSION;
    ostrel_py::register_warning(m);

    // Names registered but not listed, such as _rasterize, stay reachable as attributes yet are
    // left out of a star import.
    py::list all;
    for (const char* name : {"IfcModel", "Entity", "MeshData", "ModelMetadata", "SpatialNode", "StoreyInfo", "Property",
                             "PropertySet", "Quantity", "LightingExport", "from_file", "parse", "parse_auto", "from_files",
                             "parse_layers", "MeshBatch", "decode_step_text", "get_container", "get_psets",
                             "OstrelWarning", "GeometrySettings", "GeometryDiagnostic"})
        all.append(name);
    m.attr("__all__") = all;
}
