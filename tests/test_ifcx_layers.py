"""IFCX documents composed as layers: ostrel.from_files, ostrel.parse_layers, followed imports."""
import json
import os

import pytest

import ostrel
from conftest import IFCX_DIR, step

BASE = IFCX_DIR / "hello_wall.ifcx"
WALL = "93791d5d-5beb-437b-b8ec-2f1f0ba4bf3b"
BODY = "634f90c3-831e-5f29-a9b2-fa69b207821e"
BUILDING = "e84dc79e-fe9d-4781-9f4b-54dd435cca91"
requires_ifcx_fixtures = pytest.mark.skipif(not BASE.is_file(), reason=f"IFCX fixtures not found at {IFCX_DIR}")


def doc(*nodes, id="doc", imports=()):
    return json.dumps({"header": {"id": id, "ifcxVersion": "1", "dataVersion": "1"},
                       "imports": [{"uri": uri} for uri in imports], "data": list(nodes)})


def ids_by_path(model):
    return {model.global_id(i): i for i in model.all_ids()}


def entries(path, name):
    """The entries of one path in a fixture document, in document order."""
    return [n for n in json.loads((IFCX_DIR / name).read_text())["data"] if n["path"] == path]


def attribute_in(name, path, key):
    """The last value a fixture document gives to one attribute of one path."""
    values = [n["attributes"][key] for n in entries(path, name) if key in n.get("attributes", {})]
    return values[-1]


# ---- the shared fixtures: a base model and its overlays ----

@requires_ifcx_fixtures
def test_second_storey_overlay_adds_a_storey_under_the_building():
    base = ostrel.from_files([BASE])
    model = ostrel.from_files([BASE, IFCX_DIR / "hello_wall_add_2nd_storey.ifcx"])
    assert len(model) == len(base) + 1
    (added,) = set(ids_by_path(model)) - set(ids_by_path(base))
    ids = ids_by_path(model)
    assert [s.id for s in model.storeys()] == [ids["44af358b-3160-4063-8a89-a868335ff3b5"], ids[added]]
    building = model.spatial_tree().find(ids[BUILDING])
    assert [c.id for c in building.children][-1] == ids[added]
    attributes = model.ifcx_attributes(ids[added])
    assert attributes["usd::xformop"] == attribute_in("hello_wall_add_2nd_storey.ifcx", added, "usd::xformop")
    # everything else comes from the storey it inherits
    assert attributes["bsi::ifc::class"]["code"] == "IfcBuildingStorey"


@requires_ifcx_fixtures
def test_fire_rating_overlay_gives_the_wall_its_rating():
    overlay = IFCX_DIR / "hello_wall_add_fire_rating_30.ifcx"
    for layers in ([BASE, overlay], [overlay, BASE]):  # no conflict: the order does not matter
        model = ostrel.from_files(layers)
        wall = ids_by_path(model)[WALL]
        assert model.get_property(wall, "firerating").value == "R30"
        assert model.ifcx_attributes(wall)["bsi::ifc::prop::isexternal"] == attribute_in(BASE.name, WALL, "bsi::ifc::prop::isexternal")
    assert ostrel.from_files([BASE]).get_property(ids_by_path(ostrel.from_files([BASE]))[WALL], "firerating") is None


@requires_ifcx_fixtures
def test_double_wall_overlay_replaces_the_body_and_adds_a_second_one():
    overlay = IFCX_DIR / "hello_wall_double_wall.ifcx"
    model = ostrel.from_files([BASE, overlay])
    ids = ids_by_path(model)
    second = BODY[:-1] + "type"
    assert model.ifcx_attributes(ids[BODY])["usd::usdgeom::mesh"] == attribute_in(overlay.name, BODY, "usd::usdgeom::mesh")
    wall = model.spatial_tree().find(ids[WALL])
    assert ids[second] in [c.id for c in wall.children] and wall.find(ids[second]).has_geometry
    shifted = model.ifcx_attributes(ids[second])
    assert shifted["usd::usdgeom::mesh"] == attribute_in(overlay.name, BODY, "usd::usdgeom::mesh")
    assert shifted["usd::xformop"] == attribute_in(overlay.name, second, "usd::xformop")

    # The other order: the base model's body wins where the two layers disagree.
    reversed_model = ostrel.from_files([overlay, BASE])
    body = reversed_model.ifcx_attributes(ids_by_path(reversed_model)[BODY])["usd::usdgeom::mesh"]
    assert body == attribute_in(BASE.name, BODY, "usd::usdgeom::mesh") != attribute_in(overlay.name, BODY, "usd::usdgeom::mesh")


