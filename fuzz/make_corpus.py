"""Builds the fuzz seed corpora and dictionaries at run time.

Seeds come from small inputs of our own (below) and from the real files in ../shared/fixtures
(when present): whole small files, the header section of each STEP file, a sample of its
records, and self-contained pieces of it (one product with every record it references, plus the
project and units) so that each seed of the geometry harness is small and reaches real item
kinds. Nothing here is committed as data; the corpora live in the fuzz work directory.

Usage: python3 fuzz/make_corpus.py FIXTURES_DIR OUT_DIR
"""
import hashlib
import json
import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent

HEADER = ("ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n"
          "FILE_NAME('seed.ifc','2024-01-01T00:00:00',('a'),('b'),'p','s','');\nFILE_SCHEMA(('IFC4'));\nENDSEC;\n")

# The shared start of our own geometry seeds: units, a context, the spatial structure, a wall
# whose body is #100 (each seed supplies #100 and what it needs).
MODEL_START = """#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);
#2=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);
#3=IFCUNITASSIGNMENT((#1,#2));
#4=IFCCARTESIANPOINT((0.,0.,0.));
#5=IFCDIRECTION((0.,0.,1.));
#6=IFCDIRECTION((1.,0.,0.));
#7=IFCAXIS2PLACEMENT3D(#4,#5,#6);
#8=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#7,$);
#9=IFCPROJECT('p',$,'P',$,$,$,$,(#8),#3);
#10=IFCLOCALPLACEMENT($,#7);
#11=IFCBUILDINGSTOREY('s',$,'Level 0',$,$,#10,$,$,.ELEMENT.,0.);
#12=IFCRELAGGREGATES('r1',$,$,$,#9,(#11));
#13=IFCWALL('w',$,'Wall',$,$,#14,#15,$,$);
#14=IFCLOCALPLACEMENT(#10,#7);
#15=IFCPRODUCTDEFINITIONSHAPE($,$,(#16));
#16=IFCSHAPEREPRESENTATION(#8,'Body','SweptSolid',(#100));
#17=IFCRELCONTAINEDINSPATIALSTRUCTURE('r2',$,$,$,(#13),#11);
#18=IFCAXIS2PLACEMENT2D(#19,$);
#19=IFCCARTESIANPOINT((0.,0.));
"""

