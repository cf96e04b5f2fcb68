"""Object placements, mapped items and the element-level rules."""
import pytest

import ostrel
from conftest import step
from geometry_helpers import MM_UNITS, ORIGIN, approx_box, bbox, check_mesh, mesh_of, outward, product, winding_matches_normals

BOX = ("#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,1.);", "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,2.);")


def local(id_, parent, point, axis="$", ref="$"):
    return [f"#{id_}=IFCLOCALPLACEMENT({parent},#{id_ + 1});", f"#{id_ + 1}=IFCAXIS2PLACEMENT3D(#{id_ + 2},{axis},{ref});",
            f"#{id_ + 2}=IFCCARTESIANPOINT(({point}));"]


def test_placement_chain_multiplies_parent_by_child():
    records = local(200, "$", "10.,0.,0.", ref="#210") + local(203, "#200", "1.,0.,0.") + ["#210=IFCDIRECTION((0.,1.,0.));"]
    mesh = mesh_of(*BOX, *records, placement="#203")
    # the parent turns x onto y, so the child's offset of 1 along x lands along y
    assert approx_box(mesh, (9, 0, 0), (11, 2, 1))
    assert winding_matches_normals(mesh)


def test_millimetre_translation_is_scaled():
    mesh = mesh_of("#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,1000.);", "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2000.,2000.);",
                   *local(200, "$", "1000.,0.,0."), *MM_UNITS, placement="#200")
    assert approx_box(mesh, (0, -1, 0), (2, 1, 1))


@pytest.mark.parametrize(
    "records",
    [
        local(200, "#203", "1.,0.,0.") + local(203, "#200", "1.,0.,0."),       # a two-placement cycle
        local(200, "#200", "1.,0.,0.") + local(203, "#200", "1.,0.,0."),       # a placement relative to itself
    ],
)
def test_placement_cycles_terminate(records):
    mesh = mesh_of(*BOX, *records, placement="#203")
    check_mesh(mesh)
    lo, hi = bbox(mesh)
    assert hi[0] - lo[0] == pytest.approx(2)


def test_long_placement_chain_is_complete():
    records = []
    for i in range(10000):
        records += local(1000 + 3 * i, f"#{1000 + 3 * (i - 1)}" if i else "$", "1.,0.,0.")
    mesh = mesh_of(*BOX, *records, placement=f"#{1000 + 3 * 9999}")
    check_mesh(mesh)
    assert approx_box(mesh, (9999, -1, 0), (10001, 1, 1))


@pytest.mark.parametrize("axis, ref", [("#210", "$"), ("$", "#210"), ("#211", "#211"), ("#212", "#213")])
def test_degenerate_axes_fall_back_without_nan(axis, ref):
    records = local(200, "$", "5.,0.,0.", axis=axis, ref=ref) + [
        "#210=IFCDIRECTION((0.,0.,0.));", "#211=IFCDIRECTION((0.,0.,1.));", "#212=IFCDIRECTION((1.,0.,0.));",
        "#213=IFCDIRECTION((2.,0.,0.));"]
    mesh = mesh_of(*BOX, *records, placement="#200")
    check_mesh(mesh)
    lo, hi = bbox(mesh)
    assert sorted(round(h - l, 6) for l, h in zip(lo, hi)) == [1.0, 2.0, 2.0]


MAPPED = (
    "#300=IFCREPRESENTATIONMAP(#993,#301);",
    "#301=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#100));",
)


def operator(id_, origin, extra="", kind="IFCCARTESIANTRANSFORMATIONOPERATOR3D", axes="$,$", scale="$", axis3="$"):
    return [f"#{id_}={kind}({axes},#{id_ + 1},{scale},{axis3}{extra});", f"#{id_ + 1}=IFCCARTESIANPOINT(({origin}));"]


def test_mapped_item_placed_twice():
    records = (*BOX, *MAPPED, "#310=IFCMAPPEDITEM(#300,#320);", "#311=IFCMAPPEDITEM(#300,#330);",
               *operator(320, "0.,0.,0."), *operator(330, "10.,0.,0."))
    model = ostrel.parse(product(*records, items="#310,#311"))
    mesh = model.get_geometry(1)
    assert mesh.vertex_count == 48
    assert approx_box(mesh, (-1, -1, 0), (11, 1, 1))
    assert model.get_geometry(1).positions == mesh.positions  # served from the cache the second time


