"""Property sets, quantities and identity attributes of STEP models."""
import pytest

import ostrel
from conftest import step

BASE = [
    "#1=IFCWALL('gid-1',$,'Wall',$,'Type A',$,$,'tag-1',$);",
    "#2=IFCWALLTYPE('t',$,'WT',$,$,(#30,#31),$,$,$,.STANDARD.);",
    "#3=IFCRELDEFINESBYTYPE('r',$,$,$,(#1),#2);",
    "#10=IFCPROPERTYSINGLEVALUE('IsExternal',$,IFCBOOLEAN(.T.),$);",
    "#11=IFCPROPERTYSINGLEVALUE('Width',$,IFCLENGTHMEASURE(30.),#90);",
    "#12=IFCPROPERTYSET('a',$,'Pset_WallCommon',$,(#10,#11));",
    "#13=IFCRELDEFINESBYPROPERTIES('r',$,$,$,(#1),#12);",
    "#14=IFCPROPERTYSINGLEVALUE('IsExternal',$,IFCBOOLEAN(.F.),$);",
    "#15=IFCPROPERTYSET('b',$,'Pset_Extra',$,(#14));",
    "#16=IFCRELDEFINESBYPROPERTIES('r',$,$,$,(#2),#15);",
    "#17=IFCRELDEFINESBYPROPERTIES('r',$,$,$,(#2),#12);",
    "#30=IFCPROPERTYSET('c',$,'Pset_TypeOwn',$,(#32));",
    "#31=IFCPROPERTYSET('d',$,'Pset_Extra',$,(#32));",
    "#32=IFCPROPERTYSINGLEVALUE('Colour',$,IFCLABEL('Grey'),$);",
    "#90=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);",
]


def model_with(*extra):
    return ostrel.parse(step(*BASE, *extra))


def test_instance_sets_then_type_sets_without_repeats():
    sets = model_with().property_sets(1)
    assert [s.name for s in sets] == ["Pset_WallCommon", "Pset_Extra", "Pset_TypeOwn", "Pset_Extra"]
    assert [str(p) for p in sets[0].properties] == ["IsExternal: T", "Width: 30 mm"]
    assert [str(p) for p in sets[2].properties] == ["Colour: Grey"]
    assert len(sets[0]) == 2


def test_get_property_first_match_case_sensitive():
    model = model_with()
    assert model.get_property(1, "IsExternal").value == "T"
    assert model.get_property(1, "isexternal") is None
    assert model.get_property(1, "Colour").value == "Grey"


@pytest.mark.parametrize(
    "value, text",
    [
        ("IFCLABEL('Concrete')", "Concrete"),
        ("IFCREAL(2.50)", "2.5"),
        ("IFCREAL(3.)", "3"),
        ("IFCINTEGER(-4)", "-4"),
        (".NOTDEFINED.", "NOTDEFINED"),
        ("$", ""),
        ("IFCREAL(1.E-7)", "0"),
        ("IFCREAL(-0.)", "-0"),
        ("IFCREAL(0.1)", "0.1"),
        ("IFCREAL(1.0000005)", "1.000001"),
        ("IFCREAL(123456789012.5)", "123456789012.5"),
        ("IFCREAL(1.E20)", "100000000000000000000"),
        ("IFCREAL()", 'TypedValue("IFCREAL", [])'),
        ("#5", "EntityRef(EntityId(5))"),
        ("*", "Derived"),
        ("(1.,1.E-5,'q\"')", 'List([Float(1.0), Float(1e-5), String("q\\"")])'),
        ("(1.E16,0.0001,-2.5E20)", "List([Float(1e16), Float(0.0001), Float(-2.5e20)])"),
        ("IFCLABEL(IFCTEXT('nested'))", "nested"),
    ],
)
def test_single_value_display_text(value, text):
    model = ostrel.parse(step(
        "#1=IFCWALL('g',$,'W',$,$,$,$,$,$);",
        f"#2=IFCPROPERTYSINGLEVALUE('P',$,{value},$);",
        "#3=IFCPROPERTYSET('s',$,'S',$,(#2));",
        "#4=IFCRELDEFINESBYPROPERTIES('r',$,$,$,(#1),#3);",
    ))
    assert model.get_property(1, "P").value == text