GEOMETRY_SEEDS = {
    "extrusion_rectangle": "#100=IFCEXTRUDEDAREASOLID(#101,#7,#5,3000.);\n"
                           "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,#18,5000.,200.);",
    "extrusion_polyline_with_void": "#100=IFCEXTRUDEDAREASOLID(#101,#7,#5,2500.);\n"
                                    "#101=IFCARBITRARYPROFILEDEFWITHVOIDS(.AREA.,$,#102,(#103));\n"
                                    "#102=IFCPOLYLINE((#110,#111,#112,#113,#110));\n"
                                    "#103=IFCPOLYLINE((#114,#115,#116,#114));\n"
                                    "#110=IFCCARTESIANPOINT((0.,0.));\n#111=IFCCARTESIANPOINT((1000.,0.));\n"
                                    "#112=IFCCARTESIANPOINT((1000.,800.));\n#113=IFCCARTESIANPOINT((0.,800.));\n"
                                    "#114=IFCCARTESIANPOINT((100.,100.));\n#115=IFCCARTESIANPOINT((300.,100.));\n"
                                    "#116=IFCCARTESIANPOINT((200.,300.));",
    "extrusion_circle_and_shapes": "#100=IFCEXTRUDEDAREASOLID(#101,#7,#5,1000.);\n"
                                   "#101=IFCCIRCLEHOLLOWPROFILEDEF(.AREA.,$,#18,150.,20.);\n"
                                   "#102=IFCISHAPEPROFILEDEF(.AREA.,$,#18,200.,400.,10.,15.,$,$,$);\n"
                                   "#103=IFCLSHAPEPROFILEDEF(.AREA.,$,#18,100.,100.,10.,$,$,$,$);\n"
                                   "#104=IFCTSHAPEPROFILEDEF(.AREA.,$,#18,200.,100.,10.,12.,$,$,$,$,$);\n"
                                   "#105=IFCCIRCLEPROFILEDEF(.AREA.,$,#18,50.);",
    "faceted_brep": "#100=IFCFACETEDBREP(#101);\n#101=IFCCLOSEDSHELL((#102,#103));\n"
                    "#102=IFCFACE((#104));\n#103=IFCFACE((#105));\n"
                    "#104=IFCFACEOUTERBOUND(#106,.T.);\n#105=IFCFACEBOUND(#107,.F.);\n"
                    "#106=IFCPOLYLOOP((#4,#110,#111,#112));\n#107=IFCPOLYLOOP((#4,#111,#113));\n"
                    "#110=IFCCARTESIANPOINT((1000.,0.,0.));\n#111=IFCCARTESIANPOINT((1000.,1000.,0.));\n"
                    "#112=IFCCARTESIANPOINT((0.,1000.,0.));\n#113=IFCCARTESIANPOINT((0.,0.,1000.));",
    "triangulated_face_set": "#100=IFCTRIANGULATEDFACESET(#101,$,.T.,((1,2,3),(1,3,4),(1,4,2)),$);\n"
                             "#101=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,0.),(0.,0.,1.)));",
    "polygonal_face_set": "#100=IFCPOLYGONALFACESET(#101,.T.,(#102,#103),$);\n"
                          "#101=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(1.,1.,0.),(0.,1.,0.),(0.,0.,1.)));\n"
                          "#102=IFCINDEXEDPOLYGONALFACE((1,2,3,4));\n"
                          "#103=IFCINDEXEDPOLYGONALFACEWITHVOIDS((1,2,5),((3,4,5)));",
    "revolved_solid": "#100=IFCREVOLVEDAREASOLID(#101,#7,#102,1.5707963);\n"
                      "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,#103,100.,200.);\n"
                      "#102=IFCAXIS1PLACEMENT(#104,#105);\n#103=IFCAXIS2PLACEMENT2D(#106,$);\n"
                      "#104=IFCCARTESIANPOINT((0.,0.,0.));\n#105=IFCDIRECTION((0.,1.,0.));\n"
                      "#106=IFCCARTESIANPOINT((500.,0.));",
    "swept_disk": "#100=IFCSWEPTDISKSOLID(#101,20.,5.,$,$);\n#101=IFCPOLYLINE((#4,#110,#111));\n"
                  "#110=IFCCARTESIANPOINT((1000.,0.,0.));\n#111=IFCCARTESIANPOINT((1000.,1000.,500.));",
    "mapped_item_twice": "#100=IFCMAPPEDITEM(#101,#102);\n#101=IFCREPRESENTATIONMAP(#7,#103);\n"
                         "#102=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#4,2.,$);\n"
                         "#103=IFCSHAPEREPRESENTATION(#8,'Body','MappedRepresentation',(#104,#104));\n"
                         "#104=IFCEXTRUDEDAREASOLID(#105,#7,#5,100.);\n"
                         "#105=IFCRECTANGLEPROFILEDEF(.AREA.,$,#18,10.,10.);",
    "boolean_clipping": "#100=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#101,#102);\n"
                        "#101=IFCEXTRUDEDAREASOLID(#103,#7,#5,3000.);\n"
                        "#102=IFCHALFSPACESOLID(#104,.F.);\n#103=IFCRECTANGLEPROFILEDEF(.AREA.,$,#18,5000.,200.);\n"
                        "#104=IFCPLANE(#105);\n#105=IFCAXIS2PLACEMENT3D(#106,#107,$);\n"
                        "#106=IFCCARTESIANPOINT((0.,0.,2500.));\n#107=IFCDIRECTION((0.,0.3,1.));",
    "light_source": "#100=IFCLIGHTSOURCEGONIOMETRIC('Lamp',#101,0.5,0.8,$,$,3000.,1500.,.LIGHTEMISSIONSOURCE.,#102);\n"
                    "#101=IFCCOLOURRGB($,1.,1.,1.);\n#102=IFCLIGHTINTENSITYDISTRIBUTION(.TYPE_C.,(#103));\n"
                    "#103=IFCLIGHTDISTRIBUTIONDATA(0.,(0.,45.,90.),(120.,90.,10.));\n"
                    "#104=IFCLIGHTFIXTURE('f',$,'F',$,$,#14,#15,$,$);",
}

