/*
 * Gives the Python model class lookup by id, membership tests, iteration, unit symbols and a
 * diagnostics report. Lookups go from a Python id through to_entity_id to the model's resolver,
 * and a decoded entity is handed out together with the model's index. Iteration takes a snapshot
 * of the ids and decodes entities step by step. The report is first computed as plain C++ data and
 * then turned into Python dicts, so that the slow part can run without the interpreter lock.
 */
#include "model_protocol.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "convert.hpp"
#include "ostrel/parser/diagnostics.hpp"
#include "ostrel/parser/units.hpp"

namespace ostrel_py {

namespace {

using ostrel_model::EntityId;

// Walks a model's entities in ascending id order. Entities are decoded as they are reached and
// not cached, so a walk over every record does not keep them all.
struct EntityIterator {
    // The iterator holds its own model and index handles instead of pointing back at the Python
    // object it came from. ids is fixed and sorted when the walk starts, and next is the position
    // of the id to try next, from 0 up to ids.size().
    ostrel_model::SharedModel model;
    std::shared_ptr<const ModelIndex> index;
    std::vector<EntityId> ids;
    std::size_t next = 0;
};

py::object optional_line(uint64_t line) { return line ? py::object(py::int_(line)) : py::object(py::none()); }

py::dict finding(const char* kind, py::object id, py::object line, const std::string& message) {
    py::dict out;
    out["kind"] = kind;
    out["id"] = std::move(id);
    out["line"] = std::move(line);
    out["message"] = to_py_str(message);
    return out;
}

std::string lines_text(const std::vector<uint64_t>& lines) {
    std::string out;
    for (uint64_t line : lines) {
        if (!out.empty()) out += ", ";
        out += std::to_string(line);
    }
    return out;
}

py::list diagnostics_list(const ostrel_parser::FileDiagnostics& d) {
    py::list out;
    if (!d.complete)
        out.append(finding("truncated", py::none(), py::none(), "the file ends before END-ISO-10303-21; (it may be cut short)"));
    for (const auto& s : d.skipped) {
        py::dict f = finding("skipped_record", py::none(), optional_line(s.line), "record #" + s.number + " is skipped: " + s.reason);
        f["number"] = to_py_str(s.number);
        out.append(f);
    }
    for (const auto& m : d.malformed)
        out.append(finding("malformed", py::int_(m.id.value), optional_line(m.line),
                           "record " + m.id.text() + " does not decode: " + m.reason));
    for (const auto& dup : d.duplicates) {
        py::dict f = finding("duplicate", py::int_(dup.id.value), optional_line(dup.kept_line),
                             "instance number " + dup.id.text() + " is given to " + std::to_string(dup.dropped_lines.size() + 1) +
                                 " records; the one on line " + std::to_string(dup.kept_line) +
                                 " is kept, " + (dup.dropped_lines.size() == 1 ? "the one on line " : "those on lines ") +
                                 lines_text(dup.dropped_lines) + (dup.dropped_lines.size() == 1 ? " is dropped" : " are dropped"));
        py::list dropped;
        for (uint64_t line : dup.dropped_lines) dropped.append(line);
        f["dropped_lines"] = dropped;
        out.append(f);
    }
    for (const auto& r : d.dangling_examples) {
        py::dict f = finding("dangling_reference", py::int_(r.from.value), py::none(),
                             r.from.text() + " refers to " + r.to.text() + ", which does not exist");
        f["reference"] = r.to.value;
        out.append(f);
    }
    // Summary entry for when there are more dangling references than examples: 37 references with
    // 10 examples give ten findings and then this one with count 37, while 10 with 10 give no
    // summary. It has 'count' in place of 'reference', which tells it apart.
    if (d.dangling_count > d.dangling_examples.size()) {
        py::dict f = finding("dangling_reference", py::none(), py::none(),
                             std::to_string(d.dangling_count) + " references in all name records that do not exist; the first " +
                                 std::to_string(d.dangling_examples.size()) + " are listed");
        f["count"] = d.dangling_count;
        out.append(f);
    }
    return out;
}

}  // namespace

void add_model_protocol(py::module_& m, py::class_<PyIfcModel>& model_class) {
    py::class_<EntityIterator>(m, "EntityIterator", "Iterator over a model's entities in ascending id order")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", [](EntityIterator& it) -> py::object {
            // The position moves on before the result is tested, so an id whose record yields no
            // entity is passed over and not retried. At the end next stays at ids.size(), and
            // further calls raise StopIteration again.
            while (it.next < it.ids.size())
                if (auto e = it.model->resolver().peek(it.ids[it.next++])) return py::cast(Entity{std::move(e), it.index});
            throw py::stop_iteration();
        });

    model_class
        .def("__getitem__",
             [](const PyIfcModel& self, py::object id) -> py::object {
                 EntityId eid = to_entity_id(id, "id");
                 const auto& resolver = self.model->resolver();
                 if (auto e = resolver.get(eid)) return py::cast(Entity{std::move(e), self.index});
                 // Asked after the lookup has failed, to tell a record that exists but does not
                 // decode from an id that is absent. Both raise KeyError, with different messages.
                 if (auto reason = ostrel_parser::malformed_reason(resolver, eid))
                     throw py::key_error("Entity " + eid.text() + " is malformed and cannot be decoded: " + *reason);
                 throw py::key_error("Entity #" + std::to_string(eid.value) + " not found");
             })
        .def("__contains__",
             [](const PyIfcModel& self, py::object id) {
                 EntityId eid;
                 try {
                     eid = to_entity_id(id, "id");
                 } catch (py::error_already_set& e) {
                     if (e.matches(PyExc_OverflowError)) return false;  // no entity has a negative or huge id
                     throw;
                 }
                 // Uses the same lookup as __getitem__, so membership and model[id] agree, and a
                 // malformed record counts as absent.
                 return self.model->resolver().get(eid) != nullptr;
             })
        .def("__iter__",
             [](const PyIfcModel& self) {
                 EntityIterator it{self.model, self.index, self.model->resolver().all_ids(), 0};
                 // The linear check saves the sort when the resolver already returns the ids in
                 // order; ascending order is what the iterator promises.
                 if (!std::is_sorted(it.ids.begin(), it.ids.end())) std::sort(it.ids.begin(), it.ids.end());
                 return it;
             })
        .def_property_readonly(
            "units",
            [](const PyIfcModel& self) {
                ostrel_parser::UnitSymbols units = ostrel_parser::extract_unit_symbols(self.model->resolver());
                py::dict out;
                out["length"] = to_py_str(units.length);
                out["area"] = to_py_str(units.area);
                out["volume"] = to_py_str(units.volume);
                out["mass"] = to_py_str(units.mass);
                out["time"] = to_py_str(units.time);
                return out;
            },
            "Symbols of the file's units for length, area, volume, mass and time (e.g. {'length': 'mm', ...}),\n"
            "SI where the file names none: what quantities and storey elevations are given in")
        .def(
            "diagnostics",
            [](const PyIfcModel& self) {
                // Declared outside the inner block so that the result outlives it: the lock is
                // taken back at the closing brace, before diagnostics_list creates Python objects.
                ostrel_parser::FileDiagnostics d;
                {
                    py::gil_scoped_release release;
                    d = ostrel_parser::diagnose(*self.model);
                }
                return diagnostics_list(d);
            },
            "diagnostics($self)\n--\n\n"
            "What the lazy reader passes over, as a list of dicts (empty when nothing is wrong)\n\n"
            "Each finding has the keys kind, id, line and message. Kinds: 'truncated' (no\n"
            "END-ISO-10303-21; after the last record), 'skipped_record' (an instance number too large),\n"
            "'malformed' (a record that does not decode), 'duplicate' (an instance number given to\n"
            "several records: the last is kept; also 'dropped_lines'), 'dangling_reference' (a\n"
            "reference to a record that does not exist: the first ten, with 'reference', then one with\n"
            "the total 'count'). Decodes every record once, without caching.");
}

}  // namespace ostrel_py
