#!/usr/bin/env python3
"""The IFC4X3 spirals drawn by ostrel and by IfcOpenShell, side by side.

    python3 bench/crosscheck_spirals.py [--ostrel DIR]

Each case is one IfcCurveSegment of a spiral, from the origin along +x, in a small IFC4X3_ADD2
model written here. IfcOpenShell draws the composite curve (ifcopenshell.geom.create_shape);
ostrel sweeps a disk of radius 1 mm along it (tolerance 1 um), whose end cap is centred on the
curve's end. Printed per case: both end points, their distance, and the time each took
(ostrel: parse and mesh; IfcOpenShell: open and draw). Needs ifcopenshell and numpy.
"""
import argparse
import sys
import tempfile
import time
from pathlib import Path

CASES = [
    ("IFCCLOTHOID(#2,50.)", 100.0),
    ("IFCSECONDORDERPOLYNOMIALSPIRAL(#2,50.,$,$)", 100.0),
    ("IFCSECONDORDERPOLYNOMIALSPIRAL(#2,1000.,-70.,$)", 100.0),
    ("IFCTHIRDORDERPOLYNOMIALSPIRAL(#2,-60.,$,$,$)", 100.0),
    ("IFCSEVENTHORDERPOLYNOMIALSPIRAL(#2,-80.,$,$,$,$,$,$,$)", 100.0),
    ("IFCSEVENTHORDERPOLYNOMIALSPIRAL(#2,1.E9,$,$,$,$,$,$,200.)", 100.0),
    ("IFCCOSINESPIRAL(#2,100.,$)", 100.0),
    ("IFCCOSINESPIRAL(#2,100.,$)", 50.0),
    ("IFCCOSINESPIRAL(#2,100.,400.)", 100.0),
    ("IFCSINESPIRAL(#2,100.,$,$)", 100.0),
    ("IFCSINESPIRAL(#2,100.,$,$)", 200.0),
    ("IFCSINESPIRAL(#2,100.,80.,300.)", 100.0),
]
RADIUS = 0.001


def model(parent, length, with_body):
    body = ("#10=IFCSWEPTDISKSOLID(#5,%r,$,$,$);#11=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#10));"
            "#12=IFCPRODUCTDEFINITIONSHAPE($,$,(#11));#13=IFCBUILDINGELEMENTPROXY('g',$,'P',$,$,$,#12,$,$);" % RADIUS
            if with_body else "")
    return ("ISO-10303-21;HEADER;FILE_DESCRIPTION((''),'2;1');FILE_NAME('','',(''),(''),'','','');"
            "FILE_SCHEMA(('IFC4X3_ADD2'));ENDSEC;DATA;#1=IFCCARTESIANPOINT((0.,0.));#2=IFCAXIS2PLACEMENT2D(#1,$);"
            f"#3={parent};#4=IFCCURVESEGMENT(.CONTINUOUS.,#2,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE({length!r}),#3);"
            f"#5=IFCCOMPOSITECURVE((#4),.F.);{body}ENDSEC;END-ISO-10303-21;\n")


def ostrel_end(ostrel, parent, length):
    m = ostrel.parse(model(parent, length, True))
    m.geometry_settings = ostrel.GeometrySettings(tolerance=1e-6, max_segments=4096)
    mesh = m.get_geometry(13)
    if mesh is None:
        return None
    import numpy as np
    p = np.asarray(mesh.positions, dtype=float).reshape(-1, 3) + np.asarray(mesh.origin)
    # the end cap comes last: the vertices from the end back to the first one farther than a
    # diameter from the last, a regular polygon round the curve's end point
    near = np.linalg.norm(p - p[-1], axis=1) <= 2.01 * RADIUS
    first = len(p) - int(np.argmin(near[::-1])) if not near.all() else 0
    return p[first:].mean(axis=0)[:2]


def ifcopenshell_end(parent, length):
    import ifcopenshell
    import ifcopenshell.geom
    import numpy as np
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "spiral.ifc"
        path.write_text(model(parent, length, False))
        f = ifcopenshell.open(str(path))
        shape = ifcopenshell.geom.create_shape(ifcopenshell.geom.settings(), f.by_id(5))
        return np.asarray(shape.verts, dtype=float).reshape(-1, 3)[-1][:2]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ostrel", help="import ostrel from this folder")
    args = parser.parse_args()
    if args.ostrel:
        sys.path.insert(0, args.ostrel)
    import numpy as np
    import ostrel
    print("| spiral | segment length | ostrel end | IfcOpenShell end | distance | ostrel ms | IfcOpenShell ms |")
    print("|---|---:|---|---|---:|---:|---:|")
    for parent, length in CASES:
        t0 = time.perf_counter()
        ours = ostrel_end(ostrel, parent, length)
        t1 = time.perf_counter()
        theirs = ifcopenshell_end(parent, length)
        t2 = time.perf_counter()
        gap = float(np.linalg.norm(ours - theirs)) if ours is not None else float("nan")
        fmt = lambda p: "-" if p is None else f"({p[0]:.4f}, {p[1]:.4f})"  # noqa: E731
        print(f"| `{parent.replace('#2,', '')}` | {length:g} | {fmt(ours)} | {fmt(theirs)} | {gap:.2e} | "
              f"{(t1 - t0) * 1e3:.1f} | {(t2 - t1) * 1e3:.1f} |")


if __name__ == "__main__":
    main()
