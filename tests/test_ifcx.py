"""IFCX documents: reading, composition, the model build and its queries."""
import json

import pytest

import ostrel


def doc(*nodes, header=None, extra=None):
    d = {"header": header or {"id": "doc", "ifcxVersion": "1.0", "dataVersion": "2", "author": "me", "timestamp": "now"},
         "data": list(nodes)}
    d.update(extra or {})
    return json.dumps(d)


def node(path, cls=None, name=None, children=None, inherits=None, **attrs):
    n = {"path": path}
    a = dict(attrs)
    if cls:
        a["bsi::ifc::class"] = {"code": cls, "uri": "https://example.org/" + cls}
    if name is not None:
        a["bsi::ifc::prop::Name"] = name
    if a:
        n["attributes"] = a
    if children:
        n["children"] = children
    if inherits:
        n["inherits"] = inherits
    return n


def parse(*nodes, **kw):
    return ostrel.parse_auto(doc(*nodes, **kw))


def error(text):
    with pytest.raises(ValueError) as info:
        ostrel.parse_auto(text)
    return str(info.value)


# ---- document reading ----

def test_smallest_document_and_header_defaults():
    m = ostrel.parse_auto('{"header": {"id": "x", "ifcxVersion": "v", "dataVersion": "d"}, "data": []}')
    assert len(m) == 0 and m.spatial_tree() is None
    md = m.metadata
    assert (md.schema_version, md.file_name, md.originating_system, md.timestamp) == ("IFC5 (v)", "x", "", "")
    assert md.author is None and md.organization is None and md.file_description is None
    assert str(m) == "IfcModel(schema='IFC5 (v)', entities=0, unit_scale=1)"


def test_earlier_header_form_with_version():
    m = ostrel.parse_auto('{"header": {"id": "x", "version": "ifcx_alpha"}, "data": []}')
    assert m.schema_version == "IFC5 (ifcx_alpha)"


@pytest.mark.parametrize(
    "text, message",
    [
        ('{"header": {}, "data": []}', "missing field `id` at line 1 column "),
        ('{"header": {"id": "x"}, "data": []}', "missing field `ifcxVersion`"),
        ('{"header": {"id": "x", "ifcxVersion": "v"}, "data": []}', "missing field `dataVersion`"),
        ('{"data": []}', "missing field `header`"),
        ('{}', "missing field `header`"),
        ('{"header": {"id": "x", "ifcxVersion": "v", "dataVersion": "d"}}', "missing field `data`"),
        ('{"header": {"id": "x", "ifcxVersion": "v", "dataVersion": "d"}, "data": [], "data": []}', "duplicate field `data`"),
        ('{"header": {"id": "x", "ifcxVersion": "v", "dataVersion": "d"}, "data": [{"Path": "a"}]}', "missing field `path`"),
        ('{"header": {"id": "x", "ifcxVersion": "v", "dataVersion": "d"}, "data": [{"path": "a", "children": {"c": 5}}]}',
         "invalid type: integer `5`, expected a string"),
        ('{"header": {"id": 5, "ifcxVersion": "v", "dataVersion": "d"}, "data": []}', "expected a string"),
        ('{"header": "h", "data": []}', 'invalid type: string "h", expected struct IfcxHeader'),
        ('{"header": {"id": "x", "ifcxVersion": "v", "dataVersion": "d"}, "data": {}}', "invalid type: map, expected a sequence"),
        ('{"header": {"id": "x", "ifcxVersion": "v", "dataVersion": "d"}, "data": [{"path": "a", "attributes": []}]}',
         "invalid type: sequence, expected a map"),
        ('{"header": {"id": "x", "ifcxVersion": "v", "dataVersion": "d"}, "data": [3]}', "expected struct IfcxNode"),
        ('{"header": ["x", "v"], "data": []}', "invalid length 2, expected struct IfcxHeader with 5 elements"),
        ('{"header": [], "data": []}', "invalid length 0, expected struct IfcxHeader with 5 elements"),
        ('{"header": ["x", "v", "d", "a", "t", "extra"], "data": []}', "invalid length 6"),
        ('{"header": {"id": "x", "ifcxVersion": "v", "dataVersion": "d"}, "data": []} {}', "at line 1 column"),
        ('{"header": {"id": "x", "ifcxVersion": "v", "dataVersion": "d"}, "data": [}', "at line 1 column"),
        ('{"header": {"id": "x",\n "ifcxVersion": "v"}, "data": []}', "missing field `dataVersion` at line 2 column"),
    ],
)
def test_reading_errors(text, message):
    msg = error(text)
    assert msg.startswith("Invalid IFC format: ")
    assert message in msg
    assert " at line " in msg


