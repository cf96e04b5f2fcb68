"""Spatial tree, storeys, containment and search of STEP models."""
import pytest

import ostrel
from conftest import step

BUILDING = step(
    "#1=IFCPROJECT('p',$,'My Project',$,$,$,$,$,$);",
    "#2=IFCSITE('s',$,'Site',$,$,$,$,$,.ELEMENT.,$,$,$,$,$);",
    "#3=IFCBUILDING('b',$,'Office',$,$,$,$,$,.ELEMENT.,$,$,$);",
    "#4=IFCBUILDINGSTOREY('a',$,'Level A',$,$,$,$,$,.ELEMENT.,3.);",
    "#5=IFCBUILDINGSTOREY('b',$,'Level B',$,$,$,$,$,.ELEMENT.,0.);",
    "#6=IFCBUILDINGSTOREY('c',$,'Level C',$,$,$,$,$,.ELEMENT.,3.);",
    "#7=IFCSPACE('r',$,'Room 1',$,$,$,#90,$,.ELEMENT.,.INTERNAL.,$);",
    "#10=IFCWALL('w1',$,'North Wall',$,$,$,#90,$,$);",
    "#11=IFCWALLSTANDARDCASE('w2',$,'South wall',$,$,$,$,$,$);",
    "#12=IFCSTAIR('st',$,'Stair',$,$,$,#90,$,$);",
    "#13=IFCSTAIRFLIGHT('f',$,'Flight',$,$,$,#90,$,$);",
    "#14=IFCFURNITURE('d',$,'Desk',$,$,$,#90,$,$);",
    "#15=IFCSLAB('sl',$,'Slab',$,$,$,#90,$,$);",
    "#90=IFCPRODUCTDEFINITIONSHAPE($,$,());",
    "#20=IFCRELAGGREGATES('1',$,$,$,#1,(#2));",
    "#21=IFCRELAGGREGATES('2',$,$,$,#2,(#3));",
    "#22=IFCRELAGGREGATES('3',$,$,$,#3,(#4,#5,#6));",
    "#23=IFCRELAGGREGATES('4',$,$,$,#4,(#7));",
    "#24=IFCRELCONTAINEDINSPATIALSTRUCTURE('5',$,$,$,(#10,#11,#12),#4);",
    "#25=IFCRELCONTAINEDINSPATIALSTRUCTURE('6',$,$,$,(#14),#7);",
    "#26=IFCRELAGGREGATES('7',$,$,$,#12,(#13));",
    "#27=IFCRELCONTAINEDINSPATIALSTRUCTURE('8',$,$,$,(#15),#3);",
    "#28=IFCRELAGGREGATES('9',$,$,$,#999,(#10));",
    "#29=IFCRELAGGREGATES('10',$,$,$,#5);",
)


def walk(node, depth=0, out=None):
    out = [] if out is None else out
    out.append((depth, node.id, node.node_type, node.name, node.entity_type))
    for child in node.children:
        walk(child, depth + 1, out)
    return out


def test_tree_shape_and_order():
    tree = ostrel.parse(BUILDING).spatial_tree()
    assert [(d, i) for d, i, *_ in walk(tree)] == [
        (0, 1), (1, 2), (2, 3), (3, 4), (4, 7), (5, 14), (4, 10), (4, 11), (4, 12), (5, 13), (3, 5), (3, 6), (3, 15)]
    assert (tree.node_type, tree.name, tree.entity_type) == ("Project", "My Project", "IfcProject")
    storey = tree.find(4)
    assert storey.elevation == 3.0 and storey.node_type == "Storey"
    assert tree.find(10).has_geometry is True and tree.find(11).has_geometry is False
    assert tree.find(7).has_geometry is False  # spaces never report geometry
    assert tree.find(10).elevation is None


def test_storeys_sorted_by_elevation_stably():
    storeys = ostrel.parse(BUILDING).storeys()
    assert [(s.id, s.name, s.elevation, s.element_count) for s in storeys] == [
        (5, "Level B", 0.0, 0), (4, "Level A", 3.0, 5), (6, "Level C", 3.0, 0)]


