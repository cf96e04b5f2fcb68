"""IFCX geometry: USD meshes, transforms along the node tree, which nodes make an element's shape,
malformed meshes, and the hello-wall document against its STEP twin."""
import json
import uuid

import pytest

import ostrel
from conftest import IFCX_DIR, STEP_DIR
from geometry_helpers import approx_box, area, bbox, check_mesh, volume, wrong_facing

MESH = "usd::usdgeom::mesh"


def doc(*nodes):
    return json.dumps({"header": {"id": "g", "ifcxVersion": "1", "dataVersion": "1", "author": "a", "timestamp": "t"},
                       "data": list(nodes)})


def node(path, cls=None, children=None, inherits=None, **attrs):
    n = {"path": path, "attributes": dict(attrs)}
    if cls:
        n["attributes"]["bsi::ifc::class"] = {"code": cls, "uri": "https://example.org/" + cls}
    if children:
        n["children"] = children
    if inherits:
        n["inherits"] = inherits
    return n


def mesh(points, indices, counts=None):
    m = {"points": points, "faceVertexIndices": indices}
    if counts is not None:
        m["faceVertexCounts"] = counts
    return {MESH: m}


def xform(rows):
    return {"usd::xformop": {"transform": rows}}


def translate(x, y, z):
    return xform([[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [x, y, z, 1]])


def model_of(*nodes):
    m = ostrel.parse_auto(doc(*nodes))
    return m, {m.global_id(i): i for i in m.all_ids()}


def element(body, **element_attrs):
    """An IfcWall 'w' whose shape is the body node 'b'."""
    return model_of(node("w", "IfcWall", children={"Body": "b"}, **element_attrs), node("b", **body))


QUAD = [[0, 0, 0], [2, 0, 0], [2, 1, 0], [0, 1, 0]]
# Concave at (2, 1): a fan from the first corner would cover 10 m2 and turn one triangle over.
PENTAGON = [[0, 0, 0], [4, 0, 0], [4, 3, 0], [2, 1, 0], [0, 3, 0]]
CUBE = [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1]]
CUBE_FACES = [0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6, 3, 0, 4, 7]


@pytest.mark.parametrize("points, indices, counts, triangles, expected_area", [
    (QUAD, [0, 1, 2, 3], [4], 2, 2.0),
    (PENTAGON, [0, 1, 2, 3, 4], [5], 3, 8.0),
    (QUAD, [0, 1, 2, 0, 2, 3], None, 2, 2.0),  # no counts: triangles
    (QUAD + PENTAGON, [0, 1, 2, 4, 5, 6, 7, 8], [3, 5], 4, 9.0),  # faces of mixed sizes
])
def test_polygons_are_triangulated_facing_their_normal(points, indices, counts, triangles, expected_area):
    m, ids = element(mesh(points, indices, counts))
    g = m.get_geometry(ids["w"])
    check_mesh(g)
    assert len(g.indices) // 3 == triangles and area(g) == pytest.approx(expected_area)
    assert wrong_facing(g) == 0 and set(zip(g.normals[0::3], g.normals[1::3], g.normals[2::3])) == {(0.0, 0.0, 1.0)}
    assert m.geometry_diagnostics(ids["w"]) == []


