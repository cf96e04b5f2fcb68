"""Lighting extraction, the JSON export and the LightingExport class."""
import json

import pytest

import ostrel
from conftest import STEP_DIR, read_fixture, requires_step_fixtures, step, step_files

STUDIO = step(
    "#1=IFCPROJECT('proj',$,'Lighting Project',$,$,$,$,$,$);",
    "#2=IFCBUILDING('bldg',$,'Studio',$,$,$,$,$,.ELEMENT.,$,$,$);",
    "#3=IFCBUILDINGSTOREY('st',$,'Level 1',$,$,$,$,$,.ELEMENT.,3000.5);",
    "#10=IFCLIGHTFIXTURETYPE('t1',$,'Downlight',$,$,$,(#40),$,$,.POINTSOURCE.);",
    "#11=IFCLIGHTFIXTURETYPE('t2',$,'Linear \"LED\"','tube',$,$,$,$,$,.DIRECTIONSOURCE.);",
    "#20=IFCLIGHTFIXTURE('f1',$,'DL-01',$,$,#21,$,$,$);",
    "#21=IFCLOCALPLACEMENT(#90,#22);",
    "#22=IFCAXIS2PLACEMENT3D(#23,$,$);",
    "#23=IFCCARTESIANPOINT((1000.,2000.,2700.));",
    "#90=IFCLOCALPLACEMENT($,#91);",
    "#91=IFCAXIS2PLACEMENT3D(#92,$,$);",
    "#92=IFCCARTESIANPOINT((5.,5.,5.));",
    "#24=IFCLIGHTFIXTURE('f2',$,'DL-02','B\u00fcro\nlamp',$,$,$,$,$);",
    "#25=IFCLIGHTFIXTURE('f3',$,'LN-01',$,'linear',$,#26,$,$);",
    "#26=IFCPRODUCTDEFINITIONSHAPE($,$,(#27));",
    "#27=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#28));",
    "#28=IFCMAPPEDITEM(#30,$);",
    "#30=IFCREPRESENTATIONMAP(#22,#29);",
    "#29=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#51,#52,#53));",
    "#40=IFCREPRESENTATIONMAP(#22,#41);",
    "#41=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#50));",
    "#50=IFCLIGHTSOURCEGONIOMETRIC('Lamp',#60,0.5,0.8,$,$,3000.,1500.,.LIGHTEMISSIONSOURCE.,#61);",
    "#60=IFCCOLOURRGB($,0.9,0.8,0.7);",
    "#61=IFCLIGHTINTENSITYDISTRIBUTION(.TYPE_C.,(#62,#63));",
    "#62=IFCLIGHTDISTRIBUTIONDATA(90.,(0.,45.,90.),(100.,80.));",
    "#63=IFCLIGHTDISTRIBUTIONDATA(0.,(0.,45.),(120.,90.));",
    "#51=IFCLIGHTSOURCEGONIOMETRIC('Tube',$,$,$,$,$,4000.,1200.,.FLUORESCENT.,#64);",
    "#64=IFCLIGHTINTENSITYDISTRIBUTION($,());",
    "#52=IFCLIGHTSOURCEGONIOMETRIC('Spare',$,$,$,$,$,$,$,$,$);",
    "#53=IFCLIGHTSOURCEPOSITIONAL('P',$,$,$,#99,1.,1.,1.,1.);",
    "#70=IFCRELDEFINESBYTYPE('r1',$,$,$,(#20,#24),#10);",
    "#71=IFCRELDEFINESBYTYPE('r2',$,$,$,(#25),#11);",
    "#72=IFCRELCONTAINEDINSPATIALSTRUCTURE('c',$,$,$,(#20,#24,#25),#3);",
)