def test_mapped_item_in_millimetres():
    records = ("#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,1000.);", "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1000.,1000.);",
               *MAPPED, "#310=IFCMAPPEDITEM(#300,#320);", *operator(320, "1000.,0.,0."), *MM_UNITS)
    mesh = mesh_of(*records, items="#310")
    assert approx_box(mesh, (0.5, -0.5, 0), (1.5, 0.5, 1))


def test_mapping_target_axes_and_scales():
    records = (*BOX, *MAPPED, "#310=IFCMAPPEDITEM(#300,#320);", "#325=IFCDIRECTION((0.,1.,0.));",
               *operator(320, "0.,0.,0.", kind="IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM", axes="#325,$",
                         scale="2.", extra=",3.,4."))
    mesh = mesh_of(*records, items="#310")
    # x -> y scaled by 2, y -> -x scaled by 3, z scaled by 4
    assert approx_box(mesh, (-3, -2, 0), (3, 2, 4))
    assert winding_matches_normals(mesh) and outward(mesh)
    check_mesh(mesh)


def test_mirroring_target_keeps_winding_consistent():
    records = (*BOX, *MAPPED, "#310=IFCMAPPEDITEM(#300,#320);", "#325=IFCDIRECTION((-1.,0.,0.));",
               *operator(320, "5.,0.,0.", axes="#325,$"), )
    mesh = mesh_of(*records, items="#310")
    assert approx_box(mesh, (4, -1, 0), (6, 1, 1))
    assert winding_matches_normals(mesh) and outward(mesh)


def test_mapping_origin_is_applied():
    records = (*BOX, "#300=IFCREPRESENTATIONMAP(#340,#301);", "#301=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#100));",
               "#340=IFCAXIS2PLACEMENT3D(#341,$,$);", "#341=IFCCARTESIANPOINT((0.,0.,5.));",
               "#310=IFCMAPPEDITEM(#300,#320);", *operator(320, "10.,0.,0."))
    mesh = mesh_of(*records, items="#310")
    assert approx_box(mesh, (9, -1, 5), (11, 1, 6))


def test_nested_mapped_items_apply_each_level():
    records = (*BOX, *MAPPED, "#310=IFCMAPPEDITEM(#300,#320);", *operator(320, "1.,0.,0."),
               "#400=IFCREPRESENTATIONMAP(#993,#401);", "#401=IFCSHAPEREPRESENTATION($,'Body','MappedRepresentation',(#310));",
               "#410=IFCMAPPEDITEM(#400,#420);", *operator(420, "0.,10.,0."))
    mesh = mesh_of(*records, items="#410")
    assert approx_box(mesh, (0, 9, 0), (2, 11, 1))


def test_mapped_representation_that_maps_itself_terminates():
    records = (*BOX, "#300=IFCREPRESENTATIONMAP(#993,#301);",
               "#301=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#100,#310));",
               "#310=IFCMAPPEDITEM(#300,#320);", *operator(320, "10.,0.,0."))
    mesh = mesh_of(*records, items="#310")
    # the box once, moved by the outer target; the item inside that leads back is cut
    assert mesh.vertex_count == 24
    assert approx_box(mesh, (9, -1, 0), (11, 1, 1))


def test_representation_that_maps_itself_adds_nothing():
    # the product's representation #3 holds the box and a mapped item whose map leads back to #3
    records = (*BOX, "#300=IFCREPRESENTATIONMAP(#993,#3);", "#310=IFCMAPPEDITEM(#300,#320);", *operator(320, "10.,0.,0."))
    model = ostrel.parse(product(*records, items="#100,#310"))
    mesh = model.get_geometry(1)
    assert mesh.vertex_count == 24
    assert approx_box(mesh, (-1, -1, 0), (1, 1, 1))
    assert [d.reason for d in model.geometry_diagnostics(1)] == ["mapping cycle"]


