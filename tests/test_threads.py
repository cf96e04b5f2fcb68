"""One model queried from eight Python threads at once, and models parsed on several threads.

Every answer must equal the answer of the same question asked of a twin model from one thread.
Thread switches are forced every microsecond, so Python-level code interleaves as tightly as it
can; the calls that release the interpreter lock (parsing with progress, composing layers,
appearance, geometry arrays) run truly in parallel with the others. The same questions are asked
from eight C++ threads under ThreadSanitizer by tests/cpp/thread_hammer_test.cpp.
"""
import json
import sys
import threading

import pytest

import ostrel
from conftest import step

THREADS = 8
ROUNDS = 12
WALLS = 24


def building():
    records = [
        "#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);", "#2=IFCUNITASSIGNMENT((#1));",
        "#3=IFCCARTESIANPOINT((0.,0.,0.));", "#4=IFCDIRECTION((0.,0.,1.));", "#5=IFCDIRECTION((1.,0.,0.));",
        "#6=IFCAXIS2PLACEMENT3D(#3,#4,#5);", "#7=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#6,$);",
        "#8=IFCPROJECT('p',$,'Project',$,$,$,$,(#7),#2);", "#9=IFCBUILDINGSTOREY('s',$,'Level 0',$,$,$,$,$,.ELEMENT.,0.);",
        "#10=IFCRELAGGREGATES('a',$,$,$,#8,(#9));", "#11=IFCLOCALPLACEMENT($,#6);",
        "#12=IFCCARTESIANPOINT((0.,0.));", "#13=IFCAXIS2PLACEMENT2D(#12,$);",
        "#14=IFCRECTANGLEPROFILEDEF(.AREA.,$,#13,1000.,200.);", "#15=IFCEXTRUDEDAREASOLID(#14,#6,#4,3000.);",
        "#16=IFCSHAPEREPRESENTATION(#7,'Body','SweptSolid',(#15));", "#17=IFCREPRESENTATIONMAP(#6,#16);",
        "#18=IFCCOLOURRGB($,0.5,0.2,0.1);", "#19=IFCSURFACESTYLESHADING(#18,0.);",
        "#20=IFCSURFACESTYLE('Brick',.BOTH.,(#19));", "#21=IFCSTYLEDITEM(#15,(#20),$);",
        "#22=IFCLIGHTSOURCEGONIOMETRIC('Lamp',$,0.5,0.8,$,$,3000.,1500.,.LIGHTEMISSIONSOURCE.,#23);",
        "#23=IFCLIGHTINTENSITYDISTRIBUTION(.TYPE_C.,(#24));", "#24=IFCLIGHTDISTRIBUTIONDATA(0.,(0.,90.),(120.,10.));",
        "#25=IFCSHAPEREPRESENTATION(#7,'Body','Lighting',(#22));", "#26=IFCPRODUCTDEFINITIONSHAPE($,$,(#25));",
        "#27=IFCLIGHTFIXTURE('f',$,'Fixture',$,$,#11,#26,$,$);", "#30=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#3,1.,$);",
    ]
    walls = []
    for i in range(WALLS):
        w = 1000 + 10 * i
        walls.append(w)
        item = f"#{w + 4}=IFCMAPPEDITEM(#17,#30);" if i % 2 else ""
        records += [
            f"#{w + 1}=IFCCARTESIANPOINT(({i * 1000}.,0.,0.));", f"#{w + 2}=IFCAXIS2PLACEMENT3D(#{w + 1},$,$);",
            f"#{w + 3}=IFCLOCALPLACEMENT(#11,#{w + 2});", item,
            f"#{w + 5}=IFCSHAPEREPRESENTATION(#7,'Body','SweptSolid',(#{w + 4 if i % 2 else 15}));",
            f"#{w + 6}=IFCPRODUCTDEFINITIONSHAPE($,$,(#{w + 5}));",
            f"#{w}=IFCWALL('w{w}',$,'Wall {w}',$,$,#{w + 3},#{w + 6},$,$);",
            f"#{w + 7}=IFCPROPERTYSINGLEVALUE('Index',$,IFCINTEGER({i}),$);",
            f"#{w + 8}=IFCPROPERTYSET('ps{w}',$,'Pset_WallCommon',$,(#{w + 7}));",
            f"#{w + 9}=IFCRELDEFINESBYPROPERTIES('r{w}',$,$,$,(#{w}),#{w + 8});",
        ]
    records.append(f"#99=IFCRELCONTAINEDINSPATIALSTRUCTURE('c',$,$,$,({','.join(f'#{w}' for w in walls)},#27),#9);")
    return step(*(r for r in records if r)), walls