@pytest.mark.parametrize(
    "prop, text",
    [
        ("IFCPROPERTYENUMERATEDVALUE('P',$,(IFCLABEL('A'),IFCLABEL('B')),$)", "A, B"),
        ("IFCPROPERTYLISTVALUE('P',$,(),$)", ""),
        ("IFCPROPERTYBOUNDEDVALUE('P',$,IFCREAL(30.),IFCREAL(10.),$,$)", "10 - 30"),
        ("IFCPROPERTYBOUNDEDVALUE('P',$,IFCREAL(30.),$,$,$)", "<= 30"),
        ("IFCPROPERTYBOUNDEDVALUE('P',$,$,IFCREAL(10.),$,$)", ">= 10"),
        ("IFCPROPERTYBOUNDEDVALUE('P',$,$,$,$,$)", None),
        ("IFCCOMPLEXPROPERTY('P',$,'u',())", None),
    ],
)
def test_other_property_kinds(prop, text):
    model = ostrel.parse(step(
        "#1=IFCWALL('g',$,'W',$,$,$,$,$,$);",
        f"#2={prop};",
        "#3=IFCPROPERTYSET('s',$,'S',$,(#2));",
        "#4=IFCRELDEFINESBYPROPERTIES('r',$,$,$,(#1),#3);",
    ))
    p = model.get_property(1, "P")
    assert (p.value if p else None) == text
    if text is None:
        assert model.property_sets(1) == []  # a set without readable properties is left out


@pytest.mark.parametrize(
    "unit, text",
    [
        ("IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.)", "mm"),
        ("IFCSIUNIT(*,.MASSUNIT.,.KILO.,.GRAM.)", "kg"),
        ("IFCSIUNIT(*,.AREAUNIT.,.MILLI.,.SQUARE_METRE.)", "mm\u00b2"),
        ("IFCSIUNIT(*,.PRESSUREUNIT.,.MEGA.,.PASCAL.)", "MPASCAL"),
        ("IFCSIUNIT(*,.POWERUNIT.,.KILO.,.WATT.)", "kWATT"),
        ("IFCSIUNIT(*,.LENGTHUNIT.,.MICRO.,.METRE.)", "\u00b5m"),
        ("IFCSIUNIT(*,.LENGTHUNIT.,.DECA.,.METRE.)", "dam"),
        ("IFCSIUNIT(*,.THERMODYNAMICTEMPERATUREUNIT.,$,.KELVIN.)", "K"),
        ("IFCSIUNIT(*,.TIMEUNIT.,$,.SECOND.)", "s"),
        ("IFCCONVERSIONBASEDUNIT(#9,.LENGTHUNIT.,'FOOT',#9)", "FOOT"),
        ("IFCDERIVEDUNIT((),.USERDEFINED.,$)", None),
    ],
)
def test_unit_text(unit, text):
    model = ostrel.parse(step(
        "#1=IFCWALL('g',$,'W',$,$,$,$,$,$);",
        "#2=IFCPROPERTYSINGLEVALUE('P',$,IFCREAL(1.),#5);",
        "#3=IFCPROPERTYSET('s',$,'S',$,(#2));",
        "#4=IFCRELDEFINESBYPROPERTIES('r',$,$,$,(#1),#3);",
        f"#5={unit};",
    ))
    assert model.get_property(1, "P").unit == text


def test_set_without_name_is_unknown():
    model = ostrel.parse(step(
        "#1=IFCWALL('g',$,'W',$,$,$,$,$,$);",
        "#2=IFCPROPERTYSINGLEVALUE('P',$,IFCREAL(1.),$);",
        "#3=IFCPROPERTYSET('s',$,$,$,(#2));",
        "#4=IFCRELDEFINESBYPROPERTIES('r',$,$,$,(#1),#3);",
    ))
    assert model.property_sets(1)[0].name == "Unknown"


QUANTITIES = [
    "#1=IFCWALL('g',$,'W',$,$,$,$,$,$);",
    "#2=IFCQUANTITYAREA('NetArea',$,$,12.5,$);",
    "#3=IFCQUANTITYCOUNT('Doors',$,$,4.,$);",
    "#4=IFCQUANTITYLENGTH('Length',$,$,IFCLENGTHMEASURE(6000.),$);",
    "#5=IFCQUANTITYVOLUME('Bad',$,$,'x',$);",
    "#6=IFCQUANTITYWEIGHT('Mass',$,$,80,$);",
    "#7=IFCQUANTITYTIME('Duration',$,$,3.5,$);",
    "#8=IFCQUANTITYVOLUME('Vol',$,$,1.25,$);",
    "#10=IFCELEMENTQUANTITY('q',$,'Qto',$,$,(#2,#3,#4,#5,#6,#7,#8,#99));",
    "#11=IFCRELDEFINESBYPROPERTIES('r',$,$,$,(#1),#10);",
    "#12=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);",
    "#13=IFCUNITASSIGNMENT((#12));",
    "#14=IFCPROJECT('p',$,'P',$,$,$,$,$,#13);",
]


def test_quantities_kinds_units_and_raw_values():
    model = ostrel.parse(step(*QUANTITIES))
    assert model.unit_scale == 0.001
    got = [(q.name, q.value, q.quantity_type, q.unit) for q in model.quantities(1)]
    assert got == [
        ("NetArea", 12.5, "Area", "m\u00b2"), ("Doors", 4.0, "Count", ""), ("Length", 6000.0, "Length", "mm"),
        ("Mass", 80.0, "Weight", "kg"), ("Duration", 3.5, "Time", "s"), ("Vol", 1.25, "Volume", "m\u00b3")]
    assert model.property_sets(1) == []