@pytest.mark.parametrize(
    "identifier, meshed",
    [("'Body'", True), ("'Reference'", True), ("'Facetation'", True), ("'MappedRepresentation'", True), ("$", True),
     ("'Body-FallBack'", True), ("'Axis'", False), ("'FootPrint'", False), ("'body'", False)],
)
def test_representation_identifiers(identifier, meshed):
    assert (mesh_of(*BOX, identifier=identifier) is not None) == meshed


def shapes(*representations):
    """A proxy #1 with one representation per (identifier, item records...): items #100, #110, ..."""
    reps, records = [], [*ORIGIN]
    for k, (identifier, *items) in enumerate(representations):
        reps.append(f"#{30 + k}")
        records.append(f"#{30 + k}=IFCSHAPEREPRESENTATION($,{identifier},'X',(#{100 + 10 * k}));")
        records += [item.format(id=100 + 10 * k) for item in items]
    return ostrel.parse(step(*records, "#1=IFCBUILDINGELEMENTPROXY('g',$,'P',$,$,$,#2,$,$);",
                             f"#2=IFCPRODUCTDEFINITIONSHAPE($,$,({','.join(reps)}));",
                             "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,2.);", "#9=IFCCARTESIANPOINT((5.,5.,5.));"))


SOLID = "#{id}=IFCEXTRUDEDAREASOLID(#101,#993,#991,1.);"         # (-1, -1, 0) to (1, 1, 1)
FALLBACK = "#{id}=IFCEXTRUDEDAREASOLID(#101,#993,#991,7.);"      # (-1, -1, 0) to (1, 1, 7)
BOX_ITEM = "#{id}=IFCBOUNDINGBOX(#9,1.,1.,1.);"                 # (5, 5, 5) to (6, 6, 6)
BROKEN = "#{id}=IFCEXTRUDEDAREASOLID(#101,#993,#991,-1.);"


@pytest.mark.parametrize("representations, box, reasons", [
    # Body and its fallback: the body alone.
    ([("'Body-FallBack'", FALLBACK), ("'Body'", SOLID)], ((-1, -1, 0), (1, 1, 1)), []),
    # A body that fails: the fallback takes its place, the failure is still reported.
    ([("'Body'", BROKEN), ("'Body-FallBack'", FALLBACK)], ((-1, -1, 0), (1, 1, 7)), ["Depth must be positive"]),
    # A box beside a body is not meshed.
    ([("'Box'", BOX_ITEM), ("$", SOLID)], ((-1, -1, 0), (1, 1, 1)), []),
    # Nothing but a box: the box, flagged.
    ([("'Box'", BOX_ITEM), ("'Axis'", SOLID)], ((5, 5, 5), (6, 6, 6)), ["bounding box only"]),
])
def test_body_then_fallback_then_box(representations, box, reasons):
    model = shapes(*representations)
    mesh = model.get_geometry(1)
    check_mesh(mesh)
    assert approx_box(mesh, *box)
    assert [d.reason for d in model.geometry_diagnostics(1)] == reasons


@pytest.mark.parametrize("body", ["'Body'", "'Body-FallBack'"])
def test_body_that_fails_is_not_replaced_by_its_box(body):
    model = shapes((body, BROKEN), ("'Box'", BOX_ITEM))
    assert model.get_geometry(1) is None
    assert [d.reason for d in model.geometry_diagnostics(1)] == ["Depth must be positive"]


def test_box_only_product_names_itself_in_the_diagnostic():
    model = shapes(("'Box'", BOX_ITEM))
    (d,) = model.geometry_diagnostics(1)
    assert (d.product, d.item, d.item_type, d.reason) == (1, 1, "IfcBuildingElementProxy", "bounding box only")
    assert model.geometry_summary() == {"IfcBuildingElementProxy": 1}


def test_unsupported_items_are_skipped():
    mesh = mesh_of(*BOX, "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,2.);", "#150=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#100,#100);",
                   items="#100,#150")
    assert mesh.vertex_count == 24


def test_grid_placement_leaves_local_coordinates():
    mesh = mesh_of(*BOX, "#200=IFCGRIDPLACEMENT(#201,$);", placement="#200")
    assert approx_box(mesh, (-1, -1, 0), (1, 1, 1))
