"""Decoding of single records, seen through IfcModel.get and Entity.attributes."""
import pytest

import ostrel
from conftest import step


def decode(record: str):
    """Attributes of the record #1 (as Python values), or None when it does not decode."""
    entity = ostrel.parse(step(record)).get(1)
    return None if entity is None else entity.attributes()


@pytest.mark.parametrize(
    "record, expected",
    [
        ("#1=IFCCARTESIANPOINT((0.,0.,1.5E3));", [[0.0, 0.0, 1500.0]]),
        ("#1 = IfcLabel ( 'a' , $ ) ;", ["a", None]),
        ("#1=X((),( ),(1,2));", [[], [], [1, 2]]),
        ("#1=X('it''s');", ["it''s"]),
        ("#1=X(#99999999999);", [0]),
        ("#1=X(99999999999999999999);", [0]),
        ("#1=X(-7,.T.,*,IFCREAL(2.));", [-7, "T", None, ("IFCREAL", [2.0])]),
        ("#1=X(1)garbage", [1]),
        ("#1=X();", []),
        ("#1=X(\t1,\r\n2 );", [1, 2]),
        ("#1=X(1.E+2,-0.5,3E5,2.5e-3);", [100.0, -0.5, 300000.0, 0.0025]),
        ("#1=X(.NOTDEFINED.,.u.);", ["NOTDEFINED", "u"]),
        ("#1=X(IFCLABEL ('x'),A(B(1)));", [("IFCLABEL", ["x"]), ("A", [("B", [1])])]),
        ("#1=X('a;b','c''d;e');", ["a;b", "c''d;e"]),
        ("#1=X('\\S\\'quote');", ["\\S\\'quote"]),
        ("#1=X('back\\\\slash');", ["back\\\\slash"]),
        ("#1=X(/* note */ 1, /* x */ 2);", [1, 2]),
        ("#1=X('\u00e9t\u00e9', \u00e9t\u00e9(1));", ["\u00e9t\u00e9", ("\u00e9t\u00e9", [1])]),
    ],
)
def test_records_decode(record, expected):
    assert decode(record) == expected


@pytest.mark.parametrize(
    "record",
    [
        "#1=X(1,);",        # trailing comma
        "#1=X(+1);",        # plus sign is not a number
        "#1=X(.5);",        # no digit before the point
        "#1=X;",            # no attribute list
        "#1=X(123ABC(1));", # a token starting with a digit is a number
        "#1=X(1 2);",       # missing comma
        "#1=X(1\f);",       # form feed is not whitespace between tokens
        "#1=X(\u00a01);",   # nor a non-breaking space
        "#1=X(" + "(" * 300 + ")" * 300 + ");",  # nested deeper than the decoder allows
    ],
)
def test_malformed_records_do_not_decode(record):
    model = ostrel.parse(step(record))
    assert model.get(1) is None
    assert model.count_by_type("X") == 1  # still indexed and counted


def test_moderate_nesting_decodes():
    depth = 100
    value = decode("#1=X(" + "(" * depth + "1" + ")" * depth + ");")
    for _ in range(depth + 1):  # the attribute list itself, then each nested list
        (value,) = value
    assert value == 1


def test_float_conversion_is_correctly_rounded():
    values = decode("#1=X(0.1,2.2250738585072011E-308,1.7976931348623157E308,1E400,1E-400);")
    assert values[0] == 0.1
    assert values[1] == 2.2250738585072011e-308
    assert values[2] == 1.7976931348623157e308
    assert values[3] == float("inf")
    assert values[4] == 0.0


def test_large_integers():
    assert decode("#1=X(9223372036854775807,-9223372036854775808,9223372036854775808);") == [
        9223372036854775807, -9223372036854775808, 0]


def test_unterminated_string_ends_the_scan():
    model = ostrel.parse(step("#1=X('abc);", "#2=Y(1);"))
    # The quote never closes, so no record end is found after it.
    assert model.get(1) is None and model.get(2) is None
    assert len(model) == 0