def test_elements_in_storey_and_containing_storey():
    model = ostrel.parse(BUILDING)
    assert model.elements_in_storey(4) == [14, 10, 11, 12, 13]
    assert model.elements_in_storey(3) == [14, 10, 11, 12, 13, 15]
    assert model.elements_in_storey(999) == []
    assert model.all_elements() == [14, 10, 11, 12, 13, 15]
    assert model.spatial_tree().element_count() == 6


def test_search_by_name_and_type():
    model = ostrel.parse(BUILDING)
    assert model.search("wall") == [10, 11]
    assert model.search("WALL") == model.search("wall")
    assert model.search("storey") == model.search("STOREY") == [4, 5, 6]
    assert model.search("level b") == [5]
    assert model.search("") == model.all_ids()
    assert model.search("no such thing") == []
    assert 13 in model.search("flight")


def test_model_without_project():
    model = ostrel.parse(step("#1=IFCWALL('w',$,'Wall',$,$,$,$,$,$);"))
    assert model.spatial_tree() is None and model.storeys() == []
    assert model.all_elements() == [] and model.elements_in_storey(1) == []
    assert model.search("wall") == [1]


def test_storey_without_elevation_sorts_at_zero():
    model = ostrel.parse(step(
        "#1=IFCPROJECT('p',$,'P',$,$,$,$,$,$);",
        "#2=IFCBUILDINGSTOREY('a',$,'Up',$,$,$,$,$,.ELEMENT.,1.5);",
        "#3=IFCBUILDINGSTOREY('b',$,'None',$,$,$,$,$,.ELEMENT.,$);",
        "#4=IFCBUILDINGSTOREY('c',$,'Short');",
        "#5=IFCBUILDINGSTOREY('d',$,'Down',$,$,$,$,$,.ELEMENT.,-2.);",
        "#9=IFCRELAGGREGATES('r',$,$,$,#1,(#2,#3,#4,#5));",
    ))
    assert [(s.name, s.elevation) for s in model.storeys()] == [("Down", -2.0), ("None", 0.0), ("Short", 0.0), ("Up", 1.5)]
    assert model.spatial_tree().find(3).elevation is None


def test_aggregation_cycles_are_cut():
    model = ostrel.parse(step(
        "#1=IFCPROJECT('p',$,'P',$,$,$,$,$,$);",
        "#2=IFCSITE('s',$,'S',$,$,$,$,$,.ELEMENT.,$,$,$,$,$);",
        "#3=IFCBUILDING('b',$,'B',$,$,$,$,$,.ELEMENT.,$,$,$);",
        "#9=IFCRELAGGREGATES('r1',$,$,$,#1,(#2));",
        "#10=IFCRELAGGREGATES('r2',$,$,$,#2,(#3));",
        "#11=IFCRELAGGREGATES('r3',$,$,$,#3,(#2,#1));",
        "#12=IFCRELCONTAINEDINSPATIALSTRUCTURE('r4',$,$,$,(#3),#3);",
    ))
    assert [i for _, i, *_ in walk(model.spatial_tree())] == [1, 2, 3]


DEPTH = 10_000


def chain_records(link):
    """A project, then DEPTH entities each hanging under the one before by `link`."""
    records = ["#1=IFCPROJECT('p',$,'P',$,$,$,$,$,$);"]
    for i in range(2, DEPTH + 2):
        kind = "IFCSPACE('s',$,'S{0}',$,$,$,$,$,.ELEMENT.,.INTERNAL.,$)" if link == "spaces" else \
            "IFCBUILDINGELEMENTPROXY('e',$,'E{0}',$,$,$,$,$,$)"
        records.append(f"#{i}={kind.format(i)};")
        if link == "containment" or (link == "alternating" and i % 2):
            records.append(f"#{100000 + i}=IFCRELCONTAINEDINSPATIALSTRUCTURE('r',$,$,$,(#{i}),#{i - 1});")
        else:
            records.append(f"#{100000 + i}=IFCRELAGGREGATES('r',$,$,$,#{i - 1},(#{i}));")
    return records


