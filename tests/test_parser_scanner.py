"""Record indexing and header reading."""
import pytest

import ostrel
from conftest import HEADER, step


def ids(text):
    return sorted(ostrel.parse(text).all_ids())


def test_semicolons_inside_strings_do_not_end_records():
    model = ostrel.parse("DATA;#1=IFCWALL('a;b');#2=IFCSLAB('it''s;x');")
    assert sorted(model.all_ids()) == [1, 2]
    assert model[1].get(0) == "a;b"
    assert model[2].get(0) == "it''s;x"


@pytest.mark.parametrize(
    "data, expected",
    [
        ("#1=A();\n  #5=IFCWALL();\n#6=B();", [1, 5, 6]),     # indented record
        ("#1=A();\n\t#5=IFCWALL();", [1, 5]),                 # indented by a tab
        ("#5 = IFCWALL();", [5]),                              # spaces around =
        ("#5=\nIFCWALL();\n#6=B();", [5, 6]),                  # line break after =
        ("#5\r\n=\r\nIFCWALL();", [5]),                        # line breaks around =
        ("#5/* a */=/* b */IFCWALL();", [5]),                  # comments around =
        ("#1=A();#2=B();#3=C();", [1, 2, 3]),                  # several records on one line
        ("#2=B(); #1=A();  #3=C();", [1, 2, 3]),               # ... separated by spaces
        ("/* c */#1=A();/**/#2=B();", [1, 2]),                 # right after a comment
        ("#1=A();\n#2=B()", [1]),                              # no final ;
        ("#1=A('#9=X();');\n#2=B();", [1, 2]),                 # # inside a string
        ("#1=A('x', #9=X();\n#2=B();", [1, 2]),                # #9=... lies inside record 1
        ("#1=A(#5,#6, #7);\n#2=B( #8);", [1, 2]),              # references are not records
        ("#x=A();\n#3=C();", [3]),                             # no digits after #
        ("x#4=A();\n#3=C();", [3]),                            # # glued to other text
    ],
)
def test_record_candidates(data, expected):
    assert ids("DATA;\n" + data) == expected


def test_records_after_whitespace_keep_their_content():
    model = ostrel.parse("DATA;\n  #1=IFCWALL('a', #2);\n#2=\n  IFCSLAB(1.5) ; /* end */ #3 =IFCBEAM();")
    assert model[1].attributes() == ["a", 2]
    assert model[2].attributes() == [1.5]
    assert model[3].ifc_type == "IFCBEAM"


def test_duplicate_instance_number_keeps_the_later_record():
    model = ostrel.parse(step("#5=IFCWALL('first');", "#5=IFCWALL('second');"))
    assert model.all_ids() == [5]
    assert len(model) == 1
    assert model.count_by_type("IfcWall") == 2
    assert [e.get(0) for e in model.entities_by_type("IFCWALL")] == ["second", "second"]


def test_oversized_instance_number_is_skipped_and_scanning_goes_on():
    model = ostrel.parse(step("#1=A();", "#99999999999=X('x;y');", "#2=B();", "#4294967295=C();"))
    assert model.all_ids() == [1, 2, 4294967295]
    assert model.count_by_type("X") == 0


def test_text_without_data_section_is_scanned_from_the_start():
    assert ids("#1=A();\n#2=B();") == [1, 2]


def test_comments_between_records_and_inside_records():
    text = step(
        "/* #7=HIDDEN(); */",
        "#1=A(1 /* ; not an end */, 2);",
        "/*\n#8=HIDDEN();\n*/",
        "#2=B('/* not a comment */');",
    )
    model = ostrel.parse(text)
    assert model.all_ids() == [1, 2]
    assert model[1].attributes() == [1, 2]
    assert model[2].get(0) == "/* not a comment */"


def test_page_escape_before_a_quote_does_not_end_the_string():
    # \S\' is one escaped character; the records after it must still be indexed.
    text = step("#1=IFCLABELLED('\\S\\'a;b','\\S\\\\');", "#2=IFCWALL('next');", "#3=IFCSLAB('x');")
    model = ostrel.parse(text)
    assert model.all_ids() == [1, 2, 3]
    assert model[1].attributes() == ["\\S\\'a;b", "\\S\\\\"]
    assert model[2].get(0) == "next"


