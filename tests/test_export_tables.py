"""Parquet tables of a model: their schema, their rows against the model's own answers, and a
DuckDB query over them."""
import pytest

import ostrel
from conftest import STEP_DIR, requires_step_fixtures, step

pa = pytest.importorskip("pyarrow")
pq = pytest.importorskip("pyarrow.parquet")
duckdb = pytest.importorskip("duckdb")

from ostrel.tables import SCHEMA, model_rows, write_parquet  # noqa: E402
from test_export_gltf import MODEL  # noqa: E402

PROPERTIES = (
    "#300=IFCPROPERTYSINGLEVALUE('IsExternal',$,IFCBOOLEAN(.T.),$);",
    "#301=IFCPROPERTYSINGLEVALUE('Width',$,IFCLENGTHMEASURE(0.25),$);",
    "#302=IFCPROPERTYSET('ps',$,'Pset_WallCommon',$,(#300,#301));",
    "#303=IFCRELDEFINESBYPROPERTIES('r',$,$,$,(#1),#302);",
    "#310=IFCQUANTITYVOLUME('NetVolume',$,$,6.,$);",
    "#311=IFCELEMENTQUANTITY('q',$,'Qto_WallBaseQuantities',$,$,(#310));",
    "#312=IFCRELDEFINESBYPROPERTIES('r2',$,$,$,(#1),#311);",
    "#320=IFCWALLTYPE('t',$,'Type A',$,$,$,$,$,$,.STANDARD.);",
    "#321=IFCRELDEFINESBYTYPE('d',$,$,$,(#1),#320);",
)


def model():
    text = MODEL.replace("ENDSEC;\nEND-ISO", "\n".join(PROPERTIES) + "\nENDSEC;\nEND-ISO")
    return ostrel.parse(text)


def read(folder, table):
    return pq.read_table(folder / table)


def test_every_table_has_its_documented_schema(tmp_path):
    counts = write_parquet(model(), tmp_path, file="m.ifc")
    assert set(counts) == set(SCHEMA)
    for table, columns in SCHEMA.items():
        schema = read(tmp_path, table).schema
        arrow_names = {"float64": "double", "bool_": "bool"}
        assert [(f.name, str(f.type)) for f in schema] == [(n, arrow_names.get(t, t)) for n, t in columns]
        assert read(tmp_path, table).num_rows == counts[table]


def test_rows(tmp_path):
    write_parquet(model(), tmp_path, file="m.ifc")
    elements = read(tmp_path, "elements").to_pylist()
    assert elements == [
        {"file": "m.ifc", "id": 1, "global_id": "wallguid0000000000000", "ifc_type": "IfcWall", "name": "Wall A",
         "storey_id": 61, "storey": "Level 1", "container_id": 61, "type_object_id": 320, "type_object": "Type A"},
        {"file": "m.ifc", "id": 4, "global_id": "windowguid00000000000", "ifc_type": "IfcWindow", "name": "Win",
         "storey_id": 61, "storey": "Level 1", "container_id": 61, "type_object_id": None, "type_object": None},
    ]
    properties = read(tmp_path, "properties").to_pylist()
    common = {"file": "m.ifc", "element_id": 1, "pset": "Pset_WallCommon", "pset_id": 302, "unit": None}
    assert properties == [
        {**common, "name": "IsExternal", "value": "true", "value_type": "bool", "value_bool": True,
         "value_int": None, "value_float": None, "value_text": None},
        {**common, "name": "Width", "value": "0.25", "value_type": "float", "value_bool": None,
         "value_int": None, "value_float": 0.25, "value_text": None},
    ]
    quantity, = read(tmp_path, "quantities").to_pylist()
    assert quantity == {"file": "m.ifc", "element_id": 1, "qset": "Qto_WallBaseQuantities", "qset_id": 311,
                        "name": "NetVolume", "value": 6.0, "unit": "m³", "kind": "Volume"}
    spatial = read(tmp_path, "spatial").to_pylist()
    assert [(s["parent_id"], s["id"], s["node_type"], s["depth"]) for s in spatial] == [
        (None, 60, "Project", 0), (60, 61, "Storey", 1), (61, 1, "Element", 2), (61, 4, "Element", 2)]
    assert spatial[1]["elevation"] == 0.0 and spatial[1]["name"] == "Level 1"
    files, = read(tmp_path, "files").to_pylist()
    assert files == {"file": "m.ifc", "schema": "IFC4", "application": "Sys 2", "entities": model().entity_count,
                     "elements": 2, "unit_scale": 1.0}