DOWNLIGHT = {"id": 10, "name": "Downlight", "description": None, "predefined_type": "POINTSOURCE"}
LINEAR = {"id": 11, "name": 'Linear "LED"', "description": "tube", "predefined_type": "DIRECTIONSOURCE"}
LAMP = {
    "id": 50, "source_type": "GONIOMETRIC", "color_temperature": 3000.0, "luminous_flux": 1500.0,
    "emission_source": "LIGHTEMISSIONSOURCE", "intensity": 0.8, "color_rgb": [0.9, 0.8, 0.7],
    "distribution": {"distribution_type": "TYPE_C", "planes": [
        {"main_angle": 90.0, "intensities": [[0.0, 100.0], [45.0, 80.0]]},
        {"main_angle": 0.0, "intensities": [[0.0, 120.0], [45.0, 90.0]]}]},
}
TUBE = {"id": 51, "source_type": "GONIOMETRIC", "color_temperature": 4000.0, "luminous_flux": 1200.0,
        "emission_source": "FLUORESCENT", "intensity": None, "color_rgb": None,
        "distribution": {"distribution_type": "TYPE_C", "planes": []}}
SPARE = {"id": 52, "source_type": "GONIOMETRIC", "color_temperature": None, "luminous_flux": None,
         "emission_source": None, "intensity": None, "color_rgb": None, "distribution": None}


def fixture(id_, global_id, name, description, object_type, position, fixture_type, sources):
    return {"id": id_, "global_id": global_id, "name": name, "description": description, "object_type": object_type,
            "position": position, "storey": "Level 1", "storey_elevation": 3000.5, "fixture_type": fixture_type,
            "light_sources": sources, "properties": {}}


EXPECTED = {
    "schema": "IFC4",
    "project_name": "Lighting Project",
    "building_name": "Studio",
    "storeys": [{"id": 3, "name": "Level 1", "elevation": 3000.5}],
    "light_fixtures": [
        fixture(20, "f1", "DL-01", None, None, [1000.0, 2000.0, 2700.0], DOWNLIGHT, [LAMP]),
        fixture(24, "f2", "DL-02", "B\u00fcro\nlamp", None, [0.0, 0.0, 0.0], DOWNLIGHT, [LAMP]),
        fixture(25, "f3", "LN-01", None, "linear", [0.0, 0.0, 0.0], LINEAR, [TUBE, SPARE]),
    ],
    "light_fixture_types": [DOWNLIGHT, LINEAR],
    "summary": {"total_fixtures": 3, "total_light_sources": 4, "fixtures_per_storey": {"Level 1": 3},
                "fixture_types_used": ["Downlight", 'Linear "LED"'], "total_luminous_flux": 4200.0},
}


def test_whole_export_text():
    text = ostrel.parse(STUDIO).lighting_json()
    # Python's json module writes this layout for these values: an independent oracle
    assert text == json.dumps(EXPECTED, indent=2, ensure_ascii=False)
    assert '"description": "B\u00fcro\\nlamp"' in text
    assert '"storeys": [\n    {' in text and '"properties": {}' in text and not text.endswith("\n")


def test_lighting_json_equals_extracted_to_json():
    model = ostrel.parse(STUDIO)
    assert model.lighting_json() == model.extract_lighting().to_json()


def test_export_object():
    export = ostrel.parse(STUDIO).extract_lighting()
    assert (export.schema, export.project_name, export.total_fixtures, export.total_light_sources) == (
        "IFC4", "Lighting Project", 3, 4)
    assert export.total_luminous_flux == 4200.0
    assert export.fixture_types_used == ["Downlight", 'Linear "LED"']
    assert str(export) == "LightingExport(fixtures=3, sources=4, flux=Some(4200.0))"


def test_fixture_dicts():
    f1, f2, f3 = ostrel.parse(STUDIO).extract_lighting().fixtures()
    assert list(f1) == ["id", "global_id", "name", "description", "object_type", "position", "storey",
                        "storey_elevation", "light_source_count", "fixture_type", "light_sources"]
    assert f1["position"] == (1000.0, 2000.0, 2700.0)
    assert (f1["storey"], f1["storey_elevation"]) == ("Level 1", 3000.5)
    assert f1["fixture_type"] == DOWNLIGHT and list(f1["fixture_type"]) == ["id", "name", "description", "predefined_type"]
    (lamp,) = f1["light_sources"]
    assert list(lamp) == ["id", "source_type", "color_temperature", "luminous_flux", "emission_source", "intensity",
                          "color_rgb"]
    assert lamp["color_rgb"] == (0.9, 0.8, 0.7)
    assert f3["light_source_count"] == len(f3["light_sources"]) == 2
    assert f3["light_sources"][1]["color_rgb"] is None


