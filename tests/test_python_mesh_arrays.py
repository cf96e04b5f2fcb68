"""Meshes as numpy arrays: zero-copy views of a MeshData and the packed batch of geometry_arrays."""
import pytest

import ostrel
from conftest import step

np = pytest.importorskip("numpy")

BOX = [
    "#1=IFCWALL('a',$,$,$,$,#10,#20,$,$);",
    "#2=IFCWALL('b',$,$,$,$,#11,#20,$,$);",
    "#3=IFCWALL('c',$,$,$,$,$,$,$,$);",
    "#10=IFCLOCALPLACEMENT($,#12);",
    "#11=IFCLOCALPLACEMENT($,#13);",
    "#12=IFCAXIS2PLACEMENT3D(#14,$,$);",
    "#13=IFCAXIS2PLACEMENT3D(#15,$,$);",
    "#14=IFCCARTESIANPOINT((0.,0.,0.));",
    "#15=IFCCARTESIANPOINT((10.,0.,0.));",
    "#20=IFCPRODUCTDEFINITIONSHAPE($,$,(#21));",
    "#21=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#22));",
    "#22=IFCEXTRUDEDAREASOLID(#23,#24,#25,3.);",
    "#23=IFCRECTANGLEPROFILEDEF(.AREA.,$,#26,2.,1.);",
    "#24=IFCAXIS2PLACEMENT3D(#14,$,$);",
    "#25=IFCDIRECTION((0.,0.,1.));",
    "#26=IFCAXIS2PLACEMENT2D(#27,$);",
    "#27=IFCCARTESIANPOINT((0.,0.));",
]


@pytest.fixture(scope="module")
def model():
    return ostrel.parse(step(*BOX))


def test_mesh_arrays_are_read_only_views_of_the_mesh(model):
    mesh = model.get_geometry(1)
    positions, normals, indices = mesh.arrays()
    assert positions.shape == (mesh.vertex_count, 3) and positions.dtype == np.float32
    assert normals.shape == (mesh.vertex_count, 3) and normals.dtype == np.float32
    assert indices.shape == (mesh.triangle_count, 3) and indices.dtype == np.uint32
    assert positions.ravel().tolist() == mesh.positions and indices.ravel().tolist() == mesh.indices
    assert normals.ravel().tolist() == mesh.normals
    assert not positions.flags.writeable
    with pytest.raises(ValueError):
        positions[0, 0] = 1.0
    again, _, _ = mesh.arrays()
    assert np.shares_memory(positions, again)  # no copy


def test_mesh_arrays_outlive_the_mesh_object(model):
    positions, _, _ = model.get_geometry(2).arrays()
    import gc

    gc.collect()
    assert positions[:, 0].min() == pytest.approx(9.0)


def test_geometry_arrays_packs_what_the_list_form_gives(model):
    batch = model.geometry_arrays([1, 999, 3, 2])
    listed = model.batch_geometry([1, 999, 3, 2])
    assert batch.ids.tolist() == [i for i, _ in listed] == [1, 2]
    assert len(batch) == 2 and batch.ids.dtype == np.uint32
    assert batch.vertex_offsets.tolist()[0] == 0 and batch.triangle_offsets.tolist()[0] == 0
    for k, (_, mesh) in enumerate(listed):
        v0, v1 = batch.vertex_offsets[k], batch.vertex_offsets[k + 1]
        t0, t1 = batch.triangle_offsets[k], batch.triangle_offsets[k + 1]
        assert batch.positions[v0:v1].ravel().tolist() == mesh.positions
        assert batch.normals[v0:v1].ravel().tolist() == mesh.normals
        assert (batch.indices[t0:t1] - v0).ravel().tolist() == mesh.indices  # indices count batch-wide
    assert batch.indices.max() < len(batch.positions)
    assert repr(batch) == f"MeshBatch(elements=2, vertices={len(batch.positions)}, triangles={len(batch.indices)})"


def test_geometry_arrays_defaults_to_every_product(model):
    assert model.geometry_arrays().ids.tolist() == [1, 2]


@pytest.mark.parametrize("ids", [[], [999], [3]])
def test_geometry_arrays_without_meshes(model, ids):
    batch = model.geometry_arrays(ids)
    assert len(batch) == 0 and batch.positions.shape == (0, 3) and batch.indices.shape == (0, 3)
    assert batch.vertex_offsets.tolist() == [0] and batch.triangle_offsets.tolist() == [0]


def test_geometry_arrays_argument_errors(model):
    with pytest.raises(TypeError):
        model.geometry_arrays("12")
    with pytest.raises(OverflowError):
        model.geometry_arrays([-1])
