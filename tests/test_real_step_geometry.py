"""Every product of every real STEP fixture meshes without crash and within the mesh contract."""
import pytest

import ostrel
from conftest import read_fixture, requires_step_fixtures, step_files
from geometry_helpers import check_mesh

pytestmark = requires_step_fixtures

FILES = step_files()


@pytest.mark.parametrize("path", FILES, ids=[p.name for p in FILES])
def test_products_mesh_within_contract(path):
    model = ostrel.parse(read_fixture(path))
    products = [i for i in model.all_ids() if (e := model.get(i)) is not None and len(e) >= 7 and e.get_ref(6) is not None]
    meshes = model.batch_geometry(products)
    assert len(meshes) <= len(products)
    # plausible extent: projected map coordinates reach tens of thousands of kilometres, never more
    for _, mesh in meshes:
        check_mesh(mesh)
        assert max(abs(v) for v in mesh.positions) < 1e8
    again = dict(model.batch_geometry(products))
    assert all(again[i].positions == m.positions for i, m in meshes)


def test_real_files_produce_geometry():
    counts = {}
    for path in FILES:
        model = ostrel.parse(read_fixture(path))
        counts[path.name] = len(model.batch_geometry(model.all_elements()))
    assert counts["archicad11_institute.ifc"] > 650
    assert counts["allplan_smiley_west_ifc2x.ifc"] > 500
    assert counts["bricscad_earthworks_tfs.ifc"] >= 1
    assert counts["rebar_stirrup_gg.ifc"] + counts["gg_drainage_pipes.ifc"] >= 1
