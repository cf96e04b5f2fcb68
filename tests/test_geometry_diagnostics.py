"""What was not meshed and why: per product, summed over products, and where each triangle came from."""
import math

import pytest

import ostrel
from geometry_helpers import product

BOX = ("#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,1.);", "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,2.);")
MAP = ("#300=IFCREPRESENTATIONMAP(#993,#301);", "#320=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#990,$,$);")


def report(*records, items):
    model = ostrel.parse(product(*records, items=items))
    return model, [(d.product, d.item, d.item_type, d.reason) for d in model.geometry_diagnostics(1)]


@pytest.mark.parametrize("records, items, expected, meshed", [
    # a recognised type is named in the schema's spelling, any other as written
    ((*BOX, "#150=IFCCOMPOSITECURVE((),.F.);"), "#100,#150", [(1, 150, "IfcCompositeCurve", "unsupported item type")], True),
    ((*BOX, "#150=IFCNOSUCHSOLID(#5,(),());"), "#100,#150", [(1, 150, "IFCNOSUCHSOLID", "unsupported item type")], True),
    (("#100=IFCEXTRUDEDAREASOLID(#101,#993,#991);", BOX[1]), "#100", [(1, 100, "IfcExtrudedAreaSolid", "Missing Depth")], False),
    ((*BOX,), "#100,#404", [(1, 404, "", "item not found")], True),
    (("#100=IFCSWEPTDISKSOLID(#101,0.1,$,$,$);", "#101=IFCPOLYLINE((#110));", "#110=IFCCARTESIANPOINT((0.,0.,0.));"), "#100",
     [(1, 100, "IfcSweptDiskSolid", "no geometry")], False),
    ((*BOX, "#310=IFCMAPPEDITEM(#311,$);", "#311=IFCREPRESENTATIONMAP(#993,#404);"), "#100,#310",
     [(1, 310, "IfcMappedItem", "mapped representation not found")], True),
    # the mapped representation holds a mapped item leading back to it
    ((*BOX, *MAP, "#301=IFCSHAPEREPRESENTATION($,'Body','X',(#100,#310));", "#310=IFCMAPPEDITEM(#300,#320);"), "#310",
     [(1, 310, "IfcMappedItem", "mapping cycle")], True),
    # an unsupported item inside a representation mapped twice is reported once
    ((*BOX, *MAP, "#301=IFCSHAPEREPRESENTATION($,'Body','X',(#100,#150));", "#150=IFCNOSUCHSOLID(1.);",
      "#310=IFCMAPPEDITEM(#300,#320);", "#311=IFCMAPPEDITEM(#300,#320);"), "#310,#311",
     [(1, 150, "IFCNOSUCHSOLID", "unsupported item type")], True),
    ((*BOX,), "#100", [], True),
])
def test_diagnostics_per_product(records, items, expected, meshed):
    model, entries = report(*records, items=items)
    assert entries == expected
    assert (model.get_geometry(1) is not None) == meshed


def test_non_finite_items_are_dropped_and_reported():
    # an extrusion 1e300 deep yields no mesh; the other item still does
    model, entries = report(*BOX, "#102=IFCEXTRUDEDAREASOLID(#101,#993,#991,1.E300);", items="#100,#102")
    assert entries == [(1, 102, "IfcExtrudedAreaSolid", "non-finite coordinates")]
    assert model.get_geometry(1).vertex_count == 24
    _, entries = report("#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,1.);", "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.E308,1.E308);",
                        items="#100")
    assert entries == [(1, 100, "IfcExtrudedAreaSolid", "coordinates out of range")]
    # a face spanning -1e308..1e308: finite in the file, not once meshed
    _, entries = report("#100=IFCFACETEDBREP(#101);", "#101=IFCCLOSEDSHELL((#102));", "#102=IFCFACE((#103));",
                        "#103=IFCFACEOUTERBOUND(#104,.T.);", "#104=IFCPOLYLOOP((#110,#111,#112));",
                        "#110=IFCCARTESIANPOINT((-1.E308,0.,0.));", "#111=IFCCARTESIANPOINT((1.E308,0.,0.));",
                        "#112=IFCCARTESIANPOINT((0.,-1.E308,0.));", items="#100")
    assert entries == [(1, 100, "IfcFacetedBrep", "non-finite coordinates")]


@pytest.mark.parametrize("points", [2000, 6000])
def test_folded_profile_gives_up_with_a_diagnostic(points):
    # A figure eight: the outline crosses itself, so no ear clipping covers it; the triangulator's
    # work is bounded and the item is reported instead of searched for seconds.
    coords = [(100 * math.sin(2 * math.pi * i / points), 50 * math.sin(4 * math.pi * i / points)) for i in range(points)]
    records = [f"#{1000 + i}=IFCCARTESIANPOINT(({x!r},{y!r}));" for i, (x, y) in enumerate(coords)]
    refs = ",".join(f"#{1000 + i}" for i in range(points))
    model, entries = report("#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,1.);", "#101=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#102);",
                            f"#102=IFCPOLYLINE(({refs},#1000));", *records, items="#100")
    assert entries == [(1, 100, "IfcExtrudedAreaSolid", "work limit reached: the polygon folds over itself")]
    assert model.get_geometry(1) is None


def test_diagnostic_object():
    model, _ = report(*BOX, "#150=IFCCOMPOSITECURVE((),.F.);", items="#100,#150")
    (d,) = model.geometry_diagnostics(1)
    assert repr(d) == "GeometryDiagnostic(product=1, item=150, item_type='IfcCompositeCurve', reason='unsupported item type')"
    assert model.geometry_diagnostics(999) == [] and model.geometry_diagnostics(100) == []
    with pytest.raises(TypeError, match="settings"):
        model.geometry_diagnostics(1, settings="fine")


def test_summary_counts_by_item_type():
    model, _ = report(*BOX, "#150=IFCCOMPOSITECURVE((),.F.);", "#151=IFCNOSUCHSOLID(1.);", "#152=IFCNOSUCHSOLID(2.);",
                      items="#100,#150,#151,#152")
    assert model.geometry_summary() == {"IFCNOSUCHSOLID": 2, "IfcCompositeCurve": 1}
    assert model.geometry_summary([1, 1]) == {"IFCNOSUCHSOLID": 4, "IfcCompositeCurve": 2}
    assert model.geometry_summary([]) == {}


def test_items_give_the_triangle_range_of_every_item():
    records = (*BOX, *MAP, "#301=IFCSHAPEREPRESENTATION($,'Body','X',(#102));",
               "#102=IFCEXTRUDEDAREASOLID(#103,#993,#991,1.);", "#103=IFCCIRCLEPROFILEDEF(.AREA.,$,$,1.);",
               "#310=IFCMAPPEDITEM(#300,#320);")
    model = ostrel.parse(product(*records, items="#100,#310"))
    mesh = model.get_geometry(1)
    items = model.geometry_items(1)
    assert [(rep, item, mapped) for rep, item, mapped, _, _ in items] == [(3, 100, None), (3, 102, 310)]
    assert [(first, count) for *_, first, count in items] == [(0, 12), (12, mesh.triangle_count - 12)]
    assert model.geometry_items(999) == []
