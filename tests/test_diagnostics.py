"""IfcModel.diagnostics(): what the lazy reader passes over, found by decoding every record."""
import pytest

import ostrel
from conftest import step

FIRST_LINE = 8  # of the first record in step(...)


def kinds(findings):
    return [f["kind"] for f in findings]


def test_a_sound_file_has_no_findings():
    model = ostrel.parse(step("#1=IFCWALL('w',$,'W',$,$,$,#2,$,$);", "#2=IFCPRODUCTDEFINITIONSHAPE($,$,());"))
    assert model.diagnostics() == []


def test_malformed_records_with_line_and_reason():
    model = ostrel.parse(step("#1=IFCWALL('w');", "#2=IFCSLAB('s',;", "#3=IFCBEAM(1 2);", "#4=IFCWALL(#1);"))
    findings = model.diagnostics()
    assert kinds(findings) == ["malformed", "malformed"]
    assert [(f["id"], f["line"]) for f in findings] == [(2, FIRST_LINE + 1), (3, FIRST_LINE + 2)]
    assert all(list(f)[:4] == ["kind", "id", "line", "message"] for f in findings)
    assert findings[0]["message"].startswith("record #2 does not decode: Failed to parse attributes: ")
    # the lazy counts still count them
    assert len(model) == 4 and model.count_by_type("IfcSlab") == 1 and model.get(2) is None


def test_duplicates_say_which_record_was_kept():
    model = ostrel.parse(step("#5=IFCWALL('first');", "#6=IFCSLAB('s');", "#5=IFCWALL('second');", "#5=IFCWALL('third');"))
    (finding,) = model.diagnostics()
    assert (finding["kind"], finding["id"], finding["line"]) == ("duplicate", 5, FIRST_LINE + 3)
    assert finding["dropped_lines"] == [FIRST_LINE, FIRST_LINE + 2]
    assert finding["message"] == (f"instance number #5 is given to 3 records; the one on line {FIRST_LINE + 3} is kept, "
                                  f"those on lines {FIRST_LINE}, {FIRST_LINE + 2} are dropped")
    assert model[5].get(0) == "third"


def test_dangling_references_are_counted_with_the_first_examples():
    refs = ",".join(f"#{1000 + i}" for i in range(12))
    model = ostrel.parse(step("#1=IFCWALL(#2,(#3,(#998)),IFCX(#999));", "#2=IFCSLAB(#1);", f"#3=IFCBEAM(({refs}));"))
    findings = model.diagnostics()
    assert kinds(findings) == ["dangling_reference"] * 11
    assert [(f["id"], f["reference"]) for f in findings[:-1]] == [(1, 998), (1, 999)] + [(3, 1000 + i) for i in range(8)]
    assert findings[0]["message"] == "#1 refers to #998, which does not exist"
    assert (findings[-1]["id"], findings[-1]["count"]) == (None, 14)
    assert findings[-1]["message"] == "14 references in all name records that do not exist; the first 10 are listed"


def test_skipped_and_cut_short():
    text = step("#1=IFCWALL('w');", "#99999999999=IFCSLAB('s');", "#2=IFCBEAM('b');")
    findings = ostrel.parse(text).diagnostics()
    assert findings == [{"kind": "skipped_record", "id": None, "line": FIRST_LINE + 1,
                         "message": "record #99999999999 is skipped: instance number larger than 4294967295",
                         "number": "99999999999"}]
    with pytest.warns(ostrel.OstrelWarning):
        cut = ostrel.parse(text[:text.index("ENDSEC;\nEND")])
    assert kinds(cut.diagnostics()) == ["truncated", "skipped_record"]


def test_an_open_string_that_swallows_the_end_is_cut_short():
    with pytest.warns(ostrel.OstrelWarning, match="cut short"):
        model = ostrel.parse(step("#1=IFCWALL('w');", "#2=IFCSLAB('it''s;"))
    assert kinds(model.diagnostics()) == ["truncated"]


def test_ifcx_models_report_what_their_entities_say():
    model = ostrel.parse_auto('{"header": {"id": "x", "ifcxVersion": "v", "dataVersion": "d"}, '
                              '"data": [{"path": "a", "children": {"c": "b"}}, {"path": "b"}]}')
    assert model.diagnostics() == []


def test_diagnostics_doc():
    doc = ostrel.IfcModel.diagnostics.__doc__
    assert ostrel.IfcModel.diagnostics.__text_signature__ == "($self)"
    assert doc.startswith("What the lazy reader passes over, as a list of dicts")
