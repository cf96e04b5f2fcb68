"""A model as analytics tables, and their Parquet form.

Tables (every one has a ``file`` column naming the model it came from; ids are the model's
instance numbers, unique within one file):

``files``
    one row per model: ``schema``, ``application`` (the header's originating system),
    ``entities``, ``elements``, ``unit_scale`` (metres per file length unit).
``elements``
    one row per element of the spatial tree: ``id``, ``global_id``, ``ifc_type``, ``name``,
    ``storey_id`` and ``storey`` (the storey above it in the tree, if any), ``container_id`` (its
    parent in the tree: the storey, space or element it belongs to), ``type_object_id`` and
    ``type_object`` (its type object's name).
``properties``
    one row per property of an element as ``get_psets`` gives them (its type object's sets first,
    overridden by its own property by property): ``element_id``, ``pset``, ``pset_id``, ``name``,
    ``value`` (as text: strings as they are, other values as JSON), ``value_type`` (bool, int,
    float, text, list, dict or entity) and the typed value in one of ``value_bool``,
    ``value_int`` (also an entity's id), ``value_float`` (also ints), ``value_text``; ``unit``.
``quantities``
    one row per quantity of an element: ``element_id``, ``qset``, ``qset_id``, ``name``, ``value``
    (a number in the file's units; empty for a complex quantity), ``unit``, ``kind`` (Length,
    Area, Volume, Count, Weight or Time).
``spatial``
    one row per node of the spatial tree (the root with no parent): ``parent_id``, ``id``,
    ``node_type`` (Project, Site, Building, Storey, Space, Element, ...), ``ifc_type``,
    ``name``, ``elevation`` (storeys, in file units), ``depth`` (0 at the root).
``lighting``
    one row per light source of each light fixture (a fixture without sources has one row with
    the source columns empty): ``fixture_id``, ``fixture_global_id``, ``fixture_name``,
    ``fixture_type``, ``storey``, ``x``, ``y``, ``z``, ``source_id``, ``source_type``,
    ``color_temperature``, ``luminous_flux``, ``intensity``.

Texts are decoded (STEP escapes such as ``\\X2\\...\\X0\\`` become the characters they stand for). ``write_parquet`` writes each table
to ``<folder>/<table>/part-00000.parquet``, so one model and a dataset of many
(``ostrel.dataset``) are read the same way, for example with DuckDB:
``SELECT ifc_type, count(*) FROM '<folder>/elements/*.parquet' GROUP BY ALL``.
"""
from __future__ import annotations

import json
import os
from typing import Dict, Iterable, List, Optional, Tuple

from ostrel import decode_step_text
from ostrel._elements import placements, type_and_name, type_objects, walk_tree
from ostrel._progress import progress_bar

# Column names and types of every table; "file" comes first everywhere.
SCHEMA: Dict[str, List[Tuple[str, str]]] = {
    "files": [("file", "string"), ("schema", "string"), ("application", "string"), ("entities", "int64"),
              ("elements", "int64"), ("unit_scale", "float64")],
    "elements": [("file", "string"), ("id", "int64"), ("global_id", "string"), ("ifc_type", "string"),
                 ("name", "string"), ("storey_id", "int64"), ("storey", "string"), ("container_id", "int64"),
                 ("type_object_id", "int64"), ("type_object", "string")],
    "properties": [("file", "string"), ("element_id", "int64"), ("pset", "string"), ("pset_id", "int64"),
                   ("name", "string"), ("value", "string"), ("value_type", "string"), ("value_bool", "bool_"),
                   ("value_int", "int64"), ("value_float", "float64"), ("value_text", "string"), ("unit", "string")],
    "quantities": [("file", "string"), ("element_id", "int64"), ("qset", "string"), ("qset_id", "int64"),
                   ("name", "string"), ("value", "float64"), ("unit", "string"), ("kind", "string")],
    "spatial": [("file", "string"), ("parent_id", "int64"), ("id", "int64"), ("node_type", "string"),
                ("ifc_type", "string"), ("name", "string"), ("elevation", "float64"), ("depth", "int64")],
    "lighting": [("file", "string"), ("fixture_id", "int64"), ("fixture_global_id", "string"),
                 ("fixture_name", "string"), ("fixture_type", "string"), ("storey", "string"), ("x", "float64"),
                 ("y", "float64"), ("z", "float64"), ("source_id", "int64"), ("source_type", "string"),
                 ("color_temperature", "float64"), ("luminous_flux", "float64"), ("intensity", "float64")],
}
MODEL_TABLES = tuple(SCHEMA)

Rows = Dict[str, List[list]]


def model_rows(model, file: str, progress: bool = False) -> Rows:
    """The rows of every table for one model, as lists in column order."""
    rows: Rows = {name: [] for name in SCHEMA}
    tree = placements(model)
    typed = type_objects(model)
    elements = [p for p in tree.values() if p.node_type == "Element"]
    rows["files"].append([file, model.schema_version, model.metadata.originating_system, model.entity_count,
                          len(elements), model.unit_scale])
    for node, parent, depth in walk_tree(model):
        place = tree[node.id]
        rows["spatial"].append([file, parent.id if parent is not None else None, node.id, node.node_type,
                                place.ifc_type, place.name, node.elevation, depth])
    with progress_bar(progress, total=len(elements), desc="tables", unit="el") as bar:
        for place in elements:
            element_id = place.id
            type_id = typed.get(element_id)
            rows["elements"].append([file, element_id, model.global_id(element_id), place.ifc_type, place.name,
                                     place.storey_id, place.storey, place.container_id, type_id,
                                     type_and_name(model, type_id)[1] if type_id is not None else None])
            rows["properties"].extend(_property_rows(model, file, element_id))
            rows["quantities"].extend(_quantity_rows(model, file, element_id))
            bar.update()
    for fixture in model.extract_lighting().fixtures():
        x, y, z = fixture["position"]
        fixture_type = fixture["fixture_type"]
        head = [file, fixture["id"], fixture["global_id"], fixture["name"],
                fixture_type["name"] if fixture_type else None, fixture["storey"], x, y, z]
        for source in fixture["light_sources"] or [None]:
            if source is None:
                rows["lighting"].append(head + [None] * 5)
            else:
                rows["lighting"].append(head + [source["id"], source["source_type"], source["color_temperature"],
                                                source["luminous_flux"], source["intensity"]])
    return rows


