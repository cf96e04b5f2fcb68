"""Length unit scale."""
import pytest

import ostrel
from conftest import step

PROJECT = "#100=IFCPROJECT('g',$,'P',$,$,$,$,$,{units});"


def scale(*records, units="#50"):
    return ostrel.parse(step(PROJECT.format(units=units), *records)).unit_scale


def assignment(*ids):
    return "#50=IFCUNITASSIGNMENT((" + ",".join(ids) + "));"


@pytest.mark.parametrize(
    "unit, expected",
    [
        ("#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);", 0.001),
        ("#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);", 1.0),
        ("#1=IFCSIUNIT(*,.LENGTHUNIT.,.CENTI.,.METRE.);", 0.01),
        ("#1=IFCSIUNIT(*,.LENGTHUNIT.,.KILO.,.METRE.);", 1000.0),
        ("#1=IFCSIUNIT(*,.LENGTHUNIT.,.MICRO.,.METRE.);", 1e-6),
        ("#1=IFCSIUNIT(*,.LENGTHUNIT.,.BOGUS.,.METRE.);", 1.0),
        ("#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.FOOT.);", 1.0),
    ],
)
def test_si_units(unit, expected):
    assert scale(unit, assignment("#1")) == expected


FOOT = [
    "#1=IFCCONVERSIONBASEDUNIT(#9,.LENGTHUNIT.,'FOOT',#2);",
    "#2=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE({value}),#3);",
    "#9=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);",
]


@pytest.mark.parametrize(
    "value, inner, expected",
    [
        ("0.3048", "#3=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);", 0.3048),
        ("304.8", "#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);", 304.8 * 0.001),
        ("0.3048", "#3=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);", 0.3048),
    ],
)
def test_conversion_based_units(value, inner, expected):
    records = [r.format(value=value) for r in FOOT] + [inner, assignment("#1")]
    assert scale(*records) == expected


def test_length_unit_after_other_units_wins():
    records = [
        "#1=IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.);",
        "#2=IFCSIUNIT(*,.VOLUMEUNIT.,$,.CUBIC_METRE.);",
        "#3=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);",
        "#4=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);",
        "#5=IFCSIUNIT(*,.LENGTHUNIT.,.CENTI.,.METRE.);",
        assignment("#1", "#2", "#3", "#99", "#4", "#5"),
    ]
    assert scale(*records) == 0.001


@pytest.mark.parametrize(
    "records",
    [
        # measure is not an IfcMeasureWithUnit, then a string measure, then a dangling unit component
        ["#1=IFCCONVERSIONBASEDUNIT(#9,.LENGTHUNIT.,'FOOT',#3);", "#3=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);"],
        ["#1=IFCCONVERSIONBASEDUNIT(#9,.LENGTHUNIT.,'FOOT',#2);", "#2=IFCMEASUREWITHUNIT('0.3',#3);",
         "#3=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);"],
        ["#1=IFCCONVERSIONBASEDUNIT(#9,.LENGTHUNIT.,'FOOT',#2);", "#2=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3),#404);"],
    ],
)
def test_unreadable_conversion_units_are_skipped_for_the_next(records):
    later = "#7=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);"
    assert scale(*records, later, assignment("#1", "#7")) == 0.001


@pytest.mark.parametrize(
    "records",
    [
        # a conversion unit whose measure refers back to itself, directly and through another
        ["#1=IFCCONVERSIONBASEDUNIT(#9,.LENGTHUNIT.,'LOOP',#2);", "#2=IFCMEASUREWITHUNIT(2.,#1);"],
        ["#1=IFCCONVERSIONBASEDUNIT(#9,.LENGTHUNIT.,'A',#2);", "#2=IFCMEASUREWITHUNIT(2.,#3);",
         "#3=IFCCONVERSIONBASEDUNIT(#9,.LENGTHUNIT.,'B',#4);", "#4=IFCMEASUREWITHUNIT(3.,#1);"],
    ],
)
def test_cyclic_conversion_units_terminate_and_yield_nothing(records):
    assert scale(*records, assignment("#1")) == 1.0
    assert scale(*records, "#7=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);", assignment("#1", "#7")) == 0.001


def test_long_chain_of_conversion_units_terminates():
    records = []
    n = 5000
    for i in range(n):
        records.append(f"#{1000 + 2 * i}=IFCCONVERSIONBASEDUNIT(*,.LENGTHUNIT.,'U{i}',#{1001 + 2 * i});")
        records.append(f"#{1001 + 2 * i}=IFCMEASUREWITHUNIT(1.,#{1002 + 2 * i});")
    records.append(f"#{1000 + 2 * n}=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);")
    # deeper than any real file nests units: treated like a cycle
    assert scale(*records, assignment("#1000")) == 1.0


@pytest.mark.parametrize("units", ["$", "#404", "#1"])
def test_projects_without_readable_units(units):
    assert scale("#1=IFCWALL();", units=units) == 1.0


def test_no_project():
    assert ostrel.parse(step("#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);")).unit_scale == 1.0


def test_only_the_first_project_counts():
    text = step(
        "#100=IFCPROJECT('g',$,'P',$,$,$,$,$,#50);",
        "#101=IFCPROJECT('h',$,'Q',$,$,$,$,$,#51);",
        "#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);",
        "#2=IFCSIUNIT(*,.LENGTHUNIT.,.CENTI.,.METRE.);",
        "#50=IFCUNITASSIGNMENT((#1));",
        "#51=IFCUNITASSIGNMENT((#2));",
    )
    assert ostrel.parse(text).unit_scale == 0.001
