#!/usr/bin/env python3
"""The IfcOpenShell user's loop, timed against IfcOpenShell in the same run, and batch meshing.

    python3 bench/schema_bench.py [/tmp/big_100mb.ifc] [--geometry FILE] [--runs N]

Loop (each reader in its own child process, peak memory = VmHWM of that process):
    model = open(path)
    for element in model.by_type("IfcElement"):        # subtypes included
        element.GlobalId, element.Name, element.ObjectType, element.ObjectPlacement
        get_psets(element)                              # type sets, quantity sets
with ostrel.from_file / ostrel.get_psets and ifcopenshell.open / ifcopenshell.util.element.get_psets.
Open and loop are timed apart; the ratio is IfcOpenShell's time over ostrel's.

Meshing (--geometry, default the institute fixture): every product as one packed set of numpy
arrays (IfcModel.geometry_arrays) against the list form (IfcModel.batch_geometry, then numpy
arrays built from each MeshData's lists), in elements per second.
"""
import argparse
import json
import statistics
import subprocess
import sys
from pathlib import Path

FIXTURES = Path(__file__).resolve().parent.parent.parent / "shared" / "fixtures" / "step"

LOOP = r'''
import json, sys, time
def peak():
    for line in open('/proc/self/status'):
        if line.startswith('VmHWM'):
            return int(line.split()[1]) * 1024
reader, path = sys.argv[1], sys.argv[2]
if reader == 'ostrel':
    import ostrel
    open_model, get_psets = ostrel.from_file, ostrel.get_psets
else:
    import ifcopenshell, ifcopenshell.util.element
    open_model, get_psets = ifcopenshell.open, ifcopenshell.util.element.get_psets
t0 = time.perf_counter()
model = open_model(path)
t1 = time.perf_counter()
elements = properties = 0
for element in model.by_type("IfcElement"):
    element.GlobalId, element.Name, element.ObjectType, element.ObjectPlacement
    for props in get_psets(element).values():
        properties += len(props) - 1
    elements += 1
t2 = time.perf_counter()
print(json.dumps({'open': t1 - t0, 'loop': t2 - t1, 'elements': elements, 'properties': properties, 'peak': peak()}))
'''

MESH = r'''
import json, sys, time
import numpy as np
import ostrel
model = ostrel.from_file(sys.argv[2])
ids = [e.id for e in model.by_type("IfcProduct")]
t0 = time.perf_counter()
if sys.argv[1] == 'packed':
    batch = model.geometry_arrays(ids)
    count, triangles = len(batch), len(batch.indices)
else:
    meshes = model.batch_geometry(ids)
    arrays = [(i, np.array(m.positions, dtype=np.float32).reshape(-1, 3), np.array(m.normals, dtype=np.float32).reshape(-1, 3),
               np.array(m.indices, dtype=np.uint32).reshape(-1, 3)) for i, m in meshes]
    count, triangles = len(arrays), sum(len(a[3]) for a in arrays)
t1 = time.perf_counter()
print(json.dumps({'seconds': t1 - t0, 'elements': count, 'triangles': triangles}))
'''


def run(script, *args):
    done = subprocess.run([sys.executable, "-c", script, *args], capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"{args}: {done.stderr.strip()[-2000:]}")
    return json.loads(done.stdout.strip().splitlines()[-1])


def best(runs, key):
    return min(r[key] for r in runs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file", nargs="?", default="/tmp/big_100mb.ifc", type=Path)
    parser.add_argument("--geometry", type=Path, default=FIXTURES / "archicad11_institute.ifc")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--no-peer", action="store_true", help="time ostrel only")
    args = parser.parse_args()
    if not args.file.is_file():
        raise SystemExit(f"{args.file} not found: python3 ../shared/tools/make_big_ifc.py "
                         f"../shared/fixtures/step/archicad11_institute.ifc {args.file} --size-mb 100")

    size_mb = args.file.stat().st_size / 1e6
    print(f"loop over {args.file} ({size_mb:.1f} MB), best of {args.runs}")
    results = {}
    for reader in ("ostrel",) + (() if args.no_peer else ("ifcopenshell",)):
        runs = [run(LOOP, reader, str(args.file)) for _ in range(args.runs)]
        results[reader] = runs
        r = runs[0]
        print(f"  {reader:12s} open {best(runs, 'open'):7.2f} s  loop {best(runs, 'loop'):7.2f} s  "
              f"elements {r['elements']}  property values {r['properties']}  "
              f"peak {max(x['peak'] for x in runs) / 1e6:7.0f} MB ({max(x['peak'] for x in runs) / 1e6 / size_mb:.1f}x file)")
    if "ifcopenshell" in results:
        o, p = results["ostrel"], results["ifcopenshell"]
        if (o[0]["elements"], o[0]["properties"]) != (p[0]["elements"], p[0]["properties"]):
            print(f"  WARNING: the readers disagree on elements or property values")
        print(f"  ratio (IfcOpenShell / ostrel): loop {best(p, 'loop') / best(o, 'loop'):.1f}x, "
              f"open + loop {(best(p, 'open') + best(p, 'loop')) / (best(o, 'open') + best(o, 'loop')):.1f}x")

    if args.geometry and args.geometry.is_file():
        print(f"meshing every product of {args.geometry.name}, best of {args.runs}")
        rates = {}
        for form in ("packed", "list"):
            runs = [run(MESH, form, str(args.geometry)) for _ in range(args.runs)]
            seconds = best(runs, "seconds")
            rates[form] = runs[0]["elements"] / seconds
            print(f"  {form:6s} {runs[0]['elements']} elements, {runs[0]['triangles']} triangles in {seconds:.2f} s: "
                  f"{rates[form]:,.0f} elements/s")
        print(f"  packed / list: {rates['packed'] / rates['list']:.2f}x")


if __name__ == "__main__":
    main()