def chain_ids(tree):
    ids, node = [tree.id], tree
    while node.children:
        assert len(node.children) == 1
        node = node.children[0]
        ids.append(node.id)
    return ids


@pytest.mark.parametrize("link", ["aggregation", "containment", "alternating", "spaces"])
def test_deep_chains_come_back_whole(link):
    model = ostrel.parse(step(*chain_records(link)))
    assert chain_ids(model.spatial_tree()) == list(range(1, DEPTH + 2))
    deepest = DEPTH + 1
    assert model.spatial_tree().find(deepest).name in (f"E{deepest}", f"S{deepest}")
    expected_elements = [] if link == "spaces" else list(range(2, DEPTH + 2))
    assert model.all_elements() == expected_elements


def test_deep_chain_closed_into_a_cycle_terminates():
    records = chain_records("aggregation") + [f"#900000=IFCRELAGGREGATES('r',$,$,$,#{DEPTH + 1},(#1,#2));"]
    model = ostrel.parse(step(*records))
    assert chain_ids(model.spatial_tree()) == list(range(1, DEPTH + 2))


def test_deep_storey_holds_its_elements():
    records = chain_records("spaces")
    records[2] = "#100002=IFCRELAGGREGATES('r',$,$,$,#1,(#900099));"  # the storey between project and spaces
    records += [
        "#900099=IFCBUILDINGSTOREY('a',$,'Level',$,$,$,$,$,.ELEMENT.,0.);",
        "#900098=IFCWALL('w',$,'Wall',$,$,$,$,$,$);",
        "#900097=IFCRELAGGREGATES('r',$,$,$,#900099,(#2));",
        f"#900095=IFCRELCONTAINEDINSPATIALSTRUCTURE('r',$,$,$,(#900098),#{DEPTH + 1});",
    ]
    model = ostrel.parse(step(*records))
    assert model.elements_in_storey(900099) == [900098]
    assert [(s.id, s.element_count) for s in model.storeys()] == [(900099, 1)]


def test_spatial_option_off():
    model = ostrel.IfcModel.parse_with_options(BUILDING, spatial_tree=False)
    assert model.spatial_tree() is None and model.storeys() == []
    assert model.search("wall") == []
    assert model.name(10) == "North Wall"


def test_facility_part_node_type():
    model = ostrel.parse(step(
        "#1=IFCPROJECT('p',$,'P',$,$,$,$,$,$);",
        "#2=IFCROAD('r',$,'Road',$,$,$,$,$,$,$);",
        "#3=IFCROADPART('rp',$,'Lane',$,$,$,$,$,$,$,$);",
        "#9=IFCRELAGGREGATES('a',$,$,$,#1,(#2));",
        "#10=IFCRELAGGREGATES('b',$,$,$,#2,(#3));",
    ))
    tree = model.spatial_tree()
    assert tree.children[0].node_type == "Facility"
    assert tree.children[0].children[0].node_type == "Facility Part"


def test_all_elements_lists_an_element_once_where_it_is_first_met():
    model = ostrel.parse(BUILDING.replace(
        "ENDSEC;\nEND-ISO",
        "#30=IFCRELCONTAINEDINSPATIALSTRUCTURE('11',$,$,$,(#13),#4);\n"   # the flight: contained, and part of the stair
        "#31=IFCRELCONTAINEDINSPATIALSTRUCTURE('12',$,$,$,(#10,#15),#5);\n"  # listed by a second storey too
        "ENDSEC;\nEND-ISO"))
    tree_ids = model.spatial_tree().element_ids()
    assert sorted(set(tree_ids)) == sorted(model.all_elements()) and len(tree_ids) > len(set(tree_ids))
    assert model.all_elements() == [14, 10, 11, 12, 13, 15]
