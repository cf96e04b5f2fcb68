"""parse_auto and from_file: format detection and reading files."""
import pytest

import ostrel
from conftest import IFCX_DIR, STEP_DIR, read_fixture, step

requires_ifcx = pytest.mark.skipif(not IFCX_DIR.is_dir(), reason=f"real IFCX fixtures not found at {IFCX_DIR}")
IFCX = '{"header": {"id": "x", "ifcxVersion": "v", "dataVersion": "d"}, "data": [{"path": "a"}]}'
STEP = step("#1=IFCWALL('w',$,'W',$,$,$,$,$,$);")


@pytest.mark.parametrize(
    "text, entities, schema",
    [(IFCX, 1, "IFC5 (v)"), ("  \n\t" + IFCX, 1, "IFC5 (v)"), ("\ufeff" + IFCX, 1, "IFC5 (v)"),
     (STEP, 1, "IFC4"), ("\ufeff" + STEP, 1, "IFC4"), ("[1, 2]", 0, ""), ("", 0, ""), ("   \n", 0, ""), ("hello", 0, "")],
)
def test_detection(text, entities, schema):
    m = ostrel.parse_auto(text)
    assert (len(m), m.schema_version) == (entities, schema)


def test_invalid_json_is_an_error_not_an_empty_model():
    with pytest.raises(ValueError, match="^Invalid IFC format: "):
        ostrel.parse_auto("{ not json")
    # any Unicode blank before "{" selects IFCX, and JSON itself allows only four blanks
    with pytest.raises(ValueError, match="^Invalid IFC format: .* at line 1 column"):
        ostrel.parse_auto("\u2003" + IFCX)
    with pytest.raises(ValueError):
        ostrel.IfcModel.parse_auto("{}")


def test_entry_point_docs():
    assert (ostrel.parse_auto.__text_signature__, ostrel.parse_auto.__doc__) == (
        "(content)", "Convenience: auto-detect format and parse")
    assert (ostrel.from_file.__text_signature__, ostrel.from_file.__doc__) == ("(path)", "Convenience: parse an IFC file from disk")
    assert ostrel.IfcModel.parse_auto.__doc__ == "Auto-detect format (STEP or IFCX) and parse"
    assert (ostrel.IfcModel.from_file.__text_signature__, ostrel.IfcModel.from_file.__doc__) == ("(path)", "Parse an IFC file from disk")
    assert ostrel.__all__[:13] == ["IfcModel", "Entity", "MeshData", "ModelMetadata", "SpatialNode", "StoreyInfo", "Property",
                                   "PropertySet", "Quantity", "LightingExport", "from_file", "parse", "parse_auto"]
    assert {"from_files", "parse_layers"} <= set(ostrel.__all__[13:])


def test_from_file_reads_both_formats(tmp_path):
    (tmp_path / "m.ifcx").write_text(IFCX)
    (tmp_path / "m.ifc").write_bytes(("\ufeff" + STEP).encode())
    assert len(ostrel.from_file(str(tmp_path / "m.ifcx"))) == 1
    assert ostrel.IfcModel.from_file(str(tmp_path / "m.ifc")).get(1).get(2) == "W"


@pytest.mark.parametrize(
    "setup, message",
    [
        (lambda d: str(d / "missing.ifc"), r"No such file or directory \(os error 2\)$"),
        (lambda d: str(d), r"\(os error 21\)$"),
        (lambda d: "bad\0name", "^file name contained an unexpected NUL byte$"),
        (lambda d: (d / "latin1.ifc").write_bytes(b"#1=X('\xe9');") and str(d / "latin1.ifc"), "^stream did not contain valid UTF-8$"),
    ],
)
def test_from_file_errors(tmp_path, setup, message):
    with pytest.raises(OSError, match=message):
        ostrel.from_file(setup(tmp_path))


def test_from_file_argument_must_be_str(tmp_path):
    with pytest.raises(TypeError, match="'path'"):
        ostrel.from_file(tmp_path)


@pytest.mark.skipif(not STEP_DIR.is_dir(), reason=f"real STEP fixtures not found at {STEP_DIR}")
def test_from_file_matches_parse_of_the_text():
    path = STEP_DIR / "archicad2018_ifc4_walls.ifc"
    a, b = ostrel.from_file(str(path)), ostrel.parse(read_fixture(path))
    assert (len(a), a.schema_version, a.unit_scale) == (len(b), b.schema_version, b.unit_scale)
    assert [a.get(i).attributes() for i in a.all_ids()] == [b.get(i).attributes() for i in b.all_ids()]
    assert a.search("wall") == b.search("wall")


@requires_ifcx
@pytest.mark.parametrize("path", sorted(IFCX_DIR.glob("*.ifcx")) if IFCX_DIR.is_dir() else [], ids=lambda p: p.name)
def test_every_ifcx_fixture_parses_the_same_twice(path):
    a, b = ostrel.from_file(str(path)), ostrel.from_file(str(path))
    assert len(a) > 0
    assert [a.global_id(i) for i in a.all_ids()] == [b.global_id(i) for i in b.all_ids()]
    assert a.search("") == b.search("")
    assert [[(s.name, [(p.name, p.value) for p in s.properties]) for s in a.property_sets(i)] for i in a.all_ids()] == \
           [[(s.name, [(p.name, p.value) for p in s.properties]) for s in b.property_sets(i)] for i in b.all_ids()]
    assert a.schema_version == "IFC5 (ifcx_alpha)" and a.metadata.originating_system == "authorname"


@requires_ifcx
def test_hello_wall():
    m = ostrel.from_file(str(IFCX_DIR / "hello_wall.ifcx"))
    tree = m.spatial_tree()
    assert tree.node_type == "Project" and tree.entity_type == "IFCPROJECT"
    assert tree.name == m.global_id(tree.id)  # no Name attributes: names fall back to paths
    (storey,) = m.storeys()
    contained = m.elements_in_storey(storey.id)
    types = sorted(m.get(i).ifc_type for i in contained if m.get(i).ifc_type)
    assert types == ["IFCWALL", "IFCWINDOW", "IFCWINDOW"]
    (wall,) = m.entities_by_type("IfcWall")
    sets = {s.name: {p.name: p.value for p in s.properties} for s in m.property_sets(wall.id)}
    assert sets["bsi::ifc::prop"]["isexternal"] == "true"
    assert m.search("wall") == [wall.id]


@requires_ifcx
def test_signal_linear_placement():
    m = ostrel.from_file(str(IFCX_DIR / "signal_linear_placement.ifcx"))
    tree = m.spatial_tree()
    assert tree.entity_type == "IFCPROJECT" and tree.element_count() > 0
    assert any(s.name.startswith("bsi::ifc") for i in m.all_ids() for s in m.property_sets(i))