def test_empty_model():
    export = ostrel.parse(step("#1=IFCPROJECT('p',$,'P',$,$,$,$,$,$);")).extract_lighting()
    assert (export.total_fixtures, export.total_light_sources, export.total_luminous_flux) == (0, 0, None)
    assert export.fixture_types_used == [] and export.fixtures() == []
    assert str(export) == "LightingExport(fixtures=0, sources=0, flux=None)"
    text = export.to_json()
    assert '"storeys": [],' in text and '"light_fixtures": [],' in text and '"light_fixture_types": [],' in text
    assert '"total_luminous_flux": null' in text and '"project_name": "P"' in text and '"building_name": null' in text


BASE = (
    "#20=IFCLIGHTFIXTURE('f',$,'F',$,$,$,#26,$,$);",
    "#26=IFCPRODUCTDEFINITIONSHAPE($,$,(#27));",
    "#27=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#50));",
    "#50=IFCLIGHTSOURCEGONIOMETRIC('Own',$,$,$,$,$,$,100.,$,$);",
    "#51=IFCLIGHTSOURCEGONIOMETRIC('Grouped',$,$,$,$,$,$,200.,$,$);",
)


def sources(*records):
    (f,) = ostrel.parse(step(*BASE, *records)).extract_lighting().fixtures()
    return [s["id"] for s in f["light_sources"]]


def test_group_relationship_takes_precedence():
    assert sources() == [50]
    assert sources("#80=IFCRELASSIGNSTOGROUP('g',$,$,$,(#51,#50,#27),$,#20);") == [51, 50]
    assert sources("#80=IFCRELASSIGNSTOGROUP('g',$,$,$,(#27),$,#20);") == []
    assert sources("#80=IFCRELASSIGNSTOGROUP('g',$,$,$,(#51),$,#20);", "#81=IFCRELASSIGNSTOGROUP('h',$,$,$,(#50),$,#20);") == [51]


def test_type_sources_only_when_own_representation_has_none():
    type_records = ("#10=IFCLIGHTFIXTURETYPE('t',$,'T',$,$,$,(#40),$,$,$);", "#40=IFCREPRESENTATIONMAP(#99,#41);",
                    "#41=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#51));", "#70=IFCRELDEFINESBYTYPE('r',$,$,$,(#20),#10);")
    assert sources(*type_records) == [50]
    assert sources(*type_records, "#27=IFCSHAPEREPRESENTATION($,'Body','Lighting',());") == [51]


PLACED = (
    "#1=IFCPROJECT('p',$,'P',$,$,$,$,$,$);",
    "#3=IFCBUILDINGSTOREY('s1',$,'Ground',$,$,$,$,$,.ELEMENT.,0.);",
    "#4=IFCBUILDINGSTOREY('s2',$,'Upper',$,$,$,$,$,.ELEMENT.,3200.);",
    "#5=IFCSPACE('sp',$,'Office',$,$,$,$,$,.ELEMENT.,.INTERNAL.,$);",
    "#6=IFCELEMENTASSEMBLY('a',$,'Track',$,$,$,$,$,$,$);",
    "#20=IFCLIGHTFIXTURE('f',$,'F',$,$,$,$,$,$);",
)


@pytest.mark.parametrize(
    "records, storey, elevation",
    [
        (["#80=IFCRELCONTAINEDINSPATIALSTRUCTURE('c',$,$,$,(#20),#4);"], "Upper", 3200.0),
        # a part of an assembly that the storey contains
        (["#80=IFCRELCONTAINEDINSPATIALSTRUCTURE('c',$,$,$,(#6),#4);", "#81=IFCRELAGGREGATES('a',$,$,$,#6,(#20));"],
         "Upper", 3200.0),
        # contained in a space that is part of the storey
        (["#80=IFCRELCONTAINEDINSPATIALSTRUCTURE('c',$,$,$,(#20),#5);", "#81=IFCRELAGGREGATES('a',$,$,$,#3,(#5));"],
         "Ground", 0.0),
        # the first containment in file order decides
        (["#80=IFCRELCONTAINEDINSPATIALSTRUCTURE('c',$,$,$,(#20),#3);",
          "#81=IFCRELCONTAINEDINSPATIALSTRUCTURE('d',$,$,$,(#20),#4);"], "Ground", 0.0),
        # an aggregation cycle above the fixture ends without a storey
        (["#81=IFCRELAGGREGATES('a',$,$,$,#6,(#20));", "#82=IFCRELAGGREGATES('b',$,$,$,#20,(#6));"], None, None),
        ([], None, None),
    ],
)
def test_fixture_storey_through_containment_and_aggregation(records, storey, elevation):
    model = ostrel.parse(step(*PLACED, *records))
    (f,) = model.extract_lighting().fixtures()
    assert (f["storey"], f["storey_elevation"]) == (storey, elevation)
    data = json.loads(model.lighting_json())
    assert data["summary"]["fixtures_per_storey"] == ({storey: 1} if storey else {})
    assert data["light_fixtures"][0]["storey"] == storey


