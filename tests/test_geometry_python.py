"""MeshData, get_geometry and batch_geometry from Python."""
import threading
import time

import pytest

import ostrel
from conftest import step
from geometry_helpers import product

BOX = ("#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,3.);", "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,2.);")


def model():
    return ostrel.parse(product(*BOX, "#50=IFCPROJECT('p',$,'P',$,$,$,$,$,$);"))


def test_mesh_data_properties():
    mesh = model().get_geometry(1)
    assert (mesh.vertex_count, mesh.triangle_count, mesh.is_empty) == (24, 12, False)
    assert (len(mesh.positions), len(mesh.normals), len(mesh.indices)) == (72, 72, 36)
    assert str(mesh) == repr(mesh) == "MeshData(vertices=24, triangles=12)"
    first = mesh.positions
    assert first == mesh.positions and first is not mesh.positions
    assert all(type(v) is float for v in first) and all(type(i) is int for i in mesh.indices)


def test_floats_are_the_stored_32_bit_values():
    m = ostrel.parse(product("#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,3.);", "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,0.2,2.);"))
    assert 0.10000000149011612 in m.get_geometry(1).positions


@pytest.mark.parametrize("id_", [999999, 50, 2])
def test_no_geometry_gives_none(id_):
    assert model().get_geometry(id_) is None


def test_batch_geometry_order_repeats_and_missing_ids():
    m = model()
    assert m.batch_geometry([]) == []
    result = m.batch_geometry([1, 999999, 1, 50])
    assert [i for i, _ in result] == [1, 1]
    assert all(isinstance(mesh, ostrel.MeshData) for _, mesh in result)
    assert result[0][1].positions == result[1][1].positions
    assert m.batch_geometry((1,))[0][0] == 1


@pytest.mark.parametrize(
    "ids, exc, message",
    [("12", TypeError, "Can't extract `str` to `Vec`"), ([-1], OverflowError, "'ids'"), ([1, "x"], TypeError, "'ids'"),
     (5, TypeError, "'ids'"), ([2 ** 32], OverflowError, "'ids'")],
)
def test_batch_geometry_argument_errors(ids, exc, message):
    with pytest.raises(exc, match=message):
        model().batch_geometry(ids)


def test_get_geometry_argument_errors():
    with pytest.raises(TypeError, match="'id'"):
        model().get_geometry("1")
    with pytest.raises(OverflowError, match="'id'"):
        model().get_geometry(-1)


def test_geometry_docs():
    assert ostrel.IfcModel.get_geometry.__text_signature__ == "($self, id)"
    assert ostrel.IfcModel.get_geometry.__doc__ == "Get mesh geometry for a single entity (returns None if no geometry)"
    assert ostrel.IfcModel.batch_geometry.__text_signature__ == "($self, ids)"
    assert ostrel.IfcModel.batch_geometry.__doc__ == (
        "Batch process geometry for multiple entities\n\nReturns list of (id, MeshData) tuples for entities that have geometry.")
    assert ostrel.MeshData.__doc__ == "GPU-ready mesh data (positions, normals, indices)"
    docs = {"positions": "Flattened vertex positions [x, y, z, x, y, z, ...]",
            "normals": "Flattened vertex normals [nx, ny, nz, nx, ny, nz, ...]", "indices": "Triangle indices",
            "vertex_count": "Number of vertices", "triangle_count": "Number of triangles", "is_empty": "Whether the mesh is empty"}
    for name, doc in docs.items():
        assert getattr(ostrel.MeshData, name).__doc__ == doc
    with pytest.raises(TypeError):
        ostrel.MeshData()


def test_mesh_outlives_model():
    m = model()
    mesh = m.get_geometry(1)
    del m
    assert mesh.vertex_count == 24


def test_mixed_items_keep_normals_parallel():
    records = (*BOX, "#110=IFCTRIANGULATEDFACESET(#111,$,$,((1,2,3)),$);",
               "#111=IFCCARTESIANPOINTLIST3D(((0.,0.,5.),(1.,0.,5.),(0.,1.,5.)));")
    mesh = ostrel.parse(product(*records, items="#100,#110")).get_geometry(1)
    assert mesh.vertex_count == 27 and len(mesh.normals) == len(mesh.positions)
    assert mesh.normals[-3:] == [0.0, 0.0, 1.0]


def test_example_building_meshes():
    from conftest import ROOT
    m = ostrel.parse((ROOT / "examples" / "small_building.ifc").read_text())
    ids = [i for i, _ in m.batch_geometry(m.all_elements())]
    assert ids == [50, 51, 52]
    lo = min(m.get_geometry(52).positions[2::3])
    assert lo == pytest.approx(3.2)  # the slab sits on the first floor, 3200 mm up


def test_geometry_from_many_threads():
    """The interpreter lock is released while meshing: threads mesh one model side by side, and
    another thread's Python code runs while a batch is inside its C++ work."""
    records = ["#990=IFCCARTESIANPOINT((0.,0.,0.));", "#991=IFCDIRECTION((0.,0.,1.));", "#993=IFCAXIS2PLACEMENT3D(#990,$,$);",
               "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));", "#3=IFCSHAPEREPRESENTATION($,'Body','X',(#100));",
               "#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,3.);", "#101=IFCCIRCLEPROFILEDEF(.AREA.,$,$,0.3);"]
    products = list(range(1000, 1300))
    records += [f"#{k}=IFCBUILDINGELEMENTPROXY('g{k}',$,'P',$,$,$,#2,$,$);" for k in products]
    m = ostrel.parse(step(*records))
    m.geometry_settings = ostrel.GeometrySettings(tolerance=1e-6, max_segments=20000)
    expected = m.get_geometry(1000).positions
    results, spans, errors = [], [], []

    def work():
        try:
            start = time.perf_counter()
            results.append(m.batch_geometry(products))
            spans.append((start, time.perf_counter()))
        except Exception as exc:  # pragma: no cover - reported below
            errors.append(exc)

    threads = [threading.Thread(target=work) for _ in range(3)]
    for t in threads:
        t.start()
    ticks = []
    while any(t.is_alive() for t in threads):
        ticks.append(time.perf_counter())
    for t in threads:
        t.join()
    assert not errors and len(results) == 3
    assert all(len(r) == len(products) and r[0][1].positions == expected for r in results)
    # with the lock held through a batch, this thread could not run in the middle of one
    start, end = spans[0]
    middle = [t for t in ticks if start + (end - start) / 4 < t < end - (end - start) / 4]
    assert middle
