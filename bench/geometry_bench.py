#!/usr/bin/env python3
"""Mesh every product of a model with ostrel (and IfcOpenShell's iterator, when installed).

    python3 bench/geometry_bench.py FILE [FILE ...] [--runs N] [--openings]

ostrel: `batch_geometry` over every entity that has a Representation, on a freshly parsed model
(parse time not included). IfcOpenShell: `ifcopenshell.geom.iterator` with one thread, world
coordinates and opening subtraction disabled, so that both do comparable work (neither cuts
openings); with --openings both cut them (ostrel: GeometrySettings(openings=True); IfcOpenShell:
its default, opening subtraction on), and ostrel's run also times, each on a fresh model, the same
products without openings and, alone, the products whose body holds a boolean result (their
whole meshing, an upper bound of what evaluating the booleans costs). A file whose schema identifier it refuses is read through a copy naming the nearest
schema it reads (as bench/crosscheck_geometry.py does); where its iterator gives up on a whole
file, IfcOpenShell meshes it product by product with create_shape and the same settings. Every run is a fresh child process;
"peak MB" is the growth of its peak resident memory while meshing (VmHWM reset after opening).
Reports elements and triangles per second and the speed ratio of the medians.
"""
import argparse
import json
import statistics
import subprocess
import sys
from pathlib import Path

BENCH = Path(__file__).resolve().parent

CHILD = r"""
import json, sys, time
sys.path.insert(0, sys.argv[3])
def status(key):
    for line in open('/proc/self/status'):
        if line.startswith(key + ':'):
            return int(line.split()[1]) * 1024
reader, path, openings = sys.argv[1], sys.argv[2], sys.argv[4] == 'openings'
stages = {}
if reader == 'ostrel':
    import ostrel
    def products(model):
        return [i for i in model.all_ids() if (e := model.get(i)) is not None and len(e) >= 7 and e.get_ref(6) is not None]
    def timed(ids, settings):
        model = ostrel.from_file(path)
        model.geometry_settings = settings
        t0 = time.perf_counter()
        model.batch_geometry(ids)
        return time.perf_counter() - t0
    model = ostrel.from_file(path)
    ids = products(model)
    if openings:
        model.geometry_settings = ostrel.GeometrySettings(openings=True)
    open('/proc/self/clear_refs', 'w').write('5')
    base = status('VmRSS')
    t0 = time.perf_counter()
    meshes = model.batch_geometry(ids)
    seconds = time.perf_counter() - t0
    elements, triangles = len(meshes), sum(m.triangle_count for _, m in meshes)
    peak = status('VmHWM') - base
    if openings:
        del meshes, model
        stages['no openings'] = timed(ids, ostrel.GeometrySettings())
        probe = ostrel.from_file(path)
        boolean_types = {'IFCBOOLEANRESULT', 'IFCBOOLEANCLIPPINGRESULT', 'IFCCSGSOLID'}
        with_booleans = [i for i in ids if any((item := probe.get(r[1])) is not None and item.ifc_type.upper() in boolean_types
                                               for r in probe.geometry_items(i))]
        del probe
        stages['boolean-result products'] = timed(with_booleans, ostrel.GeometrySettings())
        stages['boolean-result products count'] = len(with_booleans)
else:
    import ifcopenshell.geom
    from crosscheck_geometry import open_peer, quiet_stdout
    model, _ = open_peer(path)
    settings = ifcopenshell.geom.settings()
    settings.set('use-world-coords', True)
    settings.set('disable-opening-subtractions', not openings)
    open('/proc/self/clear_refs', 'w').write('5')
    base = status('VmRSS')
    t0 = time.perf_counter()
    elements = triangles = 0
    with quiet_stdout():
        iterator = ifcopenshell.geom.iterator(settings, model, 1)
        if iterator.initialize():
            while True:
                shape = iterator.get()
                elements += 1
                triangles += len(shape.geometry.faces) // 3
                if not iterator.next():
                    break
        else:
            # The iterator gives up on some files as a whole (a unit it cannot read): its
            # create_shape, product by product with the same settings, still meshes them.
            stages['create_shape'] = 1
            for product in model.by_type('IfcProduct'):
                if product.Representation is None:
                    continue
                try:
                    shape = ifcopenshell.geom.create_shape(settings, product)
                except Exception:
                    continue
                elements += 1
                triangles += len(shape.geometry.faces) // 3
    seconds = time.perf_counter() - t0
    peak = status('VmHWM') - base
print(json.dumps({'seconds': seconds, 'elements': elements, 'triangles': triangles, 'peak': peak, 'stages': stages}))
"""


def run(reader, path, openings):
    out = subprocess.run([sys.executable, "-c", CHILD, reader, str(path), str(BENCH), "openings" if openings else "plain"],
                         capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError((out.stderr.strip().splitlines() or ["failed"])[-1])
    return json.loads(out.stdout.strip().splitlines()[-1])


def measure(reader, path, runs, openings):
    results = [run(reader, path, openings) for _ in range(runs)]
    stages = {key: statistics.median(r["stages"][key] for r in results) for key in results[0]["stages"]}
    return {"seconds": statistics.median(r["seconds"] for r in results), "elements": results[0]["elements"],
            "triangles": results[0]["triangles"], "peak": max(r["peak"] for r in results), "stages": stages}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="+")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--peer-runs", type=int, help="runs of IfcOpenShell (default: --runs)")
    parser.add_argument("--openings", action="store_true", help="cut openings on both sides")
    args = parser.parse_args()
    peers = subprocess.run([sys.executable, "-c", "import ifcopenshell.geom"], capture_output=True).returncode == 0
    if not peers:
        print("ifcopenshell is not installed: no peer figures")
    print("IfcOpenShell: iterator, 1 thread, world coordinates, opening subtraction "
          + ("on; ostrel: GeometrySettings(openings=True)" if args.openings else "disabled"))
    print(f"{'file':40} {'reader':13} {'ms':>10} {'elements':>9} {'elem/s':>9} {'tri/s':>11} {'peak MB':>8} {'ratio':>7}")
    for path in args.files:
        name = Path(path).name[:40]
        ours = measure("ostrel", path, args.runs, args.openings)
        theirs = None
        if peers:
            try:
                theirs = measure("ifcopenshell", path, args.peer_runs or args.runs, args.openings)
            except RuntimeError as exc:
                print(f"{name:40} {'ifcopenshell':13} failed: {str(exc)[:60]}")
        for reader, r in (("ostrel", ours), ("ifcopenshell", theirs)):
            if not r:
                continue
            s = max(r["seconds"], 1e-9)
            ratio = f"{theirs['seconds'] / s:.1f}x" if reader == "ostrel" and theirs else ""
            print(f"{name:40} {reader:13} {1000 * r['seconds']:10.3f} {r['elements']:9} {r['elements'] / s:9.0f} "
                  f"{r['triangles'] / s:11.0f} {r['peak'] / 1e6:8.1f} {ratio:>7}")
        if theirs and theirs["stages"].get("create_shape"):
            print(f"{'':40} IfcOpenShell's iterator read nothing: its create_shape, product by product")
        stages = ours["stages"]
        if stages:
            seconds = max(ours["seconds"], 1e-9)
            cutting = ours["seconds"] - stages["no openings"]
            print(f"{'':40} ostrel without openings {stages['no openings']:.3f} s: cutting openings {cutting:.3f} s "
                  f"({100 * cutting / seconds:.0f} %); the {stages['boolean-result products count']:.0f} products with "
                  f"boolean results alone {stages['boolean-result products']:.3f} s "
                  f"({100 * stages['boolean-result products'] / seconds:.0f} %)")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