def test_fixture_properties_by_set_and_name():
    model = ostrel.parse(step(
        *PLACED,
        "#10=IFCLIGHTFIXTURETYPE('t',$,'T',$,$,$,$,$,$,.POINTSOURCE.);",
        "#70=IFCRELDEFINESBYTYPE('r',$,$,$,(#20),#10);",
        "#30=IFCPROPERTYSET('ps1',$,'Pset_LightFixtureTypeCommon',$,(#31,#32));",
        "#31=IFCPROPERTYSINGLEVALUE('NumberOfSources',$,IFCINTEGER(2),$);",
        "#32=IFCPROPERTYSINGLEVALUE('TotalWattage',$,IFCPOWERMEASURE(36.5),$);",
        "#33=IFCPROPERTYSET('ps2',$,'Pset_Extra',$,(#34));",
        "#34=IFCPROPERTYSINGLEVALUE('Dimmable',$,IFCBOOLEAN(.T.),$);",
        "#35=IFCPROPERTYSET('ps3',$,'Pset_Extra',$,(#36));",
        "#36=IFCPROPERTYSINGLEVALUE('Colour',$,IFCLABEL('warm'),$);",
        "#71=IFCRELDEFINESBYPROPERTIES('d1',$,$,$,(#20),#30);",
        "#72=IFCRELDEFINESBYPROPERTIES('d2',$,$,$,(#20),#33);",
        "#73=IFCRELDEFINESBYPROPERTIES('d3',$,$,$,(#10),#35);",
    ))
    props = json.loads(model.lighting_json())["light_fixtures"][0]["properties"]
    assert props == {
        "Pset_LightFixtureTypeCommon": {"name": "Pset_LightFixtureTypeCommon",
                                        "properties": {"NumberOfSources": "2", "TotalWattage": "36.5"}},
        "Pset_Extra": {"name": "Pset_Extra", "properties": {"Dimmable": "T"}},
        "Pset_Extra (2)": {"name": "Pset_Extra", "properties": {"Colour": "warm"}},  # the type's set of that name
    }


def doubling(levels, through_type):
    """A fixture whose light-source representation instances the next level twice, `levels` deep:
    2**levels paths lead to one source (a few KB of text)."""
    records = ["#50=IFCLIGHTSOURCEGONIOMETRIC('L',$,$,$,$,$,$,100.,$,$);"]
    for k in range(levels):
        rep, item, rmap = 100 + 3 * k, 101 + 3 * k, 102 + 3 * k
        records += [f"#{rep}=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#{item},#{item}));",
                    f"#{item}=IFCMAPPEDITEM(#{rmap},$);", f"#{rmap}=IFCREPRESENTATIONMAP(#99,#{rep + 3});"]
    records.append(f"#{100 + 3 * levels}=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#50));")
    if through_type:
        records += ["#20=IFCLIGHTFIXTURE('f',$,'F',$,$,$,$,$,$);", "#10=IFCLIGHTFIXTURETYPE('t',$,'T',$,$,$,(#11),$,$,$);",
                    "#11=IFCREPRESENTATIONMAP(#99,#100);", "#70=IFCRELDEFINESBYTYPE('r',$,$,$,(#20),#10);"]
    else:
        records += ["#20=IFCLIGHTFIXTURE('f',$,'F',$,$,$,#26,$,$);", "#26=IFCPRODUCTDEFINITIONSHAPE($,$,(#100));"]
    return step(*records)


