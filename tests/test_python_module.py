"""The module's Python contract: names, order, docstrings, signatures, argument errors."""
import inspect

import pytest

import ostrel
from conftest import step

DOCS = {
    "parse": ("(content)", "Convenience: parse IFC content from a string"),
}

MODEL_METHODS = {
    "parse": ("(content)", "Parse IFC content from a string"),
    "parse_with_options": ("(content, spatial_tree=True, properties=True)", "Parse with explicit options"),
    "parse_with_progress": ("(content, callback)", "Parse with a progress callback fn(phase: str, progress: float)"),
    "get": ("($self, id)", "Get entity by ID"),
    "entities_by_type": ("($self, name)", 'Get all entities of a given type name (e.g. "IfcWall")'),
    "all_ids": ("($self)", "All entity IDs in the model"),
    "count_by_type": ("($self, name)", "Count entities of a given type name"),
    "property_sets": ("($self, id)", "Get all property sets for an entity"),
    "quantities": ("($self, id)", "Get all quantities for an entity"),
    "get_property": ("($self, id, name)", "Get a specific property by name across all property sets"),
    "global_id": ("($self, id)", "Get entity GlobalId (IFC GUID)"),
    "name": ("($self, id)", "Get entity name"),
    "description": ("($self, id)", "Get entity description"),
    "spatial_tree": ("($self)", "Get the spatial hierarchy tree (root is typically IfcProject)"),
    "storeys": ("($self)", "Get all building storeys"),
    "elements_in_storey": ("($self, storey_id)", "Get element IDs contained in a storey"),
    "search": ("($self, query)", "Search entities by name or type (case-insensitive)"),
    "all_elements": ("($self)", "Get all building element IDs"),
}

PROPERTIES = {
    ostrel.IfcModel: {
        "metadata": "Model metadata (schema, author, system, etc.)",
        "unit_scale": "Unit scale factor (file units to meters)",
        "schema_version": "IFC schema version string",
        "entity_count": "Total entity count",
    },
    ostrel.Entity: {
        "id": "Entity ID number",
        "ifc_type": 'IFC type name (e.g. "IFCWALL")',
        "has_geometry": "Whether this entity type typically has geometry",
        "is_spatial": "Whether this entity is a spatial structure element",
    },
    ostrel.ModelMetadata: {
        "schema_version": 'IFC schema version (e.g. "IFC2X3", "IFC4", "IFC4X3")',
        "originating_system": "Originating CAD application",
        "preprocessor_version": "Preprocessor version",
        "file_name": "File name from header",
        "file_description": "File description",
        "author": "Author",
        "organization": "Organization",
        "timestamp": "Timestamp",
    },
    ostrel.SpatialNode: {
        "id": "Entity ID",
        "node_type": "Node type (Project, Site, Building, Storey, Space, Element, Facility, FacilityPart)",
        "name": "Display name",
        "entity_type": 'IFC entity type name (e.g. "IfcWall")',
        "elevation": "Elevation in meters (for storeys)",
        "has_geometry": "Whether this entity has geometry",
        "children": "Child nodes",
    },
    ostrel.StoreyInfo: {
        "id": "Entity ID", "name": "Storey name", "elevation": "Elevation in meters",
        "element_count": "Number of elements in this storey",
    },
    ostrel.Property: {
        "name": "Property name", "value": "Property value as string", "unit": "Unit of measurement (if applicable)",
    },
    ostrel.Quantity: {
        "name": "Quantity name", "value": "Numeric value", "unit": "Unit of measurement",
        "quantity_type": "Quantity type (Length, Area, Volume, Count, Weight, Time)",
    },
    ostrel.PropertySet: {
        "name": 'Property set name (e.g. "Pset_WallCommon")', "properties": "All properties in this set",
    },
}

CLASS_DOCS = {
    ostrel.IfcModel: "Central IFC model class \u2014 wraps a parsed IFC file\n\nProvides access to entities, properties, "
                     "spatial structure, geometry,\nand lighting data through a single Pythonic interface.",
    ostrel.Entity: "Wrapper around a decoded IFC entity",
    ostrel.ModelMetadata: "Model metadata from the IFC file header",
    ostrel.SpatialNode: "A node in the IFC spatial hierarchy tree",
    ostrel.StoreyInfo: "Building storey information",
    ostrel.Property: "A single IFC property (name/value/unit)",
    ostrel.PropertySet: "A property set containing multiple properties",
    ostrel.Quantity: "A quantity value with type and unit",
}


def test_module_doc():
    assert ostrel.__doc__ == "Python bindings for the ostrel IFC parser."


def test_all_lists_registered_names_in_order():
    names = list(ostrel.__all__)
    assert all(hasattr(ostrel, n) for n in names) and len(set(names)) == len(names)
    assert names[:13] == ["IfcModel", "Entity", "MeshData", "ModelMetadata", "SpatialNode", "StoreyInfo", "Property",
                          "PropertySet", "Quantity", "LightingExport", "from_file", "parse", "parse_auto"]
    assert "OstrelWarning" in names[13:]


def test_warning_class():
    assert issubclass(ostrel.OstrelWarning, UserWarning) and ostrel.OstrelWarning.__module__ == "ostrel"
    assert "file name passed as text" in ostrel.OstrelWarning.__doc__


@pytest.mark.parametrize("name, sig_doc", DOCS.items())
def test_module_function_docs(name, sig_doc):
    fn = getattr(ostrel, name)
    assert (fn.__text_signature__, fn.__doc__) == sig_doc