def test_entity_index_handles_sparse_large_instance_numbers():
    records = [f"#{268437012 + 1000 * i}=IFCWALL('w{i}');" for i in range(50)]
    records.append("#3=IFCSLAB('low');")
    model = ostrel.parse(step(*records))
    assert len(model) == 51
    assert model[268437012 + 49000].get(0) == "w49"
    assert model[3].get(0) == "low"
    assert model.get(268437013) is None
    assert sorted(model.all_ids())[:2] == [3, 268437012]



@pytest.mark.parametrize("step_between_ids, count", [
    (1, 300),        # compact: offset table
    (10, 1000),      # moderately spread: bitmap of present ids
    (100003, 60),    # far apart: block directory
])
def test_entity_index_finds_every_record_whatever_the_spread(step_between_ids, count):
    ids = [7 + step_between_ids * i for i in range(count)]
    # Not in id order, and the first id written twice: the later record is the one kept.
    order = ids[1::2] + ids[0::2]
    records = [f"#{ids[0]}=IFCWALL('replaced');"] + [f"#{i}=IFCWALL('w{i}');" for i in order]
    model = ostrel.parse(step(*records))
    assert len(model) == count
    assert all(model[i].get(0) == f"w{i}" for i in ids)
    assert sorted(model.all_ids()) == ids
    absent = [0, 6, ids[-1] + 1, 2**32 - 1] + ([ids[1] - 1, ids[-1] - 1] if step_between_ids > 1 else [])
    assert [model.get(i) for i in absent] == [None] * len(absent)


# ---- header ----

def meta(file_name_record, schema="FILE_SCHEMA(('IFC4'));"):
    text = f"ISO-10303-21;\nHEADER;\n{file_name_record}\n{schema}\nENDSEC;\nDATA;\nENDSEC;\n"
    return ostrel.parse(text).metadata


def test_file_name_fields():
    md = meta("FILE_NAME('a.ifc','2024-01-01T10:00:00',('First','Second'),('Studio'),'pre 1.0','Sys 2','');")
    assert (md.file_name, md.timestamp, md.author, md.organization) == ("a.ifc", "2024-01-01T10:00:00", "First", "Studio")
    assert (md.preprocessor_version, md.originating_system) == ("pre 1.0", "Sys 2")
    assert md.file_description is None
    assert md.schema_version == "IFC4"


def test_file_name_unset_values():
    md = meta("FILE_NAME($,'t',$,(),'p','s','');")
    assert md.file_name == ""
    assert md.author is None and md.organization is None
    assert md.originating_system == "s"


def test_file_name_doubled_quote_is_unescaped():
    assert meta("FILE_NAME('it''s.ifc','t',(),(),'p','s','');").file_name == "it's.ifc"


def test_unterminated_header_string_leaves_later_fields_absent():
    md = meta("FILE_NAME('a.ifc','t',('A'),('O'),'pre);", schema="")
    assert md.file_name == "a.ifc" and md.author == "A" and md.organization == "O"
    assert md.preprocessor_version is None and md.originating_system is None


def test_comments_between_file_name_fields():
    record = """FILE_NAME(
/* name */                 'beam.ifc',
/* time_stamp */           '2014-06-09T14:06:08',
/* author */              ('Jon'),
/* organization */        ('Geometry, Gym'),
/* preprocessor_version */ 'pre',
/* originating_system */   'sys',
/* authorization */        'None');"""
    md = meta(record)
    assert (md.file_name, md.timestamp, md.author, md.organization) == ("beam.ifc", "2014-06-09T14:06:08", "Jon", "Geometry, Gym")
    assert (md.preprocessor_version, md.originating_system) == ("pre", "sys")


@pytest.mark.parametrize(
    "schema, expected",
    [("FILE_SCHEMA(('IFC2X3','X'));", "IFC2X3"), ("FILE_SCHEMA(('IFC4X3_ADD2'));", "IFC4X3_ADD2"), ("", "")],
)
def test_schema(schema, expected):
    assert meta("", schema=schema).schema_version == expected


def test_header_missing_entirely():
    md = ostrel.parse("#1=A();").metadata
    assert md.schema_version == "" and md.file_name is None and md.timestamp is None


def test_endsec_before_header_does_not_hide_the_header():
    text = "ENDSEC;\n" + HEADER + "DATA;\n#1=A();\nENDSEC;\n"
    md = ostrel.parse(text).metadata
    assert md.schema_version == "IFC4" and md.file_name == "test.ifc"
