// The entry points that compose several IFCX documents into one model.

#include "classes.hpp"
#include "convert.hpp"
#include "layer_files.hpp"
#include "ostrel/parser/ifcx/model.hpp"
#include "schema_values.hpp"

namespace ostrel_py {

namespace {

// A sequence of items, refusing a bare str or bytes (which would otherwise read as a sequence
// of characters); ValueError when it is empty.
std::vector<py::object> to_layer_list(py::handle obj, const char* arg) {
    // The str and bytes tests are needed because both pass PySequence_Check. A tuple passes too,
    // although the message speaks of a list; a set or a generator has no sequence protocol and
    // ends in the TypeError.
    if (PyUnicode_Check(obj.ptr()) || PyBytes_Check(obj.ptr()) || !PySequence_Check(obj.ptr()))
        throw py::type_error("argument '" + std::string(arg) + "': expected a list, got '" +
                             std::string(Py_TYPE(obj.ptr())->tp_name) + "'");
    std::vector<py::object> items;
    // Each item gets a reference of its own, so it stays alive even if another thread changes the
    // caller's list while the interpreter lock is released.
    for (py::handle item : py::reinterpret_borrow<py::sequence>(obj)) items.push_back(py::reinterpret_borrow<py::object>(item));
    if (items.empty()) throw py::value_error("argument '" + std::string(arg) + "': no layers given");
    return items;
}

// A str, bytes or os.PathLike path in the file system's encoding, as open() takes it.
std::filesystem::path to_fs_path(py::handle obj) {
    PyObject* bytes = nullptr;
    // The converter returns 0 with a Python exception already set, for instance a TypeError for an
    // int; on success it hands over a new bytes object.
    if (!PyUnicode_FSConverter(obj.ptr(), &bytes)) throw py::error_already_set();
    // Taking over that reference lets every way out of the function release it, including a
    // throwing path constructor.
    py::object owned = py::reinterpret_steal<py::object>(bytes);
    return std::filesystem::path(std::string(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes))));
}

// The reverse of to_fs_path: it decodes with the file system's encoding and error handler, so a
// name that came from Python turns back into the same str.
py::object fs_name(const std::filesystem::path& file) {
    return py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(file.c_str(), static_cast<Py_ssize_t>(file.native().size())));
}

// Turns a failure value into the matching Python exception: Format becomes ValueError, Os becomes
// OSError. It creates Python objects, so the interpreter lock must be held.
[[noreturn]] void raise_failure(const LayerFailure& failure) {
    py::object name = fs_name(failure.file);
    if (failure.kind == LayerFailure::Kind::Format) {
        std::string shown = py::str(name).cast<std::string>();
        std::string message = ostrel_model::ParseError::invalid_format(shown + ": " + failure.message).message();
        PyErr_SetObject(PyExc_ValueError, to_py_str(message).ptr());
    } else if (failure.os_error) {
        // PyErr_SetFromErrnoWithFilenameObject reads the global errno, which other calls may have
        // changed since the file was read, so the saved code is put back first. The code also
        // picks the subclass: ENOENT raises FileNotFoundError.
        errno = failure.os_error;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name.ptr());
    } else {
        // Failures without an error code, such as a file that is not regular or not valid UTF-8,
        // get an OSError that carries only this text.
        PyErr_SetObject(PyExc_OSError, (py::str(name) + py::str(": ") + to_py_str(failure.message)).ptr());
    }
    // error_already_set picks up the pending Python error, so one of the branches above must have
    // set it before this line.
    throw py::error_already_set();
}

// Every Python argument is converted first, while the interpreter lock is held; the block below
// then works on C++ values only.
PyIfcModel from_files(py::object paths, py::object follow_imports) {
    std::vector<std::filesystem::path> files;
    for (const py::object& item : to_layer_list(paths, "paths")) files.push_back(to_fs_path(item));
    bool follow = to_bool(follow_imports, "follow_imports");
    LayerFiles layers;
    std::shared_ptr<const ostrel_model::IfcModel> model;
    {
        py::gil_scoped_release release;
        layers = read_layer_files(files, follow);
        if (!layers.failure) model = ostrel_parser::ifcx::IfcxModel::from_documents(layers.documents);
        // The documents are destroyed here, while other Python threads can still run, instead of
        // at the end of the function with the lock held.
        layers.documents.clear();
    }
    // This has to wait until the block has closed and the interpreter lock is held again.
    if (layers.failure) raise_failure(*layers.failure);
    return PyIfcModel{std::move(model)};
}

PyIfcModel parse_layers(py::object contents) {
    std::vector<py::object> texts = to_layer_list(contents, "contents");
    std::vector<std::string_view> views;
    for (const py::object& text : texts) views.push_back(to_text(text, "contents"));
    // The optional lets the result be constructed inside the block without the lock and still be
    // read after it.
    std::optional<ostrel_model::Result<std::shared_ptr<ostrel_parser::ifcx::IfcxModel>, ostrel_model::ParseError>> result;
    {
        // The texts stay referenced by `texts`, so their UTF-8 buffers outlive the parse.
        py::gil_scoped_release release;
        result.emplace(ostrel_parser::ifcx::IfcxModel::parse_layers(views));
    }
    if (!*result) {
        PyErr_SetObject(PyExc_ValueError, to_py_str(result->error().message()).ptr());
        throw py::error_already_set();
    }
    return PyIfcModel{std::move(*result).value()};
}

// A model of another kind and an id without a node both give None, while a node without attributes
// gives an empty dict, so callers can tell the cases apart.
py::object ifcx_attributes(const PyIfcModel& self, py::object id) {
    ostrel_model::EntityId eid = to_entity_id(id, "id");
    const auto* ifcx = dynamic_cast<const ostrel_parser::ifcx::IfcxModel*>(self.model.get());
    const ostrel_parser::ifcx::ComposedNode* node = ifcx ? ifcx->node(eid) : nullptr;
    if (!node) return py::none();
    py::dict out;
    ifcx->node_table().for_each_attribute(*node, [&](std::string_view name, const ostrel_parser::ifcx::JsonValue& value) {
        out[to_py_str(name)] = json_value(value);
    });
    return out;
}

}  // namespace

void register_layers(py::module_& m) {
    m.def("from_files", &from_files, py::arg("paths"), py::arg("follow_imports") = false,
          "from_files(paths, follow_imports=False)\n--\n\n"
          "Compose IFCX files into one model, each file a layer over the ones before it\n\n"
          "A later file overrides an earlier one node by node and attribute by attribute.\n"
          "With follow_imports=True, local files named by a document's imports are composed\n"
          "beneath it; nothing is ever fetched over the network.");
    m.def("parse_layers", &parse_layers, py::arg("contents"),
          "parse_layers(contents)\n--\n\n"
          "Compose IFCX texts into one model, each text a layer over the ones before it");

    // The lookup throws when PyIfcModel has no binding yet, so the class must be registered before
    // this function runs.
    py::object model_class = py::type::of<PyIfcModel>();
    // This adds a method to a class bound elsewhere: is_method makes Python pass the instance as
    // self, and sibling chains to an ifcx_attributes already present instead of replacing it.
    model_class.attr("ifcx_attributes") = py::cpp_function(
        &ifcx_attributes, py::name("ifcx_attributes"), py::is_method(model_class),
        py::sibling(py::getattr(model_class, "ifcx_attributes", py::none())), py::arg("id"),
        "ifcx_attributes($self, id)\n--\n\n"
        "Composed attributes of an IFCX node as Python values (None for STEP models and unknown ids)");
}

}  // namespace ostrel_py
