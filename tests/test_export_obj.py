"""OBJ + MTL export: the same content as the glTF export, read back by trimesh."""
import pytest

import ostrel
from conftest import STEP_DIR, requires_step_fixtures

np = pytest.importorskip("numpy")
trimesh = pytest.importorskip("trimesh")

from ostrel._scene import ElementMesh, Part, Scene  # noqa: E402
from ostrel.gltf import write_gltf  # noqa: E402
from ostrel.obj import write_obj, write_scene_obj  # noqa: E402
from test_export_gltf import MODEL, STYLED_PARTS  # noqa: E402


def test_objects_materials_and_faces(tmp_path):
    summary = write_obj(ostrel.parse(MODEL), tmp_path / "m.obj")
    assert summary == {"elements": 2, "triangles": 24, "materials": 2}
    text = (tmp_path / "m.obj").read_text()
    lines = text.splitlines()
    assert "mtllib m.mtl" in lines
    assert [l for l in lines if l.startswith("o ")] == ["o Wall_A_#1", "o Win_#4"]
    assert sum(l.startswith("v ") for l in lines) == sum(l.startswith("vn ") for l in lines) == 48
    faces = [l.split()[1:] for l in lines if l.startswith("f ")]
    assert len(faces) == 24 and all(a.split("//")[0] == a.split("//")[1] for f in faces for a in f)
    assert max(int(a.split("//")[0]) for f in faces for a in f) == 48
    mtl = (tmp_path / "m.mtl").read_text()
    assert "newmtl m0_Red\nKa 0 0 0\nKd 1 0 0\n" in mtl
    assert "\nd 0.4\n" in mtl  # the window's default colour is see-through


def test_styled_parts_are_one_face_group_per_material(tmp_path):
    summary = write_obj(ostrel.parse(STYLED_PARTS), tmp_path / "m.obj")
    assert summary == {"elements": 1, "triangles": 36, "materials": 2}
    groups, current = {}, None
    for line in (tmp_path / "m.obj").read_text().splitlines():
        if line.startswith("usemtl "):
            current = line.split()[1]
        elif line.startswith("f "):
            groups[current] = groups.get(current, 0) + 1
    assert groups == {"m0_Red": 24, "m1_Blue": 12}


def test_same_triangles_and_bounds_as_gltf(tmp_path):
    model = ostrel.parse(MODEL)
    write_obj(model, tmp_path / "m.obj")
    write_gltf(model, tmp_path / "m.glb")
    obj = trimesh.load(str(tmp_path / "m.obj"), group_material=False, split_object=True)
    glb = trimesh.load(str(tmp_path / "m.glb"))
    assert sum(len(g.faces) for g in obj.dump()) == sum(len(g.faces) for g in glb.dump()) == 24
    assert obj.bounds == pytest.approx(glb.bounds, abs=1e-6)


def test_vertices_are_relative_to_the_origin_given_in_a_comment(tmp_path):
    origin = (24525622.0, 6876920.0, 12.0)
    element = ElementMesh(id=7, global_id="g", name="Pipe run", ifc_type="IfcPipeSegment", storey=None,
                          positions=np.array([[0.25, 0.5, 1.0], [1.25, 0.5, 1.0], [0.25, 1.5, 2.0]]),
                          normals=np.tile(np.float32([0, 0, 1]), (3, 1)), indices=np.array([[0, 1, 2]], np.uint32),
                          parts=[Part(0, 1, (0.2, 0.4, 0.6, 1.0), None)])
    write_scene_obj(Scene(origin=origin, elements=[element]), tmp_path / "far.obj")
    lines = (tmp_path / "far.obj").read_text().splitlines()
    assert "# geometry origin (IFC x y z, metres): 24525622.0 6876920.0 12.0" in lines
    assert [l for l in lines if l.startswith(("v ", "vn ", "o "))] == [
        "o Pipe_run_#7", "v 0.25 1 -0.5", "v 1.25 1 -0.5", "v 0.25 2 -1.5", "vn 0 1 0", "vn 0 1 0", "vn 0 1 0"]


@requires_step_fixtures
def test_real_file(tmp_path):
    model = ostrel.from_file(str(STEP_DIR / "archicad11_institute.ifc"))
    summary = write_obj(model, tmp_path / "m.obj")
    obj = trimesh.load(str(tmp_path / "m.obj"), group_material=False, split_object=True)
    assert sum(len(g.faces) for g in obj.dump()) == summary["triangles"]
    text = (tmp_path / "m.obj").read_text()
    assert text.count("\no ") == summary["elements"]
    assert len(obj.geometry) == text.count("\nusemtl ")  # one mesh per element and look
