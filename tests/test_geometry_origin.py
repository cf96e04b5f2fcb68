"""Precision far from the origin: the model's geometry origin, and positions that read as true world coordinates."""
import math

import pytest

import ostrel
from conftest import STEP_DIR, read_fixture, requires_step_fixtures, step
from geometry_helpers import ORIGIN, closed, points, product, volume

BOX = ("#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,1.);", "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,0.5,0.3);")
PIPE = ("#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,3.);", "#101=IFCCIRCLEHOLLOWPROFILEDEF(.AREA.,$,$,0.15,0.01);")


def placed(x, y, z, *records):
    return ostrel.parse(product(*records, "#200=IFCLOCALPLACEMENT($,#201);", "#201=IFCAXIS2PLACEMENT3D(#202,$,$);",
                                f"#202=IFCCARTESIANPOINT(({x!r},{y!r},{z!r}));", placement="#200"))


@pytest.mark.parametrize("x, y, z", [(24525622.894716, 6876920.244796, 124.984735), (1e8 - 0.25, -3e7 + 0.125, 55.5),
                                     (12345.678, 0.0, 0.0)])
def test_far_coordinates_are_exact_to_the_millimetre(x, y, z):
    model = placed(x, y, z, *BOX)
    origin = model.geometry_origin
    # whole metres at the middle of the first product
    assert all(o == int(o) and abs(o - c) <= 0.5 for o, c in zip(origin, (x, y, z + 0.5)))
    mesh = model.get_geometry(1)
    assert mesh.origin == origin
    pts = points(mesh)
    # the first corner of the bottom cap: (-0.25, -0.15, 0) from the placement
    lo = tuple(min(p[k] for p in pts) for k in range(3))
    hi = tuple(max(p[k] for p in pts) for k in range(3))
    assert all(abs(a - b) < 1e-3 for a, b in zip(lo, (x - 0.25, y - 0.15, z)))
    assert all(abs(a - b) < 1e-3 for a, b in zip(hi, (x + 0.25, y + 0.15, z + 1)))
    # relative to the origin nothing collapses: the volume is right
    rel = ostrel.parse(product(*BOX)).get_geometry(1)
    assert volume(rel) == pytest.approx(0.15, rel=1e-6)
    shifted = [v - origin[k % 3] for k, v in enumerate(mesh.positions)]
    assert max(abs(a - b) for a, b in zip(shifted, [v + d for v, d in zip(rel.positions, (x - origin[0], y - origin[1], z - origin[2]) * 24)])) < 1e-3


def test_a_pipe_far_away_stays_round():
    model = placed(24525641.880122, 6876901.209494, 123.944295, *PIPE)
    mesh = model.get_geometry(1)
    near = ostrel.parse(product(*PIPE)).get_geometry(1)
    assert closed(mesh, digits=3)
    shifted = [v - model.geometry_origin[k % 3] for k, v in enumerate(mesh.positions)]
    offset = (24525641.880122 - model.geometry_origin[0], 6876901.209494 - model.geometry_origin[1],
              123.944295 - model.geometry_origin[2])
    assert max(abs(a - (b + offset[k % 3])) for k, (a, b) in enumerate(zip(shifted, near.positions))) < 1e-4


def test_models_near_the_origin_keep_their_values():
    model = placed(9999.5, -9999.5, 0.0, *BOX)
    assert model.geometry_origin == (0.0, 0.0, 0.0)
    mesh = model.get_geometry(1)
    assert mesh.origin == (0.0, 0.0, 0.0)
    # the stored 32-bit values, widened exactly
    import struct
    assert all(struct.unpack("f", struct.pack("f", v))[0] == v for v in mesh.positions)


def test_the_site_placement_decides_the_origin():
    records = [*ORIGIN, *BOX, "#1=IFCBUILDINGELEMENTPROXY('g',$,'P',$,$,#210,#2,$,$);", "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));",
               "#3=IFCSHAPEREPRESENTATION($,'Body','X',(#100));",
               "#50=IFCSITE('s',$,'S',$,$,#200,$,$,.ELEMENT.,$,$,$,$,$);", "#200=IFCLOCALPLACEMENT($,#201);",
               "#201=IFCAXIS2PLACEMENT3D(#202,$,$);", "#202=IFCCARTESIANPOINT((500000.4,7000000.6,10.));",
               "#210=IFCLOCALPLACEMENT(#200,#211);", "#211=IFCAXIS2PLACEMENT3D(#212,$,$);", "#212=IFCCARTESIANPOINT((3.,4.,0.));"]
    model = ostrel.parse(step(*records))
    assert model.geometry_origin == (500000.0, 7000001.0, 10.0)
    mesh = model.get_geometry(1)
    assert min(mesh.positions[0::3]) == pytest.approx(500003.4 - 0.25, abs=1e-3)


