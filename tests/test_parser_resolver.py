"""Entity access by id and type."""
import ostrel
from conftest import step

TEXT = step(
    "#1=IFCWALL('w1');",
    "#2=IFCSLAB('s');",
    "#3=IFCWALL('broken',);",
    "#4=IfcWall('w4');",
    "#5=IFCFOO('a');",
    "#6=IfcFoo('b');",
    "#7=IFCGROUP((#1,$,#999,'x',#2));",
)


def test_get_missing_and_undecodable():
    model = ostrel.parse(TEXT)
    assert model.get(999) is None
    assert model.get(3) is None and model.get(3) is None
    assert 3 not in model and 1 in model


def test_entities_by_type_in_file_order_skipping_undecodable():
    model = ostrel.parse(TEXT)
    assert [e.id for e in model.entities_by_type("IfcWall")] == [1, 4]
    assert [e.id for e in model.entities_by_type("ifcwall")] == [1, 4]
    assert model.count_by_type("IFCWALL") == 3


def test_unrecognised_type_names_match_case_sensitively():
    model = ostrel.parse(TEXT)
    assert [e.id for e in model.entities_by_type("IFCFOO")] == [5]
    assert [e.id for e in model.entities_by_type("IfcFoo")] == [6]
    assert model.count_by_type("ifcfoo") == 0
    assert model[6].ifc_type == "IfcFoo"
    assert str(model[6]) == "#6 IfcFoo"


def test_reference_list_keeps_unresolved_ids_as_ints():
    model = ostrel.parse(TEXT)
    assert model[7].get(0) == [1, None, 999, "x", 2]


def test_entity_count_and_ids():
    model = ostrel.parse(TEXT)
    assert len(model) == model.entity_count == 7
    assert model.all_ids() == [1, 2, 3, 4, 5, 6, 7]


def test_entities_outlive_their_model():
    model = ostrel.parse(TEXT)
    wall = model[1]
    del model
    assert wall.get(0) == "w1"