RECORD_SEEDS = [
    "#1=IFCWALL('2JUHrTM_j3UxZiBnyBfByx',#2,'Wall \\X2\\00E9\\X0\\',$,$,#5,#6,$,.STANDARD.);",
    "#7=IFCPROPERTYSINGLEVALUE('Fire',$,IFCLABEL('R30'),$);",
    "#8=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.E3,-2.5E-2,3.)),$);",
    "#9=IFCX((((((((((1))))))))),*,$,.T.,.U.,\"0ABC\",'it''s',#10);",
    "#10 = IFCLABEL ( 'a' ) ;",
]

IFCX_SEEDS = [
    {"header": {"id": "a", "ifcxVersion": "1", "dataVersion": "1"}, "imports": [{"uri": "b.ifcx"}],
     "schemas": {"x": {"value": {"dataType": "String"}}},
     "data": [{"path": "p", "children": {"s": "s"}, "attributes": {"bsi::ifc::class": {"code": "IfcProject"}}},
              {"path": "s", "children": {"w": "w", "x": None}, "attributes": {"bsi::ifc::class": {"code": "IfcBuildingStorey"},
                                                                             "bsi::ifc::prop::Name": "L0"}},
              {"path": "w", "inherits": {"t": "t", "n": None}, "attributes": {"bsi::ifc::class": {"code": "IfcWall"},
                                                                            "usd::usdgeom::mesh": {"points": [[0, 0, 0]]}}},
              {"path": "t", "inherits": {"w": "w"}, "attributes": {"bsi::ifc::prop::TypeName": "T", "x::y": [1, -2, 3.5, True, None]}}]},
    {"header": ["id", "1", "2", "author", "time"], "data": [["p", {}, {}, {"k": {"z": 1, "a": [{}]}}]]},
]


def write(directory, name, content):
    directory.mkdir(parents=True, exist_ok=True)
    data = content.encode() if isinstance(content, str) else content
    (directory / f"{name}-{hashlib.sha1(data).hexdigest()[:12]}").write_bytes(data)


RECORD = re.compile(rb"#(\d+)\s*=\s*([A-Za-z0-9_]+)\s*\((.*?)\)\s*;\s*(?=#|/\*|ENDSEC|$)", re.S)
REFERENCE = re.compile(rb"#(\d+)")


def records_of(text):
    data = text.split(b"DATA;", 1)[-1]
    return {int(m.group(1)): (m.group(2).upper(), m.group(0).strip()) for m in RECORD.finditer(data)}


def closure(records, start, limit):
    """The records reachable from `start`, or None when they exceed `limit` bytes."""
    seen, stack, size = set(), [start], 0
    while stack:
        rid = stack.pop()
        if rid in seen or rid not in records:
            continue
        seen.add(rid)
        size += len(records[rid][1])
        if size > limit:
            return None
        stack.extend(int(r) for r in REFERENCE.findall(records[rid][1]))
    return seen