@pytest.mark.parametrize("mirror", [False, True])
def test_closed_quad_box_faces_outwards_also_when_mirrored(mirror):
    body = mesh(CUBE, CUBE_FACES, [4] * 6)
    if mirror:
        body.update(xform([[-1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]))
    m, ids = element(body)
    g = m.get_geometry(ids["w"])
    assert len(g.indices) == 36 and volume(g) == pytest.approx(1.0) and wrong_facing(g) == 0
    assert approx_box(g, (-1, 0, 0) if mirror else (0, 0, 0), (0, 1, 1) if mirror else (1, 1, 1))


def test_transforms_compose_down_the_tree_in_row_vector_form():
    # root +10 x, storey +3 z, wall turned 90 degrees about z (row form: x goes to y), body +1 x.
    turn = xform([[0, 1, 0, 0], [-1, 0, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
    m, ids = model_of(
        node("root", children={"s": "storey"}, **translate(10, 0, 0)),
        node("storey", "IfcBuildingStorey", children={"w": "w"}, **translate(0, 0, 3)),
        node("w", "IfcWall", children={"Body": "b"}, **turn),
        node("b", **mesh([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], [0, 1, 2, 3], [4]), **translate(1, 0, 0)),
    )
    g = m.get_geometry(ids["w"])
    assert approx_box(g, (9, 1, 3), (10, 2, 3))
    assert m.get_geometry(ids["storey"]) is None and m.get_geometry(ids["b"]) is None  # parts are no elements
    assert m.geometry_items(ids["w"]) == [(ids["w"], ids["b"], None, 0, 2)]
    assert m.spatial_tree().find(ids["w"]).has_geometry  # through its body


TRIANGLE = [[0, 0, 0], [1, 0, 0], [0, 1, 0]]


@pytest.mark.parametrize("body, reason", [
    ({MESH: "box"}, "usd::usdgeom::mesh is not an object"),
    ({MESH: {"faceVertexIndices": [0, 1, 2]}}, "points is not a list of [x, y, z]"),
    (mesh([[0, 0], [1, 0], [0, 1]], [0, 1, 2]), "points is not a list of [x, y, z]"),
    (mesh(TRIANGLE, ["0", 1, 2]), "faceVertexIndices is not a list of whole numbers"),
    (mesh(TRIANGLE, [0, 1.5, 2]), "faceVertexIndices is not a list of whole numbers"),
    (mesh(TRIANGLE, [0, 1, 2], counts=[3.0]), "faceVertexCounts is not a list of whole numbers"),
    (mesh(TRIANGLE, [0, 1, 3]), "face vertex index out of range"),
    (mesh(TRIANGLE, [0, -1, 2]), "face vertex index out of range"),
    (mesh(TRIANGLE, [0, 1, 2, 0]), "without faceVertexCounts, faceVertexIndices must be triangles"),
    (mesh(TRIANGLE, [0, 1, 2], counts=[4]), "faceVertexCounts do not add up to the faceVertexIndices"),
    (mesh(TRIANGLE, [0, 1, 2], counts=[-3, 6]), "faceVertexCounts do not add up to the faceVertexIndices"),
    (mesh([[0, 0, 0], [1, 0, 0], [2, 0, 0]], [0, 1, 2]), "degenerate faces skipped"),
    (mesh(TRIANGLE, [0, 1, 2], counts=[1, 2]), "degenerate faces skipped"),
    (mesh([[0, 0, 0], [4, 0, 0], [0, 4, 0], [6, 6, 0]], [0, 1, 2, 3], [4]), "faces that could not be triangulated skipped"),
    (dict(mesh([[1e308, 0, 0], [0, 1, 0], [0, 0, 1]], [0, 1, 2]), **translate(1e308, 0, 0)), "non-finite coordinates"),
    (dict(mesh(TRIANGLE, [0, 1, 2]), **xform([[1, 0, 0], [0, 1, 0], [0, 0, 1]])), "usd::xformop is not 4 rows of 4 numbers"),
])
def test_unreadable_mesh_gives_no_mesh_and_a_diagnostic(body, reason):
    m, ids = element(body)
    assert m.get_geometry(ids["w"]) is None
    assert [(d.product, d.item, d.item_type, d.reason) for d in m.geometry_diagnostics(ids["w"])] == \
        [(ids["w"], ids["b"], MESH, reason)]


def test_a_bad_part_leaves_the_good_ones():
    m, ids = model_of(node("w", "IfcWall", children={"a": "good", "b": "bad"}),
                      node("good", **mesh(TRIANGLE, [0, 1, 2])), node("bad", **mesh(TRIANGLE, [0, 1, 9])))
    g = m.get_geometry(ids["w"])
    assert len(g.indices) == 3 and [d.item for d in m.geometry_diagnostics(ids["w"])] == [ids["bad"]]


def test_which_nodes_make_an_elements_shape():
    m, ids = model_of(
        node("w", "IfcWall", children={"Body": "body", "Axis": "axis", "Window": "win"}),
        node("body", **mesh(QUAD, [0, 1, 2, 3], [4])),
        node("axis", **{"usd::usdgeom::basiscurves": {"points": [[0, 0, 0], [2, 0, 0]]}}),
        # An element of its own, placed at x=5, shaped by what it inherits from its type.
        node("win", "IfcWindow", inherits={"type": "wtype"}, **translate(5, 0, 0)),
        node("wtype", "IfcWindow", children={"Frame": "frame", "Void": "void", "Glazing": "glass"}),
        node("frame", **mesh(TRIANGLE, [0, 1, 2])),
        node("void", **mesh([[0, 0, -9], [1, 0, -9], [0, 1, -9]], [0, 1, 2]), **{"usd::usdgeom::visibility": {"visibility": "invisible"}}),
        node("glass", **mesh([[0, 0, 2], [1, 0, 2], [0, 1, 2]], [0, 1, 2])),
        node("space", "IfcSpace", children={"Body": "sbody", "Boundary": "bound"}),
        node("sbody", **mesh(CUBE, CUBE_FACES, [4] * 6)),
        node("bound", **{"bsi::ifc::spaceBoundary": {"relatedelement": "w"}}, children={"Body": "bbody"}),
        node("bbody", **mesh([[0, 0, 50], [1, 0, 50], [0, 1, 50]], [0, 1, 2])),
        node("align", "IfcAlignment", children={"Axis": "axis"}),
    )
    wall, window, space = (m.get_geometry(ids[k]) for k in ("w", "win", "space"))
    curves = ("usd::usdgeom::basiscurves", "curves are not meshed")
    assert approx_box(wall, (0, 0, 0), (2, 1, 0)) and len(wall.indices) == 6
    assert [(d.item, d.item_type, d.reason) for d in m.geometry_diagnostics(ids["w"])] == [(ids["axis"], *curves)]
    assert approx_box(window, (5, 0, 0), (6, 1, 2)) and len(window.indices) == 6
    assert approx_box(space, (0, 0, 0), (1, 1, 1))
    assert m.get_geometry(ids["align"]) is None
    assert [(d.item, d.item_type, d.reason) for d in m.geometry_diagnostics(ids["align"])] == [(ids["axis"], *curves)]
    assert m.geometry_summary() == {"usd::usdgeom::basiscurves": 2}
    assert [i for i, _ in m.batch_geometry([ids["align"], ids["space"], ids["w"], ids["body"]])] == [ids["space"], ids["w"]]


def test_own_child_slot_overrides_the_inherited_one():
    m, ids = model_of(
        node("t", "IfcSignal", children={"Body": "big"}),
        node("s", "IfcSignal", inherits={"type": "t"}, children={"Body": "small"}),
        node("big", **mesh([[0, 0, 0], [9, 0, 0], [0, 9, 0]], [0, 1, 2])),
        node("small", **mesh(TRIANGLE, [0, 1, 2])),
    )
    assert approx_box(m.get_geometry(ids["s"]), (0, 0, 0), (1, 1, 0))
    assert approx_box(m.get_geometry(ids["t"]), (0, 0, 0), (9, 9, 0))


def test_cycles_and_shared_parts_end():
    # A cycle of parts, and a ladder where every rung names the next twice: 2**40 paths.
    rungs = [node(f"r{i}", children={"a": f"r{i + 1}", "b": f"r{i + 1}"}, **mesh(TRIANGLE, [0, 1, 2])) for i in range(40)]
    m, ids = model_of(node("w", "IfcWall", children={"x": "c1", "y": "r0"}), node("c1", children={"n": "c2"}),
                      node("c2", children={"n": "c1"}, **mesh(TRIANGLE, [0, 1, 2])), *rungs)
    g = m.get_geometry(ids["w"])
    assert g is not None and 0 < len(g.indices) // 3 < 2000


def test_numpy_batch_and_settings_apply():
    np = pytest.importorskip("numpy")
    m, ids = element(mesh(PENTAGON, [0, 1, 2, 3, 4], [5]))
    batch = m.geometry_arrays([ids["w"], ids["b"]])
    assert batch.ids.tolist() == [ids["w"]] and batch.indices.size == 9 and np.isfinite(batch.positions).all()
    m.geometry_settings = ostrel.GeometrySettings(triangle_budget=2)
    assert m.get_geometry(ids["w"]) is None
    assert [d.reason for d in m.geometry_diagnostics(ids["w"])] == ["triangle budget exceeded"]


def test_far_model_keeps_millimetres_around_its_origin():
    m, ids = element(dict(mesh(QUAD, [0, 1, 2, 3], [4]), **translate(2_500_000.0005, 5_600_000, 0)))
    g = m.get_geometry(ids["w"])
    assert m.geometry_origin != (0.0, 0.0, 0.0)
    lo, hi = bbox(g)
    assert lo[0] == pytest.approx(2_500_000.0005, abs=1e-4) and hi[1] == pytest.approx(5_600_001, abs=1e-4)


# ---- the hello-wall document against its STEP twin ----

HELLO_IFCX = IFCX_DIR / "hello_wall.ifcx"
HELLO_STEP = STEP_DIR / "hello_wall_bonsai.ifc"
requires_hello_wall = pytest.mark.skipif(not (HELLO_IFCX.is_file() and HELLO_STEP.is_file()),
                                         reason=f"hello_wall.ifcx / hello_wall_bonsai.ifc not found under {IFCX_DIR.parent}")
GUID_DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$"


def ifc_guid(path):
    """The 22-character IFC GlobalId of a UUID path."""
    n = uuid.UUID(path).int
    return "".join(GUID_DIGITS[(n >> (6 * k)) & 63] for k in reversed(range(22)))


def ifcx_boxes():
    m = ostrel.from_file(str(HELLO_IFCX))
    return {ifc_guid(m.global_id(i)): (m.get(i).ifc_type, bbox(g)) for i, g in m.batch_geometry(m.all_ids())}


def close(a, b, tol=0.003):
    return all(abs(x - y) <= tol for x, y in zip(a[0] + a[1], b[0] + b[1]))


@requires_hello_wall
def test_hello_wall_elements_match_what_we_mesh_of_the_step_twin():
    ifcx = ifcx_boxes()
    step = ostrel.from_file(str(HELLO_STEP))
    compared = 0
    for i, g in step.batch_geometry(step.all_elements()):
        guid = step.global_id(i)
        assert guid in ifcx and ifcx[guid][0] == step.get(i).ifc_type
        assert close(ifcx[guid][1], bbox(g)), (step.get(i).ifc_type, ifcx[guid][1], bbox(g))
        compared += 1
    assert compared >= 1


@requires_hello_wall
def test_hello_wall_elements_match_ifcopenshell_on_the_step_twin():
    ifcopenshell = pytest.importorskip("ifcopenshell")
    import ifcopenshell.geom

    settings = ifcopenshell.geom.settings()
    settings.set("use-world-coords", True)
    peer, twin = {}, ifcopenshell.open(str(HELLO_STEP))
    for product in twin.by_type("IfcProduct"):
        if product.Representation and not product.is_a("IfcOpeningElement"):  # IFCX keeps openings as invisible parts
            v = ifcopenshell.geom.create_shape(settings, product).geometry.verts
            peer[product.GlobalId] = (product.is_a().upper(), (tuple(min(v[k::3]) for k in range(3)), tuple(max(v[k::3]) for k in range(3))))
    ifcx = ifcx_boxes()
    placed = {guid: value for guid, value in ifcx.items() if guid in peer}  # the window type's own node is no product
    assert set(placed) == set(peer) and {t for t, _ in placed.values()} == {"IFCWALL", "IFCWINDOW", "IFCSPACE"}
    for guid, (ifc_type, box) in placed.items():
        if ifc_type == "IFCSPACE":
            # The two documents disagree on the space: 4 m deep in the IFCX, 5 m in the STEP.
            assert close((box[0], box[1][::2]), (peer[guid][1][0], peer[guid][1][1][::2]))
            assert box[1][1] == pytest.approx(4.1, abs=1e-3) and peer[guid][1][1][1] == pytest.approx(5.1, abs=1e-3)
        else:
            assert close(box, peer[guid][1]), (ifc_type, box, peer[guid][1])


@requires_hello_wall
def test_double_wall_overlay_adds_a_second_body():
    base = ostrel.from_file(str(HELLO_IFCX))
    both = ostrel.from_files([HELLO_IFCX, IFCX_DIR / "hello_wall_double_wall.ifcx"])
    wall_id = {base.global_id(i): i for i in base.all_ids()}["93791d5d-5beb-437b-b8ec-2f1f0ba4bf3b"]
    ids = {both.global_id(i): i for i in both.all_ids()}
    body = "634f90c3-831e-5f29-a9b2-fa69b207821e"
    g = both.get_geometry(wall_id)
    ranges = {item: (first, count) for _, item, _, first, count in both.geometry_items(wall_id)}
    assert len(ranges) == len(base.geometry_items(wall_id)) + 1

    def part_box(item):
        first, count = ranges[item]
        corners = {g.indices[k] for k in range(3 * first, 3 * (first + count))}
        return [(min(g.positions[3 * v + k] for v in corners), max(g.positions[3 * v + k] for v in corners)) for k in range(3)]

    # The second body is the replaced one, 30 mm thick, moved 60 mm along y.
    one, two = part_box(ids[body]), part_box(ids[body[:-1] + "type"])
    assert one[1] == pytest.approx((0, 0.03), abs=1e-6) and two[1] == pytest.approx((0.06, 0.09), abs=1e-6)
    assert one[0] == two[0] and one[2] == two[2]