@requires_ifcx_fixtures
def test_header_comes_from_the_last_layer_and_unfollowed_imports_are_listed():
    overlay = IFCX_DIR / "hello_wall_add_fire_rating_30.ifcx"
    model = ostrel.from_files([BASE, overlay])
    base_header = json.loads(BASE.read_text())["header"]
    overlay_header = json.loads(overlay.read_text())["header"]
    assert model.metadata.file_name == overlay_header["id"]
    assert model.metadata.layers == [base_header["id"], overlay_header["id"]]
    assert model.metadata.imports == [i["uri"] for i in json.loads(BASE.read_text())["imports"]]
    assert ostrel.from_file(str(BASE)).metadata.imports == model.metadata.imports
    assert ostrel.parse(step()).metadata.layers == [] and ostrel.parse(step()).metadata.imports == []


@requires_ifcx_fixtures
def test_one_layer_is_the_same_model_as_from_file():
    one, alone = ostrel.from_files([BASE]), ostrel.from_file(str(BASE))
    assert [(e.id, e.ifc_type, e.attributes()) for e in map(one.get, one.all_ids())] == \
        [(e.id, e.ifc_type, e.attributes()) for e in map(alone.get, alone.all_ids())]


# ---- composition rules across layers, on inline documents ----

def test_later_layer_overrides_attribute_by_attribute_and_adds_nodes():
    first = doc({"path": "a", "attributes": {"x": 1, "y": 2}, "children": {"c": "b"}}, {"path": "b"}, id="one")
    second = doc({"path": "a", "attributes": {"y": 3, "z": None}, "children": {"d": "c", "old": None}},
                 {"path": "c", "inherits": {"i": "a"}}, id="two")
    model = ostrel.parse_layers([first, second])
    ids = ids_by_path(model)
    assert model.ifcx_attributes(ids["a"]) == {"x": 1, "y": 3, "z": None}
    assert model.get(ids["a"]).get(5) == [ids["b"], ids["c"]]
    assert model.ifcx_attributes(ids["c"]) == {"x": 1, "y": 3, "z": None}  # inherits across layers
    assert model.metadata.layers == ["one", "two"] and model.metadata.file_name == "two"
    assert ostrel.parse_layers([second, first]).ifcx_attributes(ids_by_path(ostrel.parse_layers([second, first]))["a"]) == \
        {"y": 2, "z": None, "x": 1}


def test_layers_give_the_same_model_as_one_document_with_their_entries_in_order():
    nodes = [{"path": "p", "attributes": {"bsi::ifc::class": {"code": "IfcProject"}}, "children": {"s": "s"}},
             {"path": "s", "attributes": {"bsi::ifc::class": {"code": "IfcBuildingStorey"}, "k": 1}},
             {"path": "s", "attributes": {"k": 2}, "children": {"w": "w"}},
             {"path": "w", "inherits": {"t": "s"}, "attributes": {"bsi::ifc::class": {"code": "IfcWall"}}}]
    layered = ostrel.parse_layers([doc(*nodes[:2]), doc(*nodes[2:])])
    single = ostrel.parse_auto(doc(*nodes))
    assert [layered.ifcx_attributes(i) for i in layered.all_ids()] == [single.ifcx_attributes(i) for i in single.all_ids()]
    assert layered.all_elements() == single.all_elements()


@pytest.mark.parametrize("contents, error, message", [
    ([], ValueError, "no layers given"),
    ("{}", TypeError, "expected a list"),
    ([doc(), 5], TypeError, "str"),
    ([doc(), "{"], ValueError, "Invalid IFC format: layer 2: "),
    ([doc(), '{"header": {}}'], ValueError, "layer 2: missing field `id`"),
])
def test_parse_layers_errors(contents, error, message):
    with pytest.raises(error, match=message):
        ostrel.parse_layers(contents)


# ---- files ----

def write(directory, name, text):
    path = directory / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    return path


def test_from_files_accepts_path_like_and_bytes(tmp_path):
    a = write(tmp_path, "a.ifcx", doc({"path": "a", "attributes": {"v": 1}}, id="A"))
    b = write(tmp_path, "b.ifcx", doc({"path": "a", "attributes": {"v": 2}}, id="B"))
    for layers in ([a, b], [str(a), os.fsencode(b)], (a, b)):
        model = ostrel.from_files(layers)
        assert model.ifcx_attributes(1) == {"v": 2} and model.metadata.layers == ["A", "B"]


