"""Every real STEP file of the shared fixtures parses and agrees with plain text counts."""
import re

import pytest

import ostrel
from conftest import STEP_DIR, read_fixture, requires_step_fixtures, step_files

pytestmark = requires_step_fixtures

FILES = step_files()
RECORD_HEAD = re.compile(r"(?m)(?:^|;)#(\d+)[ \t]*=[ \t]*([A-Za-z0-9_]+)")


def text_counts(text):
    """Distinct instance numbers and record counts per upper-case type name, by regex over the DATA section."""
    data = text[text.index("DATA;"):]
    data = re.sub(r"/\*.*?\*/", "", data, flags=re.S)
    ids, by_type = set(), {}
    for number, name in RECORD_HEAD.findall(data):
        ids.add(int(number))
        by_type[name.upper()] = by_type.get(name.upper(), 0) + 1
    return ids, by_type


@pytest.fixture(scope="module", params=FILES, ids=[p.name for p in FILES])
def parsed(request):
    text = read_fixture(request.param)
    return request.param, text, ostrel.parse(text)


def test_entity_count_matches_distinct_instance_numbers(parsed):
    _, text, model = parsed
    ids, _ = text_counts(text)
    assert len(model) == len(ids)
    assert sorted(model.all_ids()) == sorted(ids)


@pytest.mark.parametrize("type_name", ["IfcWall", "IfcWallStandardCase", "IfcSlab", "IfcDoor", "IfcWindow",
                                       "IfcPropertySet", "IfcBuildingStorey", "IfcCartesianPoint", "IfcMappedItem"])
def test_count_by_type_matches_text_count(parsed, type_name):
    _, text, model = parsed
    _, by_type = text_counts(text)
    assert model.count_by_type(type_name) == by_type.get(type_name.upper(), 0)


def test_every_entity_decodes(parsed):
    _, _, model = parsed
    undecodable = [i for i in model.all_ids() if model.get(i) is None]
    assert undecodable == []


def test_tree_rooted_at_project_and_queries_run(parsed):
    path, _, model = parsed
    tree = model.spatial_tree()
    assert tree is not None and tree.node_type == "Project" and tree.entity_type == "IfcProject"
    elements = model.all_elements()
    # an element reached twice in the tree is listed once, where it is first met
    assert elements == list(dict.fromkeys(tree.element_ids())) and len(tree.element_ids()) == tree.element_count()
    for storey in model.storeys():
        assert len(model.elements_in_storey(storey.id)) == storey.element_count
    for element in elements[:300]:
        for pset in model.property_sets(element):
            assert pset.name and len(pset) > 0
        model.quantities(element)
    assert model.search("") == sorted(model.all_ids())


def test_unit_scales():
    expected = {
        "revit2014_window_ft.ifc": 0.3048, "vectorworks2014_wall_mm.ifc": 0.001, "archicad11_institute.ifc": 1.0,
        "allplan_smiley_west_ifc2x.ifc": 0.001, "openroads_pavement_usft.ifc": 0.304800609601219,
        "rebar_stirrup_gg.ifc": 0.001, "hello_wall_bonsai.ifc": 1.0,
    }
    for name, scale in expected.items():
        assert ostrel.parse(read_fixture(STEP_DIR / name)).unit_scale == pytest.approx(scale, rel=1e-12), name


def test_page_escaped_apostrophe_keeps_later_records():
    model = ostrel.parse(read_fixture(STEP_DIR / "archicad16_jpn_sjis.ifc"))
    style = model[1734]
    assert style.ifc_type == "UNKNOWN" and style.get_string(0).endswith("\\S\\'\\X\\96\\S\\>")
    assert len(model) == 1242 and model.get(2377) is not None


def test_header_with_comments_between_fields():
    md = ostrel.parse(read_fixture(STEP_DIR / "beam_revolved_solid_gg.ifc")).metadata
    assert md.file_name == "beam_curved_revolved-solid_design-handover-view.ifc"
    assert (md.timestamp, md.author, md.organization) == ("2014-06-09T14:06:08", "Jon Mirtschin", "Geometry Gym")
    assert (md.preprocessor_version, md.originating_system, md.schema_version) == (
        "ggGrasshopperIFC", "ggGrasshopperIFC", "IFC4")


def test_type_has_property_sets_lists_only_property_sets():
    # The window style's HasPropertySets holds IfcWindowLiningProperties, which is not a property set.
    model = ostrel.parse(read_fixture(STEP_DIR / "revit2014_window_ft.ifc"))
    assert model[238].get(5) == [237] and model[237].ifc_type == "IFCWINDOWLININGPROPERTIES"
    assert [s.name for s in model.property_sets(272)] == ["Pset_WindowCommon"]