def test_an_element_far_from_the_model_origin_gets_its_own():
    records = [*ORIGIN, *BOX]
    for k, (x, placement) in enumerate([(0.0, 200), (3e6, 210)]):
        records += [f"#{k + 1}=IFCBUILDINGELEMENTPROXY('g{k}',$,'P',$,$,#{placement},#5,$,$);",
                    f"#{placement}=IFCLOCALPLACEMENT($,#{placement + 1});", f"#{placement + 1}=IFCAXIS2PLACEMENT3D(#{placement + 2},$,$);",
                    f"#{placement + 2}=IFCCARTESIANPOINT(({x!r},0.,0.));"]
    records += ["#5=IFCPRODUCTDEFINITIONSHAPE($,$,(#6));", "#6=IFCSHAPEREPRESENTATION($,'Body','X',(#100));"]
    model = ostrel.parse(step(*records))
    assert model.geometry_origin == (0.0, 0.0, 0.0)
    far = model.get_geometry(2)
    assert far.origin == (3e6, 0.0, 1.0)  # its middle, (3e6, 0, 0.5), in whole metres
    assert min(far.positions[0::3]) == pytest.approx(3e6 - 0.25, abs=1e-3)


@pytest.mark.parametrize("origin, expected", [(None, (0.0, 0.0, 0.0)), ((24525000, 6876000, 0), (24525000.0, 6876000.0, 0.0))])
def test_origin_settings(origin, expected):
    model = placed(24525622.894716, 6876920.244796, 124.984735, *BOX)
    model.geometry_settings = ostrel.GeometrySettings(origin=origin)
    assert model.geometry_origin == expected
    mesh = model.get_geometry(1)
    assert mesh.origin == expected
    error = abs(min(mesh.positions[0::3]) - (24525622.894716 - 0.25))
    # without an origin 32-bit floats hold 2 m steps out there; with one, millimetres
    assert (error < 4) if origin is None else (error < 1e-3)
    assert all(math.isfinite(v) for v in mesh.positions)


@requires_step_fixtures
def test_georeferenced_drainage_pipes_are_round_and_solid():
    # Pipes and manholes 24,525,622 m east: every wall vertex lies at the profile's outer or inner
    # radius from the true axis (to 1 mm), and each closed tube holds its annulus times its depth.
    path = STEP_DIR / "gg_drainage_pipes.ifc"
    model = ostrel.parse(read_fixture(path))
    tubes = [*model.entities_by_type("IFCPIPESEGMENT"), *model.entities_by_type("IFCDISTRIBUTIONCHAMBERELEMENT")]
    assert len(tubes) == 13
    for e in tubes:
        (solid,) = [r for r in e.Representation.Representations if r.RepresentationIdentifier == "Body"][0].Items
        outer, wall, depth = solid.SweptArea.Radius, solid.SweptArea.WallThickness, solid.Depth
        placement = e.ObjectPlacement.RelativePlacement
        origin = placement.Location.Coordinates
        axis = placement.Axis.DirectionRatios if placement.Axis is not None else (0.0, 0.0, 1.0)
        length = math.sqrt(sum(a * a for a in axis))
        axis = [a / length for a in axis]
        mesh = model.get_geometry(e.id())
        for p in points(mesh):
            d = [p[k] - origin[k] for k in range(3)]
            along = sum(d[k] * axis[k] for k in range(3))
            radial = math.sqrt(max(0.0, sum(x * x for x in d) - along * along))
            assert -1e-3 < along < depth + 1e-3
            assert min(abs(radial - outer), abs(radial - (outer - wall))) < 1e-3, (e.id(), radial)
        assert closed(mesh, digits=4)
        expected = math.pi * (outer ** 2 - (outer - wall) ** 2) * depth
        assert volume(mesh) == pytest.approx(expected, rel=0.01)