@pytest.mark.parametrize("name, sig_doc", MODEL_METHODS.items())
def test_model_method_docs(name, sig_doc):
    fn = getattr(ostrel.IfcModel, name)
    assert (fn.__text_signature__, fn.__doc__) == sig_doc


def test_signature_is_introspectable():
    assert str(inspect.signature(ostrel.IfcModel.parse_with_options)) == "(content, spatial_tree=True, properties=True)"


@pytest.mark.parametrize("cls, props", PROPERTIES.items(), ids=lambda c: getattr(c, "__name__", ""))
def test_property_docs(cls, props):
    for name, doc in props.items():
        attr = inspect.getattr_static(cls, name)
        assert isinstance(attr, property), name
        assert attr.__doc__ == doc, name


@pytest.mark.parametrize("cls, doc", CLASS_DOCS.items(), ids=lambda c: getattr(c, "__name__", ""))
def test_class_docs_and_no_constructor(cls, doc):
    assert cls.__doc__ == doc
    with pytest.raises(TypeError):
        cls()


def test_model_member_order():
    expected = ["parse", "parse_auto", "from_file", "parse_with_options", "parse_with_progress", "metadata",
                "unit_scale", "schema_version", "get", "entities_by_type", "all_ids", "entity_count", "count_by_type",
                "property_sets", "quantities", "get_property", "global_id", "name", "description", "spatial_tree",
                "storeys", "elements_in_storey", "search", "all_elements", "get_geometry", "batch_geometry",
                "extract_lighting", "lighting_json"]
    present = [k for k in ostrel.IfcModel.__dict__ if k in expected]
    assert present == [k for k in expected if k in present]


def test_entity_method_docs():
    cases = {
        "get": ("($self, index)", "Get attribute at index as a native Python value"),
        "get_ref": ("($self, index)", "Get entity reference at index (returns int or None)"),
        "get_string": ("($self, index)", "Get string value at index"),
        "get_float": ("($self, index)", "Get float value at index"),
        "get_integer": ("($self, index)", "Get integer value at index"),
        "get_bool": ("($self, index)", "Get boolean value at index"),
        "get_enum": ("($self, index)", "Get enum string at index"),
        "attributes": ("($self)", "Get all attributes as a list of native Python values"),
    }
    for name, sig_doc in cases.items():
        fn = getattr(ostrel.Entity, name)
        assert (fn.__text_signature__, fn.__doc__) == sig_doc, name
    assert [k for k in ostrel.Entity.__dict__ if k in cases] == list(cases)


def test_other_class_method_docs():
    assert (ostrel.Quantity.formatted.__text_signature__, ostrel.Quantity.formatted.__doc__) == (
        "($self)", 'Formatted value with unit (e.g. "12.5 m")')
    assert (ostrel.PropertySet.get.__text_signature__, ostrel.PropertySet.get.__doc__) == (
        "($self, name)", "Get a property by name")
    assert ostrel.SpatialNode.element_count.__doc__ == "Total element count (recursive)"
    assert ostrel.SpatialNode.element_ids.__doc__ == "All element IDs in this subtree"
    assert (ostrel.SpatialNode.find.__text_signature__, ostrel.SpatialNode.find.__doc__) == (
        "($self, id)", "Find a node by entity ID (recursive)")


MODEL = step("#1=IFCWALL('g',$,'W',$,$,$,$,$,$);")


@pytest.mark.parametrize(
    "call, exc, arg",
    [
        (lambda m: m.get("1"), TypeError, "id"),
        (lambda m: m.get(1.0), TypeError, "id"),
        (lambda m: m.get(-1), OverflowError, "id"),
        (lambda m: m.get(2 ** 32), OverflowError, "id"),
        (lambda m: m.name(-1), OverflowError, "id"),
        (lambda m: m[2 ** 40], OverflowError, "id"),
        (lambda m: m.elements_in_storey("x"), TypeError, "storey_id"),
        (lambda m: m.search(5), TypeError, "query"),
        (lambda m: m.entities_by_type(None), TypeError, "name"),
        (lambda m: m.get_property(1, 2), TypeError, "name"),
        (lambda m: m[1].get(-1), OverflowError, "index"),
        (lambda m: m[1].get_string("0"), TypeError, "index"),
        (lambda m: ostrel.parse(b"bytes"), TypeError, "content"),
        (lambda m: ostrel.IfcModel.parse_with_options(MODEL, spatial_tree=1), TypeError, "spatial_tree"),
    ],
)
def test_argument_errors_name_the_argument(call, exc, arg):
    model = ostrel.parse(MODEL)
    with pytest.raises(exc, match=f"'{arg}'"):
        call(model)


def test_ids_accept_index_objects_and_the_full_range():
    model = ostrel.parse(step("#4294967295=IFCWALL('g');"))

    class Idx:
        def __index__(self):
            return 4294967295

    assert model.get(Idx()).get(0) == "g"
    assert model[4294967295].id == 4294967295
    assert model[4294967295].get(2 ** 64 - 1) is None
    with pytest.raises(OverflowError, match="'index'"):
        model[4294967295].get(2 ** 64)


def test_keyword_arguments():
    model = ostrel.parse(content=MODEL)
    assert model.get(id=1).id == 1
    assert ostrel.IfcModel.parse_with_options(content=MODEL, properties=False, spatial_tree=True).get(1).id == 1