@pytest.mark.parametrize("through_type", [False, True])
def test_representations_shared_by_doubling_maps_are_searched_once(through_type):
    text = doubling(40, through_type)
    assert len(text) < 8000
    data = json.loads(ostrel.parse(text).lighting_json())
    assert [s["id"] for s in data["light_fixtures"][0]["light_sources"]] == [50]
    assert data["summary"]["total_luminous_flux"] == 100.0


def test_a_long_chain_of_maps_is_followed_to_the_end():
    records = ["#50=IFCLIGHTSOURCEGONIOMETRIC('L',$,$,$,$,$,$,100.,$,$);",
               "#20=IFCLIGHTFIXTURE('f',$,'F',$,$,$,#26,$,$);", "#26=IFCPRODUCTDEFINITIONSHAPE($,$,(#100));"]
    levels = 50_000
    for k in range(levels):
        rep = 100 + 3 * k
        records += [f"#{rep}=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#{rep + 1}));",
                    f"#{rep + 1}=IFCMAPPEDITEM(#{rep + 2},$);", f"#{rep + 2}=IFCREPRESENTATIONMAP(#99,#{rep + 3});"]
    records.append(f"#{100 + 3 * levels}=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#50));")
    (f,) = ostrel.parse(step(*records)).extract_lighting().fixtures()
    assert [s["id"] for s in f["light_sources"]] == [50]


def test_mapped_items_leading_back_terminate():
    records = ("#27=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#28,#50));", "#28=IFCMAPPEDITEM(#30,$);",
               "#30=IFCREPRESENTATIONMAP(#99,#31);", "#31=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#32,#51));",
               "#32=IFCMAPPEDITEM(#33,$);", "#33=IFCREPRESENTATIONMAP(#99,#27);")
    assert sources(*records) == [51, 50]


@pytest.mark.parametrize(
    "value, text",
    [("1200.", "1200.0"), ("3000.5", "3000.5"), ("1.E16", "1e+16"), ("1.5E-7", "1.5e-7"), ("1.E15", "1000000000000000.0"),
     ("0.00001", "0.00001"), ("-0.", "-0.0"), ("2.5E20", "2.5e+20"), ("1.E400", "null")],
)
def test_number_forms(value, text):
    model = ostrel.parse(step("#1=IFCBUILDINGSTOREY('s',$,'L',$,$,$,$,$,.ELEMENT.," + value + ");"))
    assert f'"elevation": {text}\n' in model.lighting_json()


@pytest.mark.parametrize(
    "name, text",
    [("a\"b", 'a\\"b'), ("back\\\\slash", "back\\\\\\\\slash"), ("tab\there", "tab\\there"), ("\x01", "\\u0001"),
     ("\x1f\x0c\x08\r", "\\u001f\\f\\b\\r"), ("/\x7f", "/\x7f"), ("B\u00fcro \u6771", "B\u00fcro \u6771")],
)
def test_string_forms(name, text):
    model = ostrel.parse(step("#1=IFCPROJECT('p',$,'" + name + "',$,$,$,$,$,$);"))
    assert f'"project_name": "{text}",' in model.lighting_json()


def test_lighting_docs():
    assert ostrel.IfcModel.extract_lighting.__doc__ == "Extract lighting data (fixtures, sources, photometry)"
    assert ostrel.IfcModel.lighting_json.__doc__ == "Extract lighting data as JSON string"
    assert ostrel.LightingExport.to_json.__text_signature__ == "($self)"
    assert ostrel.LightingExport.fixtures.__doc__ == "Light fixtures as list of dicts"
    assert ostrel.LightingExport.__doc__ == "Extracted lighting data from an IFC model"
    assert ostrel.LightingExport.total_luminous_flux.__doc__ == "Total luminous flux (lumens), if available"


@requires_step_fixtures
@pytest.mark.parametrize("path", step_files(), ids=[p.name for p in step_files()])
def test_real_files_export_valid_json(path):
    model = ostrel.parse(read_fixture(path))
    data = json.loads(model.lighting_json())
    summary = data["summary"]
    assert summary["total_fixtures"] == len(data["light_fixtures"]) == model.count_by_type("IfcLightFixture")
    assert summary["total_light_sources"] == sum(len(f["light_sources"]) for f in data["light_fixtures"])
    assert [s["id"] for s in data["storeys"]] == [e.id for e in model.entities_by_type("IfcBuildingStorey")]