def test_nesting_limit():
    header = '"header": {"id": "x", "ifcxVersion": "v", "dataVersion": "d"}'
    def attrs(depth):
        return '{' + header + ', "data": [{"path": "a", "attributes": {"k": ' + "[" * depth + "]" * depth + '}}]}'
    # top-level object, data array, node object, attributes object: the value adds 4 levels
    assert len(ostrel.parse_auto(attrs(123))) == 1
    assert "recursion limit exceeded" in error(attrs(124))
    assert "recursion limit exceeded" in error("{" + header + ', "data": [], "x": ' + "[" * 100000 + "]" * 100000 + "}")


def test_unknown_keys_are_skipped_and_positional_records_read():
    text = ('{"header": ["x", "v", "d"], "imports": [{"uri": "u", "integrity": null}, ["u2"]], "schemas": {"s": [1, {"a": 2}]},'
            ' "unknown": {"deep": [1, 2, {"x": null}]}, "data": [["p", {"c": "q"}, {}, {"k": 1}], {"path": "q"}]}')
    m = ostrel.parse_auto(text)
    assert len(m) == 2 and m.metadata.originating_system == ""
    assert m.spatial_tree().id == m.search("")[0]


def test_trailing_whitespace_is_fine_and_bom_is_skipped():
    text = doc(node("a")) + "\n\n  \t"
    assert len(ostrel.parse_auto(text)) == 1
    assert len(ostrel.parse_auto("\ufeff" + text)) == 1
    assert len(ostrel.parse_auto("  \n\t " + text)) == 1


# ---- composition ----

def props(model, id_):
    return {(s.name, p.name): p.value for s in model.property_sets(id_) for p in s.properties}


def test_merging_same_path_later_wins_and_null_stays():
    m = parse(node("a", x=1, y=2), node("a", y=3, z=None))
    (id_,) = m.all_ids()
    assert props(m, id_) == {("Properties", "x"): "1", ("Properties", "y"): "3", ("Properties", "z"): "null"}


@pytest.mark.parametrize("count", [3, 40, 160_000])
def test_repeated_keys_keep_their_first_place_and_take_the_last_value(count):
    # Raw text: a repeated key cannot be written with json.dumps. Large maps find repeats by hash.
    keys = ", ".join(f'"k{i}": {i}' for i in range(count))
    members = ", ".join(f'"o{count - i}": {i}' for i in range(count))
    kids = min(count, 100)
    children = ", ".join(f'"c{i}": "n{i}"' for i in range(kids))
    child_nodes = "".join(f', {{"path": "n{i}"}}' for i in range(kids))
    header = '{"id": "x", "ifcxVersion": "v", "dataVersion": "d"}'
    text = (f'{{"header": {header}, "data": [{{"path": "a", "attributes": {{{keys}, "k0": "again", '
            f'"obj": {{{members}, "o1": -1}}}}, "children": {{{children}, "c0": "n1"}}}}{child_nodes}]}}')
    m = ostrel.parse_auto(text)
    (pset,) = m.property_sets(1)
    names = [p.name for p in pset.properties]
    assert names[:2] == ["k0", "k1"] and names[-1] == "obj" and len(names) == count + 1
    assert pset.properties[0].value == "again"
    obj = json.loads(pset.properties[-1].value)
    expected = {f"o{count - i}": i for i in range(count)}
    expected["o1"] = -1
    assert obj == expected and list(obj) == sorted(expected)
    id_of = {m.get(i).get(0): i for i in m.all_ids()}
    # Slot c0 now names n1, as c1 does: n0 is nobody's child and n1 is listed once, first.
    assert m.get(1).get(5) == [id_of[f"n{i}"] for i in range(1, kids)]


def test_null_child_slot_does_not_remove():
    m = parse(node("a", cls="IfcBuilding", children={"c": "b"}), node("a", children={"c": None}), node("b"))
    tree = m.spatial_tree()
    assert [c.id for c in tree.children] == [m.search("")[1]]


def test_inheritance_order_and_chains():
    m = parse(node("a", inherits={"1": "b", "2": "c"}), node("b", X="from b", B=1, inherits={"x": "d"}),
              node("c", X="from c", C=2), node("d", D=4, B=0))
    a = m.search("")[0]
    assert props(m, a) == {("Properties", "X"): "from b", ("Properties", "B"): "1", ("Properties", "C"): "2",
                           ("Properties", "D"): "4"}


