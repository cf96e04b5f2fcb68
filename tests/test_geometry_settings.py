"""GeometrySettings, the model's geometry_settings, caches under changing settings, the triangle budget."""
import pytest

import ostrel
from conftest import step
from geometry_helpers import ORIGIN, product

BOX = ("#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,1.);", "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,2.);")
COLUMN = ("#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,3.);", "#101=IFCCIRCLEPROFILEDEF(.AREA.,$,$,0.3);")


def test_defaults_and_repr():
    s = ostrel.GeometrySettings()
    assert repr(s) == ("GeometrySettings(tolerance=0.0005, min_segments=24, max_segments=256, triangle_budget=10000000, "
                       "origin='auto', openings=False)")
    assert (s.tolerance, s.min_segments, s.max_segments, s.triangle_budget, s.origin) == (0.0005, 24, 256, 10_000_000, "auto")
    custom = ostrel.GeometrySettings(tolerance=0.01, min_segments=3, max_segments=3, triangle_budget=5, origin=(1, 2.5, 3))
    assert repr(custom) == ("GeometrySettings(tolerance=0.01, min_segments=3, max_segments=3, triangle_budget=5, "
                            "origin=(1.0, 2.5, 3.0), openings=False)")
    assert ostrel.GeometrySettings(origin=None).origin is None
    assert custom == ostrel.GeometrySettings(tolerance=0.01, min_segments=3, max_segments=3, triangle_budget=5, origin=(1, 2.5, 3))
    assert custom != s and s != "settings"
    assert "GeometrySettings" in ostrel.__all__ and ostrel.__all__[:13][-1] == "parse_auto"


@pytest.mark.parametrize("kwargs, message", [
    ({"tolerance": 0}, "tolerance must be a positive number of metres"),
    ({"tolerance": float("nan")}, "tolerance must be a positive number of metres"),
    ({"min_segments": 2}, "min_segments must be at least 3"),
    ({"min_segments": 20, "max_segments": 10}, "max_segments must not be below min_segments"),
    ({"max_segments": 70000}, "max_segments must be at most 65536"),
    ({"triangle_budget": 0}, "triangle_budget must be at least 1"),
    ({"origin": "centre"}, "origin must be 'auto', None or three numbers"),
    ({"origin": (1, 2)}, "origin must be 'auto', None or three numbers"),
    ({"origin": (1, 2, float("inf"))}, "origin must be 'auto', None or three numbers"),
])
def test_invalid_settings(kwargs, message):
    with pytest.raises(ValueError, match=message):
        ostrel.GeometrySettings(**kwargs)


def test_settings_are_keyword_only_and_read_only():
    with pytest.raises(TypeError):
        ostrel.GeometrySettings(0.01)
    with pytest.raises(AttributeError):
        ostrel.GeometrySettings().tolerance = 0.5


def test_model_settings_drive_get_and_batch_geometry():
    model = ostrel.parse(product(*COLUMN))
    assert model.geometry_settings == ostrel.GeometrySettings()
    fine = model.get_geometry(1).vertex_count
    model.geometry_settings = ostrel.GeometrySettings(tolerance=0.05)
    assert model.geometry_settings.tolerance == 0.05
    assert model.get_geometry(1).vertex_count < fine
    assert model.batch_geometry([1])[0][1].vertex_count < fine
    with pytest.raises(TypeError):
        model.geometry_settings = {"tolerance": 0.05}


def test_mapped_geometry_cached_under_other_settings_is_not_served():
    records = (*COLUMN, "#300=IFCREPRESENTATIONMAP(#993,#301);", "#301=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#100));",
               "#310=IFCMAPPEDITEM(#300,#320);", "#320=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#990,$,$);")
    model = ostrel.parse(product(*records, items="#310"))
    default = model.get_geometry(1).positions
    model.geometry_settings = ostrel.GeometrySettings(tolerance=0.05)
    coarse = model.get_geometry(1).positions
    model.geometry_settings = ostrel.GeometrySettings()
    assert len(coarse) < len(default) and model.get_geometry(1).positions == default


def boxes_model(count):
    """Products #1.. each with its own box; product k is 2k along x."""
    records = [*ORIGIN]
    for k in range(count):
        b = 1000 + 10 * k
        records += [f"#{k + 1}=IFCBUILDINGELEMENTPROXY('g{k}',$,'P',$,$,$,#{b},$,$);", f"#{b}=IFCPRODUCTDEFINITIONSHAPE($,$,(#{b + 1}));",
                    f"#{b + 1}=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#{b + 2}));",
                    f"#{b + 2}=IFCEXTRUDEDAREASOLID(#{b + 3},#{b + 4},#991,1.);", f"#{b + 3}=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);",
                    f"#{b + 4}=IFCAXIS2PLACEMENT3D(#{b + 5},$,$);", f"#{b + 5}=IFCCARTESIANPOINT(({2 * k}.,0.,0.));"]
    return ostrel.parse(step(*records))


def test_triangle_budget_stops_the_element_and_the_batch_goes_on():
    model = boxes_model(3)
    model.geometry_settings = ostrel.GeometrySettings(triangle_budget=11)
    assert model.batch_geometry([1, 2, 3]) == []
    model.geometry_settings = ostrel.GeometrySettings(triangle_budget=12)
    assert [i for i, _ in model.batch_geometry([1, 2, 3])] == [1, 2, 3]
    model.geometry_settings = ostrel.GeometrySettings(triangle_budget=11)
    diagnostics = model.geometry_diagnostics(2)
    assert [(d.product, d.item, d.item_type, d.reason) for d in diagnostics] == [
        (2, 1012, "IfcExtrudedAreaSolid", "triangle budget exceeded")]


def doubling_maps(levels):
    """Representation k holds two instances of representation k+1; the last holds a box."""
    records = [*ORIGIN, *BOX, "#1=IFCBUILDINGELEMENTPROXY('g',$,'P',$,$,$,#2,$,$);", "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#500));",
               "#20=IFCBUILDINGELEMENTPROXY('h',$,'P',$,$,$,#21,$,$);", "#21=IFCPRODUCTDEFINITIONSHAPE($,$,(#22));",
               "#22=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#100));",
               "#30=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#990,$,$);", "#31=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#32,$,$);",
               "#32=IFCCARTESIANPOINT((3.,0.,0.));"]
    for k in range(levels):
        rep, nxt = 500 + 4 * k, 500 + 4 * (k + 1)
        records += [f"#{rep}=IFCSHAPEREPRESENTATION($,'Body','MappedRepresentation',(#{rep + 1},#{rep + 2}));",
                    f"#{rep + 1}=IFCMAPPEDITEM(#{rep + 3},#30);", f"#{rep + 2}=IFCMAPPEDITEM(#{rep + 3},#31);",
                    f"#{rep + 3}=IFCREPRESENTATIONMAP(#993,#{nxt});"]
    records.append(f"#{500 + 4 * levels}=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#100));")
    return ostrel.parse(step(*records))


def test_nested_maps_are_built_once_and_bounded_by_the_budget():
    # 2^24 boxes: 200 million triangles from 6.5 kB of text
    model = doubling_maps(24)
    assert [i for i, _ in model.batch_geometry([1, 20])] == [20]
    assert [d.reason for d in model.geometry_diagnostics(1)] == ["triangle budget exceeded"]
    # within the budget the expansion is complete: 2^10 boxes
    small = doubling_maps(10)
    mesh = small.get_geometry(1)
    assert mesh.triangle_count == 12 * 2 ** 10
    assert len(small.geometry_items(1)) == 2 ** 10