FOOT = ("#20=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);", "#21=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);",
        "#22=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#21);")


@pytest.mark.parametrize(
    "units, quantity_unit, expected",
    [
        # the project's unit for the measure
        (["IFCCONVERSIONBASEDUNIT(#20,.LENGTHUNIT.,'FOOT',#22)"], "$", "ft"),
        (["IFCSIUNIT(*,.LENGTHUNIT.,.CENTI.,.METRE.)"], "$", "cm"),
        (["IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.)", "IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.)",
          "IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.)"], "$", "mm"),  # the first length unit listed
        (["IFCCONVERSIONBASEDUNIT(#20,.LENGTHUNIT.,'Mystery span',#22)"], "$", "Mystery span"),
        ([], "$", "m"),
        # the quantity's own unit wins over the project's
        (["IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.)"], "#21", "m"),
        (["IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.)"], "#23", "in"),
        (["IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.)"], "#99", "mm"),  # a unit that does not resolve
    ],
)
def test_quantity_unit_follows_its_own_unit_then_the_project(units, quantity_unit, expected):
    listed = [f"#{40 + i}={u};" for i, u in enumerate(units)]
    refs = ",".join(f"#{40 + i}" for i in range(len(units)))
    model = ostrel.parse(step(
        *FOOT, *listed, "#23=IFCCONVERSIONBASEDUNIT(#20,.LENGTHUNIT.,'inch',#22);",
        "#1=IFCWALL('g',$,'W',$,$,$,$,$,$);", f"#2=IFCQUANTITYLENGTH('Height',$,{quantity_unit},2.5,$);",
        "#10=IFCELEMENTQUANTITY('q',$,'Qto',$,$,(#2));", "#11=IFCRELDEFINESBYPROPERTIES('r',$,$,$,(#1),#10);",
        f"#13=IFCUNITASSIGNMENT(({refs}));", "#14=IFCPROJECT('p',$,'P',$,$,$,$,$,#13);"))
    (q,) = model.quantities(1)
    assert (q.value, q.unit) == (2.5, expected)
    assert str(q) == f"Height: 2.5 {expected}"


def test_quantity_units_of_every_measure():
    units = ["IFCSIUNIT(*,.AREAUNIT.,.MILLI.,.SQUARE_METRE.)", "IFCSIUNIT(*,.VOLUMEUNIT.,.CENTI.,.CUBIC_METRE.)",
             "IFCSIUNIT(*,.MASSUNIT.,$,.GRAM.)", "IFCCONVERSIONBASEDUNIT(#20,.TIMEUNIT.,'HOUR',#22)",
             "IFCCONVERSIONBASEDUNIT(#20,.LENGTHUNIT.,'FOOT',#22)"]
    model = ostrel.parse(step(
        *FOOT, *(f"#{40 + i}={u};" for i, u in enumerate(units)), "#1=IFCWALL('g',$,'W',$,$,$,$,$,$);",
        "#2=IFCQUANTITYAREA('A',$,$,1.,$);", "#3=IFCQUANTITYVOLUME('V',$,$,1.,$);", "#4=IFCQUANTITYWEIGHT('M',$,$,1.,$);",
        "#5=IFCQUANTITYTIME('T',$,$,1.,$);", "#6=IFCQUANTITYCOUNT('C',$,$,1.,$);",
        "#10=IFCELEMENTQUANTITY('q',$,'Qto',$,$,(#2,#3,#4,#5,#6));", "#11=IFCRELDEFINESBYPROPERTIES('r',$,$,$,(#1),#10);",
        "#13=IFCUNITASSIGNMENT((#40,#41,#42,#43,#44));", "#14=IFCPROJECT('p',$,'P',$,$,$,$,$,#13);"))
    assert [q.unit for q in model.quantities(1)] == ["mm\u00b2", "cm\u00b3", "g", "h", ""]
    assert model.units == {"length": "ft", "area": "mm\u00b2", "volume": "cm\u00b3", "mass": "g", "time": "h"}
    assert ostrel.parse("").units == {"length": "m", "area": "m\u00b2", "volume": "m\u00b3", "mass": "kg", "time": "s"}


def test_identity_attributes():
    model = model_with()
    assert model.global_id(1) == "gid-1" and model.name(1) == "Wall"
    assert model.description(1) is None
    assert model.global_id(999) is None
    short = ostrel.parse(step("#1=IFCWALL('g',$,'W',$,$,$,$);"))
    assert short.name(1) == "W"


def test_properties_option_off():
    model = ostrel.IfcModel.parse_with_options(step(*BASE), properties=False)
    assert model.property_sets(1) == [] and model.quantities(1) == []
    assert model.name(1) == "Wall"
