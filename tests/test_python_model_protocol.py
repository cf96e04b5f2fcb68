"""IfcModel as a container: iteration, membership and item access."""
import pytest

import ostrel
from conftest import step

TEXT = step(
    "#7=IFCWALL('w',$,'W',$,$,$,$,$,$);",
    "#2=IFCSLAB('s',$,'S',$,$,$,$,$,$);",
    "#5=IFCBEAM('b',$,'B',$,$,$,$,$,$;",  # malformed: the list is not closed
    "#4294967295=IFCCOLUMN('c',$,'C',$,$,$,$,$,$);",
)
IFCX = '{"header": {"id": "x", "ifcxVersion": "v", "dataVersion": "d"}, "data": [{"path": "b"}, {"path": "a"}]}'


def test_iteration_yields_the_entities_in_ascending_id_order():
    model = ostrel.parse(TEXT)
    entities = list(model)
    assert [e.id for e in entities] == [2, 7, 4294967295]  # the malformed #5 cannot be yielded
    assert [repr(e) for e in entities] == [repr(model[e.id]) for e in entities]
    assert [e.attributes() for e in model] == [model[e.id].attributes() for e in entities]
    it = iter(model)
    assert iter(it) is it and next(it).id == 2
    assert len(model) == 4  # the lazy count: every indexed record


def test_iteration_of_empty_and_ifcx_models():
    assert list(ostrel.parse(step())) == []
    model = ostrel.parse_auto(IFCX)
    assert [e.id for e in model] == sorted(model.all_ids()) and len(list(model)) == 2


def test_iteration_survives_the_model_object():
    it = iter(ostrel.parse(TEXT))
    assert [e.id for e in it] == [2, 7, 4294967295]


@pytest.mark.parametrize("key, expected", [(7, True), (2, True), (5, False), (3, False), (0, False), (-1, False),
                                            (2**32, False), (-(2**70), False), (2**70, False), (True, False)])
def test_membership(key, expected):
    assert (key in ostrel.parse(TEXT)) is expected


@pytest.mark.parametrize("key", ["7", 7.0, None, [7]])
def test_membership_of_a_non_int_is_a_type_error(key):
    with pytest.raises(TypeError):
        key in ostrel.parse(TEXT)


def test_item_access():
    model = ostrel.parse(TEXT)
    assert model[7].get(2) == "W"
    with pytest.raises(KeyError, match="Entity #3 not found"):
        model[3]
    with pytest.raises(KeyError, match=r"Entity #5 is malformed and cannot be decoded: Failed to parse attributes: "):
        model[5]
    assert model.get(5) is None and 5 not in model
    assert model.count_by_type("IfcBeam") == 1 and 5 in model.all_ids()
    with pytest.raises(OverflowError):
        model[-1]
