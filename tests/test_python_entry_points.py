"""parse_auto and from_file: format detection, reading files, and the warnings of every entry point."""
import errno
import os
import pathlib
import re
import warnings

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
    "name, exc, number",
    [("missing.ifc", FileNotFoundError, errno.ENOENT), ("", IsADirectoryError, errno.EISDIR),
     ("missing/m.ifc", FileNotFoundError, errno.ENOENT)],
)
def test_from_file_os_errors_are_the_matching_subclass(tmp_path, name, exc, number):
    path = tmp_path / name if name else tmp_path
    for given in (str(path), path, os.fsencode(path)):
        with pytest.raises(exc) as info:
            ostrel.from_file(given)
        error = info.value
        assert (error.errno, error.filename) == (number, os.fspath(given))
        assert error.strerror == f"{os.strerror(number)} (os error {number})"


@pytest.mark.skipif(os.geteuid() == 0, reason="permissions are not enforced for root")
def test_from_file_permission_error(tmp_path):
    path = tmp_path / "locked.ifc"
    path.write_text(STEP)
    path.chmod(0)
    with pytest.raises(PermissionError) as info:
        ostrel.from_file(path)
    assert info.value.errno == errno.EACCES and info.value.filename == path


@pytest.mark.parametrize("name", ["bad\0name", b"bad\0name"])
def test_from_file_nul_in_name(name):
    with pytest.raises(OSError, match="^file name contained an unexpected NUL byte$"):
        ostrel.from_file(name)


@pytest.mark.parametrize("value", [3, None, ["m.ifc"]])
def test_from_file_path_argument_type(value):
    with pytest.raises(TypeError, match="^argument 'path': expected str, bytes or os.PathLike object, not '"):
        ostrel.from_file(value)


def test_from_file_accepts_bytes_and_undecodable_names(tmp_path):
    raw = os.path.join(os.fsencode(tmp_path), b"caf\xe9 plan.ifc")  # not valid UTF-8
    with open(raw, "wb") as out:
        out.write(STEP.encode())
    for given in (raw, os.fsdecode(raw), pathlib.Path(os.fsdecode(raw))):
        assert ostrel.from_file(given).get(1).get(2) == "W"
    with pytest.raises(FileNotFoundError) as info:
        ostrel.from_file(raw + b"x")
    assert info.value.filename == raw + b"x"


@pytest.mark.parametrize("make, kind", [(os.mkfifo, "a FIFO"), (None, "a character device")])
def test_from_file_refuses_special_files_without_reading_them(tmp_path, make, kind):
    path = "/dev/zero"
    if make:
        path = str(tmp_path / "pipe")
        make(path)  # no writer: reading would wait for ever
    with pytest.raises(OSError, match=f"^cannot read '{path}': {kind} is not a regular file$") as info:
        ostrel.from_file(path)
    assert type(info.value) is OSError


@pytest.mark.parametrize(
    "data, text",
    [
        (b"caf\xe9 \x80 \x9f \x81", "caf\u00e9 \u20ac \u0178 \x81"),       # Windows-1252, its unassigned bytes as Latin-1
        ("B\u00fcro ".encode() + b"\xe9t\xe9", "B\u00fcro \u00e9t\u00e9"),  # UTF-8 sequences kept, the rest Windows-1252
        ("\u6771\u4eac".encode("shift_jis"), "\u201c\u0152\u2039\u017e"),      # Shift-JIS: every byte kept, as Windows-1252
        (b"\xed\xa0\x80", "\u00ed\u00a0\u20ac"),                         # an encoded surrogate is not UTF-8
    ],
)
def test_from_file_reads_text_that_is_not_utf8(tmp_path, data, text):
    path = tmp_path / "latin.ifc"
    path.write_bytes(step("#1=IFCWALL('w',$,'", "#2=IFCSLAB('s',$,'S',$,$,$,$,$,$);").encode().replace(
        b"'w',$,'\n", b"'w',$,'" + data + b"',$,$,$,$,$,$);\n"))
    model = ostrel.from_file(path)
    assert model[1].get(2) == text
    assert model[2].get(2) == "S" and len(model) == 2


