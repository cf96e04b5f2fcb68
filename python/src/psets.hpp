#pragma once
// Property and quantity sets the way IfcOpenShell users know them, and an element's spatial
// container.

#include <pybind11/pybind11.h>

#include "classes.hpp"
#include "schema_values.hpp"

namespace ostrel_py {

struct PsetOptions {
    bool psets_only = false;
    bool qtos_only = false;
    bool should_inherit = true;
};

// {set name: {property name: value, ..., "id": set id}}: for an occurrence, its type's sets
// first, then its own sets, which override the type's property by property (and take over
// "id"); quantity sets under their own names. Values are typed: bool (None for an unknown
// logical), int, float, decoded str, lists for enumerated and list values, dicts for bounded,
// table and complex values.
py::dict get_psets(const SharedIndex& index, const ostrel_model::DecodedEntity& element, const PsetOptions& options);

// The spatial structure element that contains the element, directly or through the element it
// is part of; None when there is none.
py::object spatial_container(const Entity& element);

// Entity.get_info(): the id, the type and every attribute by name.
py::dict entity_info(const Entity& self);

}  // namespace ostrel_py
