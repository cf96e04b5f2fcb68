"""glTF export: structure checked against the glTF 2.0 rules, content read back by independent
readers (pygltflib for the document, trimesh for the meshes)."""
import json
import struct

import pytest

import ostrel
from conftest import STEP_DIR, requires_step_fixtures, step
from geometry_helpers import ORIGIN

np = pytest.importorskip("numpy")
pygltflib = pytest.importorskip("pygltflib")
trimesh = pytest.importorskip("trimesh")

from ostrel._scene import ElementMesh, Part, Scene, collect_scene  # noqa: E402
from ostrel.gltf import glb_bytes, gltf_document, write_gltf, write_scene_gltf  # noqa: E402

# Wall #1 (1 x 2 x 3 box at x=10, y=20 in a site placement) styled red, window #4 without style.
MODEL = step(
    *ORIGIN,
    "#60=IFCPROJECT('p',$,'P',$,$,$,$,$,$);",
    "#61=IFCBUILDINGSTOREY('s',$,'Level 1',$,$,$,$,$,.ELEMENT.,0.);",
    "#62=IFCRELAGGREGATES('a',$,$,$,#60,(#61));",
    "#63=IFCRELCONTAINEDINSPATIALSTRUCTURE('c',$,$,$,(#1,#4),#61);",
    "#1=IFCWALL('wallguid0000000000000',$,'Wall A',$,$,#10,#2,$,$);",
    "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));",
    "#3=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#100));",
    "#10=IFCLOCALPLACEMENT($,#11);", "#11=IFCAXIS2PLACEMENT3D(#12,$,$);", "#12=IFCCARTESIANPOINT((10.,20.,0.));",
    "#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,3.);", "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,2.);",
    "#200=IFCCOLOURRGB($,1.,0.,0.);", "#201=IFCSURFACESTYLESHADING(#200,0.);",
    "#202=IFCSURFACESTYLE('Red',.BOTH.,(#201));", "#203=IFCSTYLEDITEM(#100,(#202),$);",
    "#4=IFCWINDOW('windowguid00000000000',$,'Win',$,$,$,#5,$,$,$,$,$,$);",
    "#5=IFCPRODUCTDEFINITIONSHAPE($,$,(#6));",
    "#6=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#110));",
    "#110=IFCEXTRUDEDAREASOLID(#111,#993,#991,1.);", "#111=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);",
)


def accessor_data(gltf, blob, index):
    accessor = gltf.accessors[index]
    view = gltf.bufferViews[accessor.bufferView]
    dtype, width = {5126: (np.float32, 4), 5125: (np.uint32, 4)}[accessor.componentType]
    components = {"SCALAR": 1, "VEC3": 3}[accessor.type]
    start = view.byteOffset + (accessor.byteOffset or 0)
    assert start % width == 0
    assert start + accessor.count * components * width <= view.byteOffset + view.byteLength
    return np.frombuffer(blob, dtype=dtype, count=accessor.count * components, offset=start).reshape(-1, components)


def check_gltf_rules(gltf, blob):
    """The rules of the glTF 2.0 validator this export can break."""
    assert gltf.asset.version == "2.0"
    assert len(blob) >= sum(b.byteLength for b in gltf.buffers)
    for view in gltf.bufferViews:
        assert view.byteOffset % 4 == 0 and view.byteOffset + view.byteLength <= gltf.buffers[view.buffer].byteLength
    for mesh in gltf.meshes:
        for primitive in mesh.primitives:
            positions = accessor_data(gltf, blob, primitive.attributes.POSITION)
            accessor = gltf.accessors[primitive.attributes.POSITION]
            assert accessor.min == positions.min(axis=0).tolist() and accessor.max == positions.max(axis=0).tolist()
            normals = accessor_data(gltf, blob, primitive.attributes.NORMAL)
            assert np.allclose(np.linalg.norm(normals, axis=1), 1.0, atol=1e-5)
            indices = accessor_data(gltf, blob, primitive.indices)
            assert len(indices) % 3 == 0 and indices.max() < len(positions)
            assert gltf.bufferViews[gltf.accessors[primitive.indices].bufferView].target == 34963
            material = gltf.materials[primitive.material]
            assert all(0.0 <= c <= 1.0 for c in material.pbrMetallicRoughness.baseColorFactor)
    for node in gltf.nodes:
        assert node.mesh is None or node.mesh < len(gltf.meshes)


