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
    one row per property of an element (its type object's properties included): ``element_id``,
    ``pset``, ``name``, ``value`` (text, numbers with up to six decimals), ``unit``.
``quantities``
    one row per quantity of an element: ``element_id``, ``name``, ``value`` (a number in the
    file's units), ``unit``, ``kind`` (Length, Area, Volume, Count, Weight or Time).
``spatial``
    one row per node of the spatial tree (the root with no parent): ``parent_id``, ``id``,
    ``node_type`` (Project, Site, Building, Storey, Space, Element, ...), ``ifc_type``,
    ``name``, ``elevation`` (storeys, in file units), ``depth`` (0 at the root).
``lighting``
    one row per light source of each light fixture (a fixture without sources has one row with
    the source columns empty): ``fixture_id``, ``fixture_global_id``, ``fixture_name``,
    ``fixture_type``, ``storey``, ``x``, ``y``, ``z``, ``source_id``, ``source_type``,
    ``color_temperature``, ``luminous_flux``, ``intensity``.

Texts are as the model gives them (STEP escapes are kept). ``write_parquet`` writes each table
to ``<folder>/<table>/part-00000.parquet``, so one model and a dataset of many
(``ostrel.dataset``) are read the same way, for example with DuckDB:
``SELECT ifc_type, count(*) FROM '<folder>/elements/*.parquet' GROUP BY ALL``.
"""
from __future__ import annotations

import os
from typing import Dict, Iterable, List, Optional, Tuple

from ostrel._elements import display_type, placements, type_objects, walk_tree
from ostrel._progress import progress_bar

# Column names and types of every table; "file" comes first everywhere.
SCHEMA: Dict[str, List[Tuple[str, str]]] = {
    "files": [("file", "string"), ("schema", "string"), ("application", "string"), ("entities", "int64"),
              ("elements", "int64"), ("unit_scale", "float64")],
    "elements": [("file", "string"), ("id", "int64"), ("global_id", "string"), ("ifc_type", "string"),
                 ("name", "string"), ("storey_id", "int64"), ("storey", "string"), ("container_id", "int64"),
                 ("type_object_id", "int64"), ("type_object", "string")],
    "properties": [("file", "string"), ("element_id", "int64"), ("pset", "string"), ("name", "string"),
                   ("value", "string"), ("unit", "string")],
    "quantities": [("file", "string"), ("element_id", "int64"), ("name", "string"), ("value", "float64"),
                   ("unit", "string"), ("kind", "string")],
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
        rows["spatial"].append([file, parent.id if parent is not None else None, node.id, node.node_type,
                                display_type(node.entity_type), node.name, node.elevation, depth])
    with progress_bar(progress, total=len(elements), desc="tables", unit="el") as bar:
        for place in elements:
            element_id = place.id
            type_id = typed.get(element_id)
            rows["elements"].append([file, element_id, model.global_id(element_id), place.ifc_type, place.name,
                                     place.storey_id, place.storey, place.container_id, type_id,
                                     model.name(type_id) if type_id is not None else None])
            for pset in model.property_sets(element_id):
                for prop in pset.properties:
                    rows["properties"].append([file, element_id, pset.name, prop.name, prop.value, prop.unit])
            for quantity in model.quantities(element_id):
                rows["quantities"].append([file, element_id, quantity.name, quantity.value, quantity.unit,
                                           quantity.quantity_type])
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