def step_pieces(text, limit=24_000, per_file=12):
    """Self-contained pieces of a STEP file: a product (with a representation) and everything it
    references, plus the project and its units."""
    records = records_of(text)
    base = set()
    for rid, (kind, _) in records.items():
        if kind == b"IFCPROJECT":
            base |= closure(records, rid, limit) or set()
    pieces, kinds_seen = [], set()
    for rid, (kind, body) in records.items():
        if len(pieces) >= per_file:
            break
        if kind.startswith(b"IFCREL") or b"IFCPRODUCTDEFINITIONSHAPE" in kind:
            continue
        refs = [int(r) for r in REFERENCE.findall(body)]
        if not any(records.get(r, (b"",))[0] == b"IFCPRODUCTDEFINITIONSHAPE" for r in refs):
            continue
        members = closure(records, rid, limit)
        if not members:
            continue
        item_kinds = frozenset(records[m][0] for m in members)
        if item_kinds in kinds_seen:
            continue
        kinds_seen.add(item_kinds)
        chosen = sorted(members | base)
        pieces.append(HEADER.encode() + b"DATA;\n" + b"\n".join(records[m][1] for m in chosen) + b"\nENDSEC;\nEND-ISO-10303-21;\n")
    return pieces


def main():
    fixtures, out = Path(sys.argv[1]), Path(sys.argv[2])
    seeds = out / "seeds"
    model_start = HEADER + "DATA;\n" + MODEL_START
    for name, body in GEOMETRY_SEEDS.items():
        text = model_start + body + "\nENDSEC;\nEND-ISO-10303-21;\n"
        for harness in ("geometry", "step_model", "step_scan"):
            write(seeds / harness, name, text)
    write(seeds / "header", "own", HEADER)
    for i, record in enumerate(RECORD_SEEDS):
        write(seeds / "record", f"own{i}", record)
    for i, document in enumerate(IFCX_SEEDS):
        write(seeds / "ifcx", f"own{i}", json.dumps(document))
    write(seeds / "ifcx", "own_layers", json.dumps(IFCX_SEEDS[0]) + "\0" + json.dumps(IFCX_SEEDS[1]))

    type_names = set()
    step_dir, ifcx_dir = fixtures / "step", fixtures / "ifcx"
    for path in sorted(step_dir.glob("*.ifc")) if step_dir.is_dir() else []:
        text = path.read_bytes()
        stem = path.stem
        write(seeds / "header", stem, text.split(b"DATA;", 1)[0] + b"DATA;\n")
        write(seeds / "step_scan", stem, text[:48_000])
        records = records_of(text)
        type_names |= {kind for kind, _ in records.values()}
        sample, kinds = [], set()
        for kind, body in records.values():
            if kind not in kinds and len(body) <= 2_000:
                kinds.add(kind)
                sample.append(body)
        for i, body in enumerate(sample[:40]):
            write(seeds / "record", f"{stem}{i}", body)
        for i, piece in enumerate(step_pieces(text)):
            write(seeds / "geometry", f"{stem}{i}", piece)
            if i < 3:
                write(seeds / "step_model", f"{stem}{i}", piece)
    documents = {}
    for path in sorted(ifcx_dir.glob("*.ifcx")) if ifcx_dir.is_dir() else []:
        data = path.read_bytes()
        if len(data) <= 64_000:
            documents[path.stem] = data
            write(seeds / "ifcx", path.stem, data)
    base = documents.get("hello_wall")
    for stem, data in documents.items():
        if base is not None and stem != "hello_wall":
            write(seeds / "ifcx", f"layers_{stem}", base + b"\0" + data)

    dicts = out / "dicts"
    dicts.mkdir(parents=True, exist_ok=True)
    step_dict = (HERE / "step.dict").read_text()
    extra = "".join(f'"{name.decode()}"\n' for name in sorted(type_names) if name.isascii())
    (dicts / "step.dict").write_text(step_dict + "\n# entity names met in the fixtures\n" + extra)
    (dicts / "json.dict").write_text((HERE / "json.dict").read_text())
    counts = {d.name: len(list(d.iterdir())) for d in sorted(seeds.iterdir())}
    print("seeds:", ", ".join(f"{k} {v}" for k, v in counts.items()))


if __name__ == "__main__":
    main()
