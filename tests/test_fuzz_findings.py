"""Regression tests for what the fuzz harnesses under fuzz/ found, each with its minimal input."""
import ostrel
import pytest
from conftest import step


def test_entities_by_type_leaves_out_a_record_replaced_by_another_type():
    # step_model harness: "#1=ON();#3=ON;#3=C();" listed the C entity among the ONs.
    model = ostrel.parse(step("#1=IFCWALL('a',$,$,$,$,$,$,$,$);#3=IFCWALL('b',$,$,$,$,$,$,$,$);#3=IFCSLAB('c',$,$,$,$,$,$,$,$);"))
    assert [(e.id, e.ifc_type) for e in model.entities_by_type("IfcWall")] == [(1, "IFCWALL")]
    assert [(e.id, e.ifc_type) for e in model.entities_by_type("IfcSlab")] == [(3, "IFCSLAB")]


def inch_model(measure, inner="#1"):
    return ostrel.parse(step(
        "#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);"
        "#2=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);"
        f"#3=IFCMEASUREWITHUNIT({measure},{inner});"
        "#4=IFCCONVERSIONBASEDUNIT(#2,.LENGTHUNIT.,'inch',#3);"
        "#5=IFCUNITASSIGNMENT((#4));"
        "#6=IFCPROJECT('p',$,'P',$,$,$,$,$,#5);"
        "#7=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(1.E300),#1);"
        "#8=IFCCONVERSIONBASEDUNIT(#2,.LENGTHUNIT.,'huge',#7);"))


@pytest.mark.parametrize("measure, inner", [
    ("IFCLENGTHMEASURE(0,254)", "#1"),     # a decimal comma: the factor read is 0
    ("IFCLENGTHMEASURE(-0.0254)", "#1"),
    ("IFCLENGTHMEASURE(0.)", "#1"),
    ("IFCLENGTHMEASURE(1.E300)", "#8"),    # 1e300 units of 1e300 m: past the largest double
])
def test_a_conversion_factor_that_is_not_a_positive_finite_number_is_ignored(measure, inner):
    # step_model harness: "IFCLENGTHMEASURE(0,0254)" gave a unit scale of 0, which would put
    # every coordinate of the model at the origin.
    assert inch_model(measure, inner).unit_scale == 1.0


def test_an_inch_conversion_factor_still_scales_the_model():
    assert inch_model("IFCLENGTHMEASURE(0.0254)").unit_scale == pytest.approx(0.0254)