TEXT, WALL_IDS = building()
LAYERS = [json.dumps({"header": {"id": f"layer{n}", "ifcxVersion": "1", "dataVersion": "1"}, "data": [
    {"path": "p", "children": {"s": "s"}, "attributes": {"bsi::ifc::class": {"code": "IfcProject"}}},
    {"path": "s", "children": {f"w{n}": f"w{n}"}, "attributes": {"bsi::ifc::class": {"code": "IfcBuildingStorey"}}},
    {"path": f"w{n}", "inherits": {"t": "s"}, "attributes": {"bsi::ifc::prop::Name": f"W{n}", "x::n": n}}]}) for n in range(3)]


def rounded(mesh):
    return None if mesh is None else (len(mesh.indices), [round(v, 4) for v in mesh.positions])


def ask(model, what, wall):
    """One question about the model, its answer as plain Python values."""
    if what == 0:
        entity = model.get(wall)
        return entity.ifc_type, entity.attributes()
    if what == 1:
        return [e.id for e in model.entities_by_type("IfcWall")], [e.id for e in model.by_type("IfcBuildingElement")]
    if what == 2:
        return [(s.name, [(p.name, p.value) for p in s.properties]) for s in model.property_sets(wall)], \
            ostrel.get_psets(model.get(wall))
    if what == 3:
        tree = model.spatial_tree()
        return tree.element_ids(), model.search("wall"), [str(s) for s in model.storeys()], model.elements_in_storey(9)
    if what == 4:
        return rounded(model.get_geometry(wall)), [(i, rounded(m)) for i, m in model.batch_geometry(WALL_IDS[:4])]
    if what == 5:
        return model.lighting_json()
    if what == 6:
        return model.get_appearance(wall)
    if what == 7:
        batch = model.geometry_arrays(WALL_IDS[:3])
        return [len(batch.positions), len(batch.indices)]
    if what == 8:
        entity = model.get(wall)
        return [rel.id for rel in entity.IsDefinedBy], ostrel.get_container(entity).id
    if what == 9:
        parsed = ostrel.IfcModel.parse_with_progress(TEXT, lambda phase, percent: None)
        return len(parsed), parsed.storeys()[0].element_count
    layered = ostrel.parse_layers(LAYERS)
    return [(layered.global_id(i), layered.ifcx_attributes(i)) for i in layered.all_ids()]


QUESTIONS = 11


@pytest.fixture
def fast_switching():
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(interval)


def test_eight_threads_get_the_answers_of_one(fast_switching):
    twin = ostrel.parse(TEXT)
    baseline = {(what, wall): ask(twin, what, wall) for what in range(QUESTIONS) for wall in WALL_IDS}
    assert baseline[(4, WALL_IDS[1])][0][0] == 36 and baseline[(6, WALL_IDS[0])]["name"] == "Brick"
    assert len(baseline[(1, WALL_IDS[0])][0]) == WALLS and "LIGHTEMISSIONSOURCE" in baseline[(5, WALL_IDS[0])]

    model = ostrel.parse(TEXT)  # fresh: its lazily built parts are built while the threads race
    start = threading.Barrier(THREADS)
    wrong, errors = [], []

    def hammer(t):
        try:
            start.wait()
            for r in range(ROUNDS):
                for q in range(QUESTIONS):
                    what, wall = (q + t) % QUESTIONS, WALL_IDS[(r * THREADS + t) % WALLS]
                    if ask(model, what, wall) != baseline[(what, wall)]:
                        wrong.append((what, wall))
        except Exception as error:  # reported below with the thread's question
            errors.append(repr(error))

    threads = [threading.Thread(target=hammer, args=(t,)) for t in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == [] and wrong == []


def test_layers_composed_on_many_threads_from_files(tmp_path, fast_switching):
    paths = []
    for n, text in enumerate(LAYERS):
        paths.append(tmp_path / f"layer{n}.ifcx")
        paths[-1].write_text(text)
    expected = ostrel.parse_layers(LAYERS)
    expected = [(expected.global_id(i), expected.ifcx_attributes(i)) for i in expected.all_ids()]
    results = [None] * THREADS

    def compose(t):
        model = ostrel.from_files(paths[t % 3:] + paths[:t % 3] if t % 2 else paths)
        results[t] = sorted((model.global_id(i), json.dumps(model.ifcx_attributes(i), sort_keys=True)) for i in model.all_ids())

    threads = [threading.Thread(target=compose, args=(t,)) for t in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    in_order = sorted((path, json.dumps(attributes, sort_keys=True)) for path, attributes in expected)
    assert all(result == in_order for result in results[0::2])
    # the other orders change no attribute (the layers do not conflict), only the header
    assert all(result == in_order for result in results[1::2])