def typed_columns(value) -> list:
    """value (text), value_type, value_bool, value_int, value_float, value_text of a property
    value as get_psets gives it."""
    if value is None:
        return [None, None, None, None, None, None]
    if isinstance(value, bool):
        return [json.dumps(value), "bool", value, None, None, None]
    if isinstance(value, int):
        return [str(value), "int", None, value, float(value), None]
    if isinstance(value, float):
        return [repr(value), "float", None, None, value, None]
    if isinstance(value, str):
        return [value, "text", None, None, None, value]
    if isinstance(value, (list, tuple, dict)):
        kind = "dict" if isinstance(value, dict) else "list"
        return [json.dumps(value, ensure_ascii=False, default=str), kind, None, None, None, None]
    entity_id = getattr(value, "id", None)  # a reference to an entity
    return [str(value), "entity", None, int(entity_id) if entity_id is not None else None, None, None]


def _decoded(text: Optional[str]) -> Optional[str]:
    return decode_step_text(text) if text else text


def _property_rows(model, file: str, element_id: int) -> List[list]:
    """The element's properties as it has them: its type's sets overridden by its own, property
    by property (``get_psets``); the unit from the property's own record."""
    units: Dict[Tuple[str, str], Optional[str]] = {}
    for pset in model.property_sets(element_id):
        for prop in pset.properties:
            units.setdefault((_decoded(pset.name), _decoded(prop.name)), prop.unit)
    rows = []
    for set_name, values in model.get_psets(element_id, psets_only=True).items():
        set_id = values.get("id")
        for name, value in values.items():
            if name != "id":
                rows.append([file, element_id, set_name, set_id, name, *typed_columns(value),
                             units.get((set_name, name))])
    return rows


def _quantity_rows(model, file: str, element_id: int) -> List[list]:
    """The element's quantities by quantity set; unit and kind from the quantity's record
    (matched by name, in order). A complex quantity has no single value: its value is empty."""
    records: Dict[str, list] = {}
    for quantity in model.quantities(element_id):
        records.setdefault(_decoded(quantity.name), []).append(quantity)
    rows = []
    for set_name, values in model.get_psets(element_id, qtos_only=True).items():
        set_id = values.get("id")
        for name, value in values.items():
            if name == "id":
                continue
            matches = records.get(name)
            record = matches.pop(0) if matches else None
            number = float(value) if isinstance(value, (int, float)) and not isinstance(value, bool) else None
            rows.append([file, element_id, set_name, set_id, name, number, record.unit if record else None,
                         record.quantity_type if record else None])
    return rows


def error_rows(file: str, stage: str, error: BaseException) -> List[list]:
    return [[file, stage, type(error).__name__, str(error)]]


ERRORS_SCHEMA = [("file", "string"), ("stage", "string"), ("error", "string"), ("message", "string")]


def require_pyarrow():
    try:
        import pyarrow
        import pyarrow.parquet
    except ImportError as error:
        raise ImportError("Parquet tables need pyarrow: pip install 'ostrel[analytics]'") from error
    return pyarrow


def arrow_table(columns: List[Tuple[str, str]], rows: List[list]):
    """An Arrow table of the given columns from rows in column order."""
    pa = require_pyarrow()
    schema = pa.schema([(name, getattr(pa, kind)()) for name, kind in columns])
    data = [list(column) for column in zip(*rows)] if rows else [[] for _ in columns]
    return pa.table(data, schema=schema)


def clear_tables(folder, tables: Iterable[str]) -> None:
    """Remove the part files an earlier run left in these tables' folders (and nothing else),
    so that a new run replaces its tables instead of mixing with them."""
    for table in tables:
        directory = os.path.join(os.fspath(folder), table)
        if os.path.isdir(directory):
            for name in os.listdir(directory):
                if name.startswith("part-") and name.endswith(".parquet"):
                    os.remove(os.path.join(directory, name))


def write_parquet(model, folder, file: Optional[str] = None, progress: bool = False) -> Dict[str, int]:
    """Write the model's tables under ``folder`` (see the module's description); returns the row
    count of each table. ``file`` is the value of the ``file`` column (default: empty)."""
    pa = require_pyarrow()
    rows = model_rows(model, file or "", progress=progress)
    clear_tables(folder, SCHEMA)
    for table, table_rows in rows.items():
        directory = os.path.join(os.fspath(folder), table)
        os.makedirs(directory, exist_ok=True)
        pa.parquet.write_table(arrow_table(SCHEMA[table], table_rows), os.path.join(directory, "part-00000.parquet"))
    return {table: len(table_rows) for table, table_rows in rows.items()}