def test_inheritance_cycle_terminates_with_union():
    m = parse(node("a", A=1, inherits={"i": "b"}), node("b", B=2, inherits={"i": "a"}))
    a, b = m.all_ids()
    assert props(m, a) == props(m, b) | {("Properties", "A"): "1", ("Properties", "B"): "2"}
    assert set(props(m, a)) == {("Properties", "A"), ("Properties", "B")}


def test_long_inheritance_chain():
    n = 100_000
    nodes = [{"path": f"n{i}", "inherits": {"p": f"n{i + 1}"}} for i in range(n)]
    nodes.append({"path": f"n{n}", "attributes": {"bsi::ifc::prop::Name": "deep"}})
    m = ostrel.parse_auto(doc(*nodes))
    assert m.name(1) == "deep" and len(m) == n + 1


def test_inheritance_chain_every_level_contributes():
    n = 10_000
    nodes = [node(f"n{i}", inherits={"p": f"n{i + 1}"}, **{f"own{i}": i, "shared": i}) for i in range(n + 1)]
    m = parse(*nodes)
    ids = {m.global_id(i): i for i in m.all_ids()}
    top, middle = props(m, ids["n0"]), props(m, ids[f"n{n // 2}"])
    assert len(top) == n + 2 and top[("Properties", f"own{n}")] == str(n)
    assert top[("Properties", "shared")] == "0" and middle[("Properties", "shared")] == str(n // 2)
    assert len(middle) == n - n // 2 + 2 and ("Properties", "own0") not in middle


def test_diamond_inheritance_takes_the_first_source_depth_first():
    # a inherits b then c; b and c both inherit d; c overrides d's X, b does not: d's value
    # reaches a through b before c is consulted.
    m = parse(node("a", inherits={"1": "b", "2": "c"}), node("b", inherits={"1": "d"}),
              node("c", X="c", Y="c", inherits={"1": "d"}), node("d", X="d", Z="d"))
    assert {k[1]: v for k, v in props(m, 1).items()} == {"X": "d", "Y": "c", "Z": "d"}


def test_longer_inheritance_cycle_terminates():
    m = parse(*(node(f"n{i}", **{f"a{i}": i}, inherits={"p": f"n{(i + 1) % 500}"}) for i in range(500)))
    first = props(m, 1)
    assert len(first) == 500 and all(len(props(m, i)) >= 1 for i in m.all_ids())


def test_inherited_children_are_not_copied_and_missing_parents_add_nothing():
    m = parse(node("a", inherits={"i": "b"}), node("b", children={"c": "c"}), node("c"), node("d", inherits={"i": "zz"}))
    a = m.get(1)
    assert a.get(5) is None and m.get(2).get(5) == [3]
    assert props(m, 4) == {}


def test_child_named_by_two_parents():
    m = parse(node("p1", cls="IfcProject", children={"x": "c"}), node("p2", children={"y": "c"}), node("c", cls="IfcWall"))
    assert m.get(1).get(5) == [3] and m.get(2).get(5) == [3]


# ---- model build ----

def test_entity_attributes_and_types():
    m = parse(node("w", cls="ifcwall", name="Wall A", **{"bsi::ifc::prop::Description": "d"}, children={"a": "x", "b": "ghost"}),
              node("x", cls="IfcNotAType", **{"bsi::ifc::prop::TypeName": "TN"}),
              {"path": "y", "attributes": {"bsi::ifc::class": "IfcWall", "bsi::ifc::prop::Name": 5,
                                           "bsi::ifc::prop::TypeName": "T"}})
    w, x, y = (m.get(i) for i in (1, 2, 3))
    assert w.attributes() == ["w", None, "Wall A", "d", None, [2], None, None, None, None]
    assert (w.ifc_type, x.ifc_type, y.ifc_type) == ("IFCWALL", "IfcNotAType", "")
    assert x.get(2) == "TN" and y.get(2) is None
    assert m.global_id(1) == "w" and m.name(2) == "TN" and m.description(1) == "d"
    assert m.count_by_type("IfcWall") == 1 and [e.id for e in m.entities_by_type("IFCWALL")] == [1]
    assert m.quantities(1) == [] and m.get_property(1, "x") is None
    assert m.unit_scale == 1.0


def test_same_document_gives_same_ids():
    text = doc(*(node(f"p{i}", name=f"N{i}") for i in range(50)))
    assert [ostrel.parse_auto(text).name(i) for i in range(1, 51)] == [ostrel.parse_auto(text).name(i) for i in range(1, 51)]


def test_json_to_string_forms():
    m = parse(node("a", arr=[1, "a", [True, None]], obj={"b": 1, "a": [2]}, cls_like={"code": "IfcWall"}, f=2.0, i=2,
                   big=1e16, tiny=1.5e-7, neg=-3, s='q"uote'))
    values = {k[1]: v for k, v in props(m, 1).items()}
    assert values == {"arr": "[1, a, [true, null]]", "obj": '{"a":[2],"b":1}', "cls_like": "IfcWall", "f": "2.0", "i": "2",
                      "big": "1e+16", "tiny": "1.5e-7", "neg": "-3", "s": 'q"uote'}


def test_property_sets_skip_class_material_and_usd():
    m = parse(node("a", cls="IfcWall", **{"bsi::ifc::prop::Width": 0.2, "customKey": "v", "bsi::ifc::material": {"code": "m"},
                                           "usd::usdgeom::mesh": {}, "a::b::c": True}))
    assert props(m, 1) == {("bsi::ifc::prop", "Width"): "0.2", ("Properties", "customKey"): "v", ("a::b", "c"): "true"}


# ---- queries ----

BUILDING = (
    node("site", cls="IfcSite", children={"b": "bldg"}),
    node("proj", cls="IfcProject", name="P", children={"s": "site"}),
    node("bldg", cls="IfcBuilding", children={"s1": "st1", "s2": "st2"}),
    node("st1", cls="IfcBuildingStorey", name="Ground", children={"sp": "space", "w": "wall"}),
    node("st2", cls="IfcBuildingStorey"),
    node("space", cls="IfcSpace", children={"d": "desk"}),
    node("desk", cls="IfcFurniture", name="Door-like desk"),
    node("wall", cls="IfcWallStandardCase", **{"usd::usdgeom::mesh": {"points": []}}),
)


def test_tree_storeys_and_containment():
    m = parse(*BUILDING)
    tree = m.spatial_tree()
    assert (tree.name, tree.entity_type, tree.node_type) == ("P", "IFCPROJECT", "Project")
    ids = {m.global_id(i): i for i in m.all_ids()}
    assert [(s.name, s.elevation, s.element_count) for s in m.storeys()] == [("Ground", 0.0, 2), ("st2", 0.0, 0)]
    assert tree.find(ids["wall"]).has_geometry and not tree.find(ids["desk"]).has_geometry
    assert tree.find(ids["wall"]).elevation is None
    assert m.elements_in_storey(ids["st1"]) == [ids["desk"], ids["wall"]]
    assert m.all_elements() == [ids["desk"], ids["wall"]]


def test_root_without_project_and_search():
    m = parse(*[n for n in BUILDING if n["path"] != "proj"])
    assert m.spatial_tree().entity_type == "IFCSITE"
    ids = {m.global_id(i): i for i in m.all_ids()}
    assert m.search("WALL") == [ids["wall"]]
    assert m.search("door") == [ids["desk"]]
    assert m.search("") == m.all_ids()
    assert ids["st2"] in m.search("storey")


def test_cycles_of_children_and_parents_terminate():
    m = parse(node("a", cls="IfcProject", children={"b": "b"}), node("b", cls="IfcBuildingStorey", children={"a": "a", "c": "c"}),
              node("c", cls="IfcWall", children={"b": "b"}))
    tree = m.spatial_tree()
    assert [c.id for c in tree.children] == [2] and [c.id for c in tree.children[0].children] == [3]
    assert tree.children[0].children[0].children == []
    m.storeys()
    # parent links form a cycle a -> b -> c -> b: the storey above c is b, and b has none above it
    assert m.elements_in_storey(2) == [3]


def test_deep_child_chain_comes_back_whole():
    n = 10_000
    nodes = [node(f"n{i}", cls="IfcProject" if i == 0 else "IfcSpace", children={"c": f"n{i + 1}"}) for i in range(n)]
    nodes.append(node(f"n{n}", cls="IfcWall", name="deepest", children={"back": "n0", "mid": f"n{n // 2}"}))
    m = parse(*nodes)
    ids, tree_node = [], m.spatial_tree()
    while True:
        ids.append(m.global_id(tree_node.id))
        if not tree_node.children:
            break
        (tree_node,) = tree_node.children
    assert ids == [f"n{i}" for i in range(n + 1)] and tree_node.name == "deepest"
    assert m.all_elements() == [tree_node.id]


def test_parse_does_not_detect_json():
    assert len(ostrel.parse(doc(node("a")))) == 0
    assert len(ostrel.parse_auto(doc(node("a")))) == 1
