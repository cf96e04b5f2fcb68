#include "geometry.hpp"

#include <cmath>
#include <map>

#include "classes.hpp"
#include "convert.hpp"
#include "ostrel/parser/units.hpp"

namespace ostrel_py {

using ostrel_geometry::Diagnostic;
using ostrel_geometry::DiagnosticSink;
using ostrel_geometry::ElementMesh;
using ostrel_geometry::GeometrySettings;
using ostrel_geometry::Mesh;
using ostrel_geometry::OriginMode;
using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;

GeometryContext::GeometryContext(const ostrel_model::IfcModel& model)
    : geometry_(model, ostrel_parser::extract_plane_angle_scale(model.resolver())) {}

void GeometryContext::use_settings(const GeometrySettings& wanted) {
    if (reported_under_ && *reported_under_ == wanted) return;
    reported_.clear();
    reported_under_ = wanted;
}

std::optional<ElementMesh> GeometryContext::element(const DecodedEntity& entity, const GeometrySettings& wanted) {
    use_settings(wanted);
    DiagnosticSink sink;
    auto mesh = geometry_.process(entity, wanted, sink);
    reported_[entity.id()] = sink.take();
    return mesh;
}

std::optional<Mesh> GeometryContext::process_element(const DecodedEntity& entity, const ostrel_model::EntityResolver&) {
    auto mesh = element(entity, settings);
    if (!mesh) return std::nullopt;
    return std::move(mesh->mesh);
}

const std::vector<Diagnostic>& GeometryContext::diagnostics(const DecodedEntity& entity, const GeometrySettings& wanted) {
    use_settings(wanted);
    auto found = reported_.find(entity.id());
    if (found != reported_.end()) return found->second;
    element(entity, wanted);
    return reported_[entity.id()];
}

namespace {

struct PyGeometryDiagnostic {
    Diagnostic diagnostic;
};

// The interpreter lock is released while the mutex is awaited and the work runs.
template <class Work>
auto with_context(const PyIfcModel& self, Work&& work) {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(self.geometry->mutex);
    return work(self.geometry->get(*self.model));
}

std::optional<GeometrySettings> settings_argument(py::handle settings) {
    if (settings.is_none()) return std::nullopt;
    if (!py::isinstance<GeometrySettings>(settings))
        throw py::type_error("argument 'settings': expected GeometrySettings or None, got " +
                             std::string(py::str(py::type::handle_of(settings).attr("__name__"))));
    return settings.cast<GeometrySettings>();
}

py::tuple triple(const std::array<double, 3>& v) { return py::make_tuple(v[0], v[1], v[2]); }

py::object origin_value(const GeometrySettings& s) {
    switch (s.origin_mode) {
        case OriginMode::Automatic: return py::str("auto");
        case OriginMode::None: return py::none();
        case OriginMode::Fixed: break;
    }
    return triple(s.fixed_origin);
}

GeometrySettings make_settings(double tolerance, int min_segments, int max_segments, long long triangle_budget, py::handle origin,
                               py::handle openings) {
    GeometrySettings s;
    if (!py::isinstance<py::bool_>(openings))
        throw py::type_error("argument 'openings': expected bool, got " +
                             std::string(py::str(py::type::handle_of(openings).attr("__name__"))));
    s.openings = openings.cast<bool>();
    if (!(tolerance > 0) || !std::isfinite(tolerance)) throw py::value_error("tolerance must be a positive number of metres");
    if (min_segments < 3) throw py::value_error("min_segments must be at least 3");
    if (max_segments < min_segments) throw py::value_error("max_segments must not be below min_segments");
    if (max_segments > 65536) throw py::value_error("max_segments must be at most 65536");
    if (triangle_budget < 1) throw py::value_error("triangle_budget must be at least 1");
    s.tolerance = tolerance;
    s.min_segments = min_segments;
    s.max_segments = max_segments;
    s.triangle_budget = static_cast<uint64_t>(triangle_budget);
    const char* origin_error = "origin must be 'auto', None or three numbers (x, y, z) in metres";
    if (origin.is_none()) {
        s.origin_mode = OriginMode::None;
    } else if (py::isinstance<py::str>(origin)) {
        if (origin.cast<std::string>() != "auto") throw py::value_error(origin_error);
        s.origin_mode = OriginMode::Automatic;
    } else {
        if (!py::isinstance<py::sequence>(origin) || py::len(origin) != 3) throw py::value_error(origin_error);
        s.origin_mode = OriginMode::Fixed;
        py::sequence values = py::reinterpret_borrow<py::sequence>(origin);
        for (std::size_t k = 0; k < 3; ++k) {
            py::handle v = values[k];
            if (!py::isinstance<py::float_>(v) && !py::isinstance<py::int_>(v)) throw py::value_error(origin_error);
            s.fixed_origin[k] = v.cast<double>();
            if (!std::isfinite(s.fixed_origin[k])) throw py::value_error(origin_error);
        }
    }
    return s;
}

std::string settings_text(const GeometrySettings& s) {
    return py::str("GeometrySettings(tolerance={!r}, min_segments={}, max_segments={}, triangle_budget={}, origin={!r}, openings={})")
        .format(s.tolerance, s.min_segments, s.max_segments, s.triangle_budget, origin_value(s), py::bool_(s.openings))
        .cast<std::string>();
}

std::string diagnostic_text(const Diagnostic& d) {
    return py::str("GeometryDiagnostic(product={}, item={}, item_type={!r}, reason={!r})")
        .format(d.product.value, d.item.value ? py::object(py::int_(d.item.value)) : py::object(py::none()),
                to_py_str(d.item_type), to_py_str(d.reason))
        .cast<std::string>();
}

// Every entity with a Representation (attribute 6 a reference), in id order; for a model with
// ready-made geometry, its elements that carry some.
std::vector<EntityId> products_with_representation(const ostrel_model::IfcModel& model) {
    if (const ostrel_model::GeometrySource* source = model.geometry_source()) return source->elements_with_geometry();
    std::vector<EntityId> ids = model.resolver().all_ids();
    std::sort(ids.begin(), ids.end());
    std::vector<EntityId> out;
    for (EntityId id : ids)
        if (auto e = model.resolver().peek(id); e && e->attribute_count() >= 7 && e->ref_at(6)) out.push_back(id);
    return out;
}

}  // namespace

py::object get_geometry(const PyIfcModel& self, py::handle id) {
    EntityId eid = to_entity_id(id, "id");
    std::optional<Mesh> mesh = with_context(self, [&](GeometryContext& context) -> std::optional<Mesh> {
        auto entity = self.model->resolver().get(eid);
        if (!entity) return std::nullopt;
        return context.process_element(*entity, self.model->resolver());
    });
    if (!mesh) return py::none();
    return py::cast(PyMeshData{std::move(*mesh)});
}

py::list batch_geometry(const PyIfcModel& self, py::handle ids) {
    std::vector<EntityId> wanted = to_entity_id_list(ids, "ids");
    auto meshes = with_context(self, [&](GeometryContext& context) {
        const auto& resolver = self.model->resolver();
        std::vector<std::pair<EntityId, Mesh>> out;
        for (EntityId id : wanted) {
            auto entity = resolver.peek(id);
            if (!entity) continue;
            if (auto mesh = context.process_element(*entity, resolver)) out.emplace_back(id, std::move(*mesh));
        }
        return out;
    });
    py::list out(meshes.size());
    for (std::size_t i = 0; i < meshes.size(); ++i)
        PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i),
                        py::make_tuple(meshes[i].first.value, PyMeshData{std::move(meshes[i].second)}).release().ptr());
    return out;
}