def load(path):
    gltf = pygltflib.GLTF2().load(str(path))
    blob = gltf.binary_blob() if str(path).endswith(".glb") else (path.parent / gltf.buffers[0].uri).read_bytes()
    return gltf, blob


@pytest.mark.parametrize("name", ["m.glb", "m.gltf"])
def test_nodes_materials_and_axes(tmp_path, name):
    path = tmp_path / name
    summary = write_gltf(ostrel.parse(MODEL), path)
    assert summary == {"elements": 2, "triangles": 24, "materials": 2}
    gltf, blob = load(path)
    check_gltf_rules(gltf, blob)
    root, *elements = gltf.nodes
    assert root.children == [1, 2] and gltf.scenes[gltf.scene].nodes == [0]
    wall = next(n for n in elements if n.extras["id"] == 1)
    assert wall.name == "Wall A"
    assert wall.extras == {"id": 1, "global_id": "wallguid0000000000000", "ifc_type": "IfcWall", "name": "Wall A",
                           "storey": "Level 1"}
    # IFC box x 9.5..10.5, y 19..21, z 0..3 is glTF x 9.5..10.5, y 0..3, z -21..-19
    accessor = gltf.accessors[gltf.meshes[wall.mesh].primitives[0].attributes.POSITION]
    assert accessor.min == pytest.approx([9.5, 0.0, -21.0]) and accessor.max == pytest.approx([10.5, 3.0, -19.0])
    red = gltf.materials[gltf.meshes[wall.mesh].primitives[0].material]
    assert red.name == "Red" and red.pbrMetallicRoughness.baseColorFactor == [1.0, 0.0, 0.0, 1.0]
    window = gltf.materials[gltf.meshes[elements[1].mesh].primitives[0].material]
    assert window.alphaMode == "BLEND" and window.pbrMetallicRoughness.baseColorFactor[3] < 1.0
    assert root.translation is None


def test_trimesh_reads_the_same_triangles_and_bounds(tmp_path):
    model = ostrel.parse(MODEL)
    write_gltf(model, tmp_path / "m.glb")
    scene = trimesh.load(str(tmp_path / "m.glb"))
    assert sum(len(g.faces) for g in scene.dump()) == 24
    positions = np.concatenate([np.asarray(m.positions).reshape(-1, 3) for _, m in model.batch_geometry([1, 4])])
    lo, hi = positions.min(axis=0), positions.max(axis=0)
    assert scene.bounds == pytest.approx(np.array([[lo[0], lo[2], -hi[1]], [hi[0], hi[2], -lo[1]]]), abs=1e-6)


def far_scene():
    """One triangle beside a georeferenced origin (positions are relative to it)."""
    origin = (24525622.0, 6876920.0, 12.0)
    points = np.array([[0.25, 0.5, 1.0], [1.25, 0.5, 1.0], [0.25, 1.5, 2.0]])
    element = ElementMesh(id=7, global_id="g", name="Pipe", ifc_type="IfcPipeSegment", storey=None,
                          positions=points, normals=np.tile(np.float32([0, 0, 1]), (3, 1)),
                          indices=np.array([[0, 1, 2]], dtype=np.uint32),
                          parts=[Part(0, 1, (0.2, 0.4, 0.6, 1.0), None)])
    return origin, Scene(origin=origin, elements=[element])