@pytest.mark.parametrize(
    "data, kind",
    [
        (b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj", "a PDF document"),
        (b"PK\x03\x04\x14\x00\x00\x00\x08\x00", r"a zip archive \(unpack an .ifczip first\)"),
        ("\ufeff" + STEP, "UTF-16 text"),
        (STEP.encode("utf-16-le"), r"binary data \(NUL bytes\)"),
        (b"\x1f\x8b\x08\x00", "gzip-compressed data"),
    ],
)
def test_from_file_refuses_binary_content(tmp_path, data, kind):
    path = tmp_path / "model.ifc"
    path.write_bytes(data.encode("utf-16") if isinstance(data, str) else data)
    with pytest.raises(OSError, match=f"^cannot read {re.escape(repr(str(path)))}: it holds {kind}, not IFC text"):
        ostrel.from_file(path)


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


# ---- warnings: the model is returned, and OstrelWarning says what was found ----

def cut(text):
    return text[:text.index("ENDSEC;\nEND-ISO")]


@pytest.mark.parametrize(
    "call, text, message",
    [
        (ostrel.parse, "building.ifc", r"^the text looks like a file name \('building.ifc'\), not STEP content, "
                                       r"and holds no records: use ostrel.from_file to read a file$"),
        (ostrel.parse, "/data/models/Tower", r"looks like a file name \('/data/models/Tower'\)"),
        (ostrel.parse_auto, "C:\\models\\a.IFC", r"looks like a file name"),
        (ostrel.parse, IFCX, r"^the text is an IFCX \(JSON\) document, which this entry point reads as STEP and finds "
                             r"no records in: use ostrel.parse_auto \(or ostrel.from_file for a file\)$"),
        (ostrel.IfcModel.parse, IFCX, "is an IFCX"),
        (lambda t: ostrel.IfcModel.parse_with_options(t, spatial_tree=False), IFCX, "is an IFCX"),
        (lambda t: ostrel.IfcModel.parse_with_progress(t, lambda *a: None), IFCX, "is an IFCX"),
        (ostrel.parse, "", "^the text is empty: the model has no entities$"),
        (ostrel.parse_auto, " \n\t ", "^the text is empty"),
        (ostrel.parse, "hello world", "^the text is not STEP: no ISO-10303-21 header and no records were found$"),
        (ostrel.parse_auto, "[1, 2]", "is not STEP"),
        (ostrel.parse, cut(STEP), r"^the text ends before END-ISO-10303-21; \(it may be cut short\): 1 record was read$"),
        (ostrel.parse_auto, STEP[:-30], r"ends before END-ISO-10303-21;"),
        (ostrel.parse, step("#1=IFCWALL('w',$,'W;") + "\n", r"ends before END-ISO-10303-21; .*: 0 records were read"),
    ],
)
def test_suspicious_input_warns_and_still_gives_the_model(call, text, message):
    with pytest.warns(ostrel.OstrelWarning, match=message) as record:
        model = call(text)
    assert isinstance(model, ostrel.IfcModel) and len(record) == 1


@pytest.mark.parametrize(
    "call, text",
    [(ostrel.parse, STEP), (ostrel.parse_auto, STEP), (ostrel.parse_auto, IFCX), (ostrel.parse, "\ufeff" + STEP + "\n\n"),
     (ostrel.parse, STEP.replace("END-ISO-10303-21;", "END-ISO-10303-21; /* trailer */"))],
)
def test_sound_input_gives_no_warning(call, text):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        call(text)


def test_files_warn_in_their_own_words(tmp_path):
    empty = tmp_path / "empty.ifc"
    empty.write_bytes(b"")
    short = tmp_path / "short.ifc"
    short.write_text(cut(STEP))
    with pytest.warns(ostrel.OstrelWarning, match="^the file is empty"):
        ostrel.from_file(empty)
    with pytest.warns(ostrel.OstrelWarning, match="^the file ends before END-ISO-10303-21;"):
        assert len(ostrel.from_file(short)) == 1


def test_warnings_can_be_made_errors():
    with warnings.catch_warnings():
        warnings.simplefilter("error", ostrel.OstrelWarning)
        with pytest.raises(ostrel.OstrelWarning):
            ostrel.parse("model.ifc")