def test_lighting_rows_one_per_source():
    text = step(
        "#1=IFCLIGHTFIXTURE('f',$,'Lamp',$,$,$,#2,$,$);",
        "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));",
        "#3=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#4,#5));",
        "#4=IFCLIGHTSOURCEGONIOMETRIC('a',$,$,$,$,$,3000.,100.,$,$);",
        "#5=IFCLIGHTSOURCEGONIOMETRIC('b',$,$,$,$,$,$,200.,$,$);",
        "#6=IFCLIGHTFIXTURE('g',$,'Bare',$,$,$,$,$,$);",
    )
    rows = model_rows(ostrel.parse(text), "l.ifc")["lighting"]
    columns = [name for name, _ in SCHEMA["lighting"]]
    picked = [{k: row[columns.index(k)] for k in ("fixture_id", "fixture_name", "source_id", "color_temperature",
                                                  "luminous_flux")} for row in rows]
    assert picked == [
        {"fixture_id": 1, "fixture_name": "Lamp", "source_id": 4, "color_temperature": 3000.0, "luminous_flux": 100.0},
        {"fixture_id": 1, "fixture_name": "Lamp", "source_id": 5, "color_temperature": None, "luminous_flux": 200.0},
        {"fixture_id": 6, "fixture_name": "Bare", "source_id": None, "color_temperature": None, "luminous_flux": None},
    ]


def test_empty_model_writes_empty_tables(tmp_path):
    counts = write_parquet(ostrel.parse(""), tmp_path)
    assert counts == {"files": 1, "elements": 0, "properties": 0, "quantities": 0, "spatial": 0, "lighting": 0}
    assert read(tmp_path, "elements").num_rows == 0 and read(tmp_path, "files").num_rows == 1


def test_writing_again_replaces_the_tables_and_nothing_else(tmp_path):
    (tmp_path / "elements").mkdir()
    (tmp_path / "elements" / "part-00007.parquet").write_bytes(b"stale")
    (tmp_path / "notes.txt").write_text("mine")
    write_parquet(model(), tmp_path, file="a")
    write_parquet(model(), tmp_path, file="b")
    assert sorted(p.name for p in (tmp_path / "elements").iterdir()) == ["part-00000.parquet"]
    assert set(read(tmp_path, "elements").column("file").to_pylist()) == {"b"}
    assert (tmp_path / "notes.txt").read_text() == "mine"


def test_duckdb_query(tmp_path):
    write_parquet(model(), tmp_path, file="m.ifc")
    query = f"""
        SELECT e.storey, e.ifc_type, q.name, sum(q.value) AS total
        FROM '{tmp_path}/quantities/*.parquet' q
        JOIN '{tmp_path}/elements/*.parquet' e ON e.file = q.file AND e.id = q.element_id
        GROUP BY ALL ORDER BY ALL"""
    assert duckdb.connect().execute(query).fetchall() == [("Level 1", "IfcWall", "NetVolume", 6.0)]


@requires_step_fixtures
@pytest.mark.parametrize("name", ["archicad11_institute.ifc", "archicad2018_ifc4_walls.ifc"])
def test_real_files_agree_with_the_model(tmp_path, name):
    m = ostrel.from_file(str(STEP_DIR / name))
    counts = write_parquet(m, tmp_path, file=name)
    elements = set(m.all_elements())
    assert counts["elements"] == len(elements)
    psets = {i: m.get_psets(i, psets_only=True) for i in elements}
    assert counts["properties"] == sum(len(v) - 1 for sets in psets.values() for v in sets.values())
    assert counts["quantities"] == sum(len(v) - 1 for i in elements for v in m.get_psets(i, qtos_only=True).values())
    typed = {(r["element_id"], r["pset"], r["name"]): r for r in read(tmp_path, "properties").to_pylist()}
    for element, sets in psets.items():
        for set_name, values in sets.items():
            for key, value in values.items():
                if key == "id":
                    continue
                row = typed[element, set_name, key]
                column = {"bool": "value_bool", "int": "value_int", "float": "value_float", "text": "value_text"}
                if row["value_type"] in column:
                    assert row[column[row["value_type"]]] == value
    db = duckdb.connect()
    types = dict(db.execute(f"SELECT ifc_type, count(*) FROM '{tmp_path}/elements/*.parquet' GROUP BY ALL").fetchall())
    assert sum(types.values()) == len(elements)
    assert types["IfcWallStandardCase"] == sum(m[i].is_a() == "IfcWallStandardCase" for i in elements)