void register_geometry(py::module_& m) {
    py::class_<GeometrySettings>(
        m, "GeometrySettings",
        "GeometrySettings(*, tolerance=0.0005, min_segments=24, max_segments=256, triangle_budget=10000000, origin='auto', "
        "openings=False)\n"
        "--\n\n"
        "Options for meshing: an immutable value, set on a model with model.geometry_settings.\n\n"
        "tolerance: largest distance in metres between a curved surface and its triangles.\n"
        "min_segments, max_segments: the fewest and the most segments of a full circle.\n"
        "triangle_budget: an element whose mesh would exceed this many triangles gets no mesh.\n"
        "origin: 'auto' (an offset for models far from the origin), None (world coordinates as they\n"
        "are in 32-bit positions) or (x, y, z) in metres.\n"
        "openings: subtract the openings of each element (IfcRelVoidsElement) from it; windows and doors\n"
        "filling them are left as they are.")
        .def(py::init(&make_settings), py::kw_only(), py::arg("tolerance") = 0.0005, py::arg("min_segments") = 24,
             py::arg("max_segments") = 256, py::arg("triangle_budget") = 10'000'000LL, py::arg("origin") = py::str("auto"),
             py::arg("openings") = false)
        .def_property_readonly("tolerance", [](const GeometrySettings& s) { return s.tolerance; },
                               "Largest chord error of curved geometry, in metres")
        .def_property_readonly("min_segments", [](const GeometrySettings& s) { return s.min_segments; },
                               "Fewest segments of a full circle")
        .def_property_readonly("max_segments", [](const GeometrySettings& s) { return s.max_segments; },
                               "Most segments of a full circle")
        .def_property_readonly("triangle_budget", [](const GeometrySettings& s) { return s.triangle_budget; },
                               "Most triangles of one element")
        .def_property_readonly("origin", &origin_value, "'auto', None or (x, y, z) in metres")
        .def_property_readonly("openings", [](const GeometrySettings& s) { return s.openings; },
                               "Whether openings are cut from the elements they void")
        .def("__eq__", [](const GeometrySettings& a, py::handle b) {
            return py::isinstance<GeometrySettings>(b) && a == b.cast<GeometrySettings>();
        })
        .def("__hash__", [](const GeometrySettings& s) { return py::hash(py::str(settings_text(s))); })
        .def("__repr__", &settings_text);

    py::class_<PyGeometryDiagnostic>(m, "GeometryDiagnostic",
                                     "Something of a product that was not meshed (or only in part), and why")
        .def_property_readonly("product", [](const PyGeometryDiagnostic& d) { return d.diagnostic.product.value; },
                               "The product's id")
        .def_property_readonly(
            "item",
            [](const PyGeometryDiagnostic& d) -> py::object {
                if (!d.diagnostic.item.value) return py::none();
                return py::int_(d.diagnostic.item.value);
            },
            "The representation item's id (None when the whole product is concerned)")
        .def_property_readonly("item_type", [](const PyGeometryDiagnostic& d) { return to_py_str(d.diagnostic.item_type); },
                               "The item's IFC type")
        .def_property_readonly("reason", [](const PyGeometryDiagnostic& d) { return to_py_str(d.diagnostic.reason); },
                               "Why, in a short fixed text")
        .def("__repr__", [](const PyGeometryDiagnostic& d) { return diagnostic_text(d.diagnostic); });

    auto model = py::reinterpret_borrow<py::class_<PyIfcModel>>(m.attr("IfcModel"));
    model
        .def_property(
            "geometry_settings",
            [](const PyIfcModel& self) { return with_context(self, [](GeometryContext& c) { return c.settings; }); },
            [](const PyIfcModel& self, const GeometrySettings& settings) {
                with_context(self, [&](GeometryContext& c) { return c.settings = settings; });
            },
            "The GeometrySettings that get_geometry and batch_geometry use")
        .def_property_readonly(
            "geometry_origin",
            [](const PyIfcModel& self) {
                return triple(with_context(self, [](GeometryContext& c) { return c.origin(c.settings); }));
            },
            "(x, y, z) in metres that 32-bit mesh positions are stored relative to; (0, 0, 0) unless the\n"
            "model lies far from the origin. MeshData.positions already add it back.")
        .def(
            "geometry_diagnostics",
            [](const PyIfcModel& self, py::handle id, py::handle settings) {
                EntityId eid = to_entity_id(id, "id");
                auto wanted = settings_argument(settings);
                auto entries = with_context(self, [&](GeometryContext& c) {
                    auto entity = self.model->resolver().get(eid);
                    if (!entity) return std::vector<Diagnostic>{};
                    return c.diagnostics(*entity, wanted.value_or(c.settings));
                });
                py::list out;
                for (auto& d : entries) out.append(py::cast(PyGeometryDiagnostic{std::move(d)}));
                return out;
            },
            py::arg("id"), py::arg("settings") = py::none(),
            "geometry_diagnostics($self, id, settings=None)\n--\n\n"
            "What of the product was not meshed, and why: a list of GeometryDiagnostic (empty when\n"
            "everything was meshed). settings=None uses the model's geometry_settings.")
        .def(
            "geometry_summary",
            [](const PyIfcModel& self, py::handle ids, py::handle settings) {
                auto wanted = settings_argument(settings);
                const bool every_product = ids.is_none();
                std::vector<EntityId> products;
                if (!every_product) products = to_entity_id_list(ids, "ids");
                auto counts = with_context(self, [&](GeometryContext& c) {
                    if (every_product) products = products_with_representation(*self.model);
                    std::map<std::string, uint64_t> out;
                    for (EntityId id : products)
                        if (auto entity = self.model->resolver().peek(id))
                            for (const Diagnostic& d : c.diagnostics(*entity, wanted.value_or(c.settings))) ++out[d.item_type];
                    return out;
                });
                py::dict out;
                for (const auto& [type, count] : counts) out[to_py_str(type)] = count;
                return out;
            },
            py::arg("ids") = py::none(), py::arg("settings") = py::none(),
            "geometry_summary($self, ids=None, settings=None)\n--\n\n"
            "Diagnostics counted by item type, over the given products (ids=None: every entity with a\n"
            "Representation): {'IfcBooleanResult': 12, ...}.")
        .def(
            "geometry_items",
            [](const PyIfcModel& self, py::handle id, py::handle settings) {
                EntityId eid = to_entity_id(id, "id");
                auto wanted = settings_argument(settings);
                auto items = with_context(self, [&](GeometryContext& c) {
                    auto entity = self.model->resolver().get(eid);
                    std::vector<ostrel_geometry::ItemRange> out;
                    if (!entity) return out;
                    if (auto mesh = c.element(*entity, wanted.value_or(c.settings))) out = std::move(mesh->items);
                    return out;
                });
                py::list out;
                for (const auto& r : items)
                    out.append(py::make_tuple(r.representation.value, r.item.value,
                                              r.mapped_item.value ? py::object(py::int_(r.mapped_item.value)) : py::object(py::none()),
                                              r.first_triangle, r.triangle_count));
                return out;
            },
            py::arg("id"), py::arg("settings") = py::none(),
            "geometry_items($self, id, settings=None)\n--\n\n"
            "Where each triangle of the product's mesh came from: a list of (representation, item,\n"
            "mapped_item, first_triangle, triangle_count), mapped_item None for items not reached\n"
            "through an IfcMappedItem; in the order of get_geometry's triangles.");
}

}  // namespace ostrel_py