def test_far_models_stay_exact_through_the_root_translation(tmp_path):
    origin, scene = far_scene()
    write_scene_gltf(scene, tmp_path / "far.glb")
    gltf, blob = load(tmp_path / "far.glb")
    check_gltf_rules(gltf, blob)
    root = gltf.nodes[0]
    assert root.translation == [origin[0], origin[2], -origin[1]]
    assert root.extras["geometry_origin"] == list(origin)
    local = accessor_data(gltf, blob, gltf.meshes[0].primitives[0].attributes.POSITION)
    assert local.tolist() == [[0.25, 1.0, -0.5], [1.25, 1.0, -0.5], [0.25, 2.0, -1.5]]
    scene_back = trimesh.load(str(tmp_path / "far.glb"))
    assert scene_back.bounds[0] == pytest.approx([origin[0] + 0.25, origin[2] + 1.0, -origin[1] - 1.5], abs=1e-6)


# One wall of three boxes: #100 (x 0..1) and #120 (x 4..5) styled red, #110 (x 2..3) blue.
STYLED_PARTS = step(
    *ORIGIN,
    "#60=IFCPROJECT('p',$,'P',$,$,$,$,$,$);",
    "#61=IFCBUILDINGSTOREY('s',$,'Level 1',$,$,$,$,$,.ELEMENT.,0.);",
    "#62=IFCRELAGGREGATES('a',$,$,$,#60,(#61));",
    "#63=IFCRELCONTAINEDINSPATIALSTRUCTURE('c',$,$,$,(#1),#61);",
    "#1=IFCWALL('wallguid0000000000000',$,'Wall',$,$,$,#2,$,$);",
    "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));",
    "#3=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#100,#110,#120));",
    "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);",
    "#100=IFCEXTRUDEDAREASOLID(#101,#102,#991,1.);", "#102=IFCAXIS2PLACEMENT3D(#103,$,$);",
    "#103=IFCCARTESIANPOINT((0.5,0.5,0.));",
    "#110=IFCEXTRUDEDAREASOLID(#101,#112,#991,1.);", "#112=IFCAXIS2PLACEMENT3D(#113,$,$);",
    "#113=IFCCARTESIANPOINT((2.5,0.5,0.));",
    "#120=IFCEXTRUDEDAREASOLID(#101,#122,#991,1.);", "#122=IFCAXIS2PLACEMENT3D(#123,$,$);",
    "#123=IFCCARTESIANPOINT((4.5,0.5,0.));",
    "#200=IFCCOLOURRGB($,1.,0.,0.);", "#201=IFCSURFACESTYLESHADING(#200,0.);",
    "#202=IFCSURFACESTYLE('Red',.BOTH.,(#201));",
    "#203=IFCSTYLEDITEM(#100,(#202),$);", "#204=IFCSTYLEDITEM(#120,(#202),$);",
    "#300=IFCCOLOURRGB($,0.,0.,1.);", "#301=IFCSURFACESTYLESHADING(#300,0.);",
    "#302=IFCSURFACESTYLE('Blue',.BOTH.,(#301));", "#303=IFCSTYLEDITEM(#110,(#302),$);",
)


@pytest.mark.parametrize("ids", [None, [1]])
def test_items_of_different_styles_become_one_part_per_style(ids):
    scene = collect_scene(ostrel.parse(STYLED_PARTS), ids=ids)
    wall, = scene.elements
    assert [(p.style, p.colour, p.first_triangle, p.triangle_count) for p in wall.parts] == [
        ("Red", (1.0, 0.0, 0.0, 1.0), 0, 24), ("Blue", (0.0, 0.0, 1.0, 1.0), 24, 12)]
    # every triangle of a part lies inside a box of that part's style
    x = wall.positions[wall.indices][:, :, 0]
    red, blue = x[:24], x[24:]
    assert ((red <= 1.0 + 1e-9) | (red >= 4.0 - 1e-9)).all() and ((blue >= 2.0 - 1e-9) & (blue <= 3.0 + 1e-9)).all()
    assert sorted(map(tuple, wall.indices.tolist())) == sorted(
        map(tuple, np.asarray(ostrel.parse(STYLED_PARTS).get_geometry(1).indices).reshape(-1, 3).tolist()))


