"""Regression tests for what the fuzz harnesses under fuzz/ found, each with its minimal input."""
import ostrel
from conftest import step


def test_entities_by_type_leaves_out_a_record_replaced_by_another_type():
    # step_model harness: "#1=ON();#3=ON;#3=C();" listed the C entity among the ONs.
    model = ostrel.parse(step("#1=IFCWALL('a',$,$,$,$,$,$,$,$);#3=IFCWALL('b',$,$,$,$,$,$,$,$);#3=IFCSLAB('c',$,$,$,$,$,$,$,$);"))
    assert [(e.id, e.ifc_type) for e in model.entities_by_type("IfcWall")] == [(1, "IFCWALL")]
    assert [(e.id, e.ifc_type) for e in model.entities_by_type("IfcSlab")] == [(3, "IFCSLAB")]