def test_from_files_errors(tmp_path):
    good = write(tmp_path, "good.ifcx", doc())
    step = write(tmp_path, "model.ifc", "ISO-10303-21;\nEND-ISO-10303-21;\n")
    broken = write(tmp_path, "broken.ifcx", '{"header": 1}')
    (tmp_path / "bad.ifcx").write_bytes(b'{"header": "\xff"}')
    with pytest.raises(FileNotFoundError) as info:
        ostrel.from_files([good, tmp_path / "missing.ifcx"])
    assert info.value.filename == str(tmp_path / "missing.ifcx")
    with pytest.raises(IsADirectoryError):
        ostrel.from_files([tmp_path])
    with pytest.raises(ValueError, match=r"model\.ifc: not an IFCX document"):
        ostrel.from_files([good, step])
    with pytest.raises(ValueError, match=r"^Invalid IFC format: .*broken\.ifcx: invalid type"):
        ostrel.from_files([broken])
    with pytest.raises(OSError, match="bad.ifcx: stream did not contain valid UTF-8"):
        ostrel.from_files([tmp_path / "bad.ifcx"])
    with pytest.raises(TypeError):
        ostrel.from_files([good, 3])
    with pytest.raises(TypeError, match="follow_imports"):
        ostrel.from_files([good], follow_imports=1)


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="needs named pipes")
def test_a_pipe_is_refused_without_blocking(tmp_path):
    os.mkfifo(tmp_path / "pipe.ifcx")
    with pytest.raises(OSError, match="not a regular file"):
        ostrel.from_files([tmp_path / "pipe.ifcx"])


# ---- followed imports ----

@pytest.fixture
def project(tmp_path):
    """top.ifcx imports local parts (one through a percent escape) and URIs that are never followed."""
    root = tmp_path / "project"
    outside = write(tmp_path, "outside.ifcx", doc({"path": "secret", "attributes": {"v": "outside"}}, id="outside"))
    write(root, "parts/base.ifcx", doc({"path": "w", "attributes": {"v": "base", "b": 1}}, id="base",
                                       imports=["../top.ifcx", "shared.ifcx"]))
    write(root, "parts/shared.ifcx", doc({"path": "w", "attributes": {"v": "shared", "s": 1}}, id="shared"))
    write(root, "my part.ifcx", doc({"path": "w", "attributes": {"p": 1}}, id="part", imports=["parts/shared.ifcx"]))
    (root / "link.ifcx").symlink_to(outside)
    refused = ["https://example.org/x.ifcx", "../outside.ifcx", str(outside), "file:parts/base.ifcx",
               "link.ifcx", "parts/base.ifcx?x=1", "parts/shared.ifcx#frag"]
    top = write(root, "top.ifcx", doc({"path": "w", "attributes": {"v": "top"}}, id="top",
                                      imports=["parts/base.ifcx", "my%20part.ifcx", *refused]))
    return top, refused


def test_imports_are_followed_only_into_local_files_within_the_named_files_directory(project):
    top, refused = project
    model = ostrel.from_files([top], follow_imports=True)
    # imports come beneath their importer, each document once, the cycle back to top cut
    assert model.metadata.layers == ["shared", "base", "part", "top"]
    assert model.metadata.imports == refused
    assert model.ifcx_attributes(ids_by_path(model)["w"]) == {"v": "top", "s": 1, "b": 1, "p": 1}
    assert "secret" not in ids_by_path(model)


def test_imports_are_not_followed_unless_asked(project):
    top, refused = project
    model = ostrel.from_files([top])
    assert model.metadata.layers == ["top"]
    assert model.metadata.imports == ["parts/base.ifcx", "my%20part.ifcx", *refused]


def test_named_files_keep_their_place_and_imports_are_composed_once(project):
    top, _ = project
    base = top.parent / "parts" / "base.ifcx"
    assert ostrel.from_files([base, top], follow_imports=True).metadata.layers == ["shared", "base", "part", "top"]
    model = ostrel.from_files([top, base], follow_imports=True)
    assert model.metadata.layers == ["shared", "base", "part", "top", "base"]
    assert model.ifcx_attributes(1)["v"] == "base"


def test_a_missing_local_import_is_an_error(tmp_path):
    top = write(tmp_path, "top.ifcx", doc(imports=["gone.ifcx"]))
    with pytest.raises(FileNotFoundError) as info:
        ostrel.from_files([top], follow_imports=True)
    assert info.value.filename == str(tmp_path / "gone.ifcx")
    assert ostrel.from_files([top]).metadata.imports == ["gone.ifcx"]


# ---- composed attributes ----

def test_ifcx_attributes_values_and_absent_cases():
    model = ostrel.parse_layers([doc({"path": "a", "attributes": {
        "n": None, "t": True, "i": -3, "u": 18446744073709551615, "f": 2.5, "s": "x", "l": [1, [2, {"k": "v"}]],
        "o": {"b": 1, "a": 2}}})])
    assert model.ifcx_attributes(1) == {"n": None, "t": True, "i": -3, "u": 18446744073709551615, "f": 2.5, "s": "x",
                                        "l": [1, [2, {"k": "v"}]], "o": {"a": 2, "b": 1}}
    assert model.ifcx_attributes(2) is None
    assert ostrel.parse(step("#1=IFCWALL('a',$,$,$,$,$,$,$,$);")).ifcx_attributes(1) is None