def test_styled_parts_export_as_primitives_with_their_materials(tmp_path):
    write_gltf(ostrel.parse(STYLED_PARTS), tmp_path / "parts.glb")
    gltf, blob = load(tmp_path / "parts.glb")
    check_gltf_rules(gltf, blob)
    primitives = gltf.meshes[gltf.nodes[1].mesh].primitives
    assert [(gltf.materials[p.material].name, gltf.accessors[p.indices].count // 3) for p in primitives] == [
        ("Red", 24), ("Blue", 12)]
    blue = primitives[1]
    positions = accessor_data(gltf, blob, blue.attributes.POSITION)
    used = positions[accessor_data(gltf, blob, blue.indices).ravel()]
    assert used[:, 0].min() == pytest.approx(2.0) and used[:, 0].max() == pytest.approx(3.0)
    assert sum(len(g.faces) for g in trimesh.load(str(tmp_path / "parts.glb")).dump()) == 36


def test_colour_factors_are_linear():
    _, scene = far_scene()
    document, _ = gltf_document(scene, "t")
    factor = document["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"]
    assert factor[:3] == pytest.approx([((c + 0.055) / 1.055) ** 2.4 for c in (0.2, 0.4, 0.6)])
    assert factor[3] == 1.0 and "alphaMode" not in document["materials"][0]


def test_one_material_per_colour():
    _, scene = far_scene()
    element = scene.elements[0]
    scene.elements = [element, ElementMesh(**{**element.__dict__, "id": 8}),
                      ElementMesh(**{**element.__dict__, "id": 9, "parts": [Part(0, 1, (1.0, 1.0, 1.0, 0.5), "Glass")]})]
    document, _ = gltf_document(scene, "t")
    assert [m["name"] for m in document["materials"]] == ["colour #336699ff", "Glass"]
    assert [mesh["primitives"][0]["material"] for mesh in document["meshes"]] == [0, 0, 1]


def test_glb_container_layout():
    _, scene = far_scene()
    document, blob = gltf_document(scene, "t")
    document["buffers"] = [{"byteLength": len(blob)}]
    data = glb_bytes(document, blob)
    magic, version, length = struct.unpack_from("<III", data)
    assert (magic, version, length) == (0x46546C67, 2, len(data))
    json_length, json_type = struct.unpack_from("<II", data, 12)
    assert json_type == 0x4E4F534A and json_length % 4 == 0
    assert json.loads(data[20:20 + json_length]) == document
    bin_length, bin_type = struct.unpack_from("<II", data, 20 + json_length)
    assert bin_type == 0x004E4942 and bin_length % 4 == 0 and data[28 + json_length:] == blob


@pytest.mark.parametrize("name", ["e.glb", "e.gltf"])
def test_model_without_meshes_is_a_valid_empty_scene(tmp_path, name):
    summary = write_gltf(ostrel.parse(step("#1=IFCPROJECT('p',$,'P',$,$,$,$,$,$);")), tmp_path / name)
    assert summary == {"elements": 0, "triangles": 0, "materials": 0}
    gltf = pygltflib.GLTF2().load(str(tmp_path / name))
    assert gltf.buffers == [] and gltf.meshes == [] and len(gltf.nodes) == 1
    assert not (tmp_path / "e.bin").exists()


def test_excluded_types_and_ids_choose_the_elements():
    model = ostrel.parse(MODEL)
    assert [e.id for e in collect_scene(model, excluded=("IfcWindow",)).elements] == [1]
    assert [e.id for e in collect_scene(model, ids=[4]).elements] == [4]


@requires_step_fixtures
@pytest.mark.parametrize("name", ["archicad11_institute.ifc", "hello_wall_bonsai.ifc", "revit2014_window_ft.ifc"])
def test_real_files_read_back(tmp_path, name):
    model = ostrel.from_file(str(STEP_DIR / name))
    summary = write_gltf(model, tmp_path / "m.glb")
    gltf, blob = load(tmp_path / "m.glb")
    check_gltf_rules(gltf, blob)
    assert len(gltf.nodes) - 1 == summary["elements"]
    assert sum(len(g.faces) for g in trimesh.load(str(tmp_path / "m.glb")).dump()) == summary["triangles"]
