#!/usr/bin/env python3
"""Mesh every product of a model with ostrel (and IfcOpenShell's iterator, when installed).

    python3 bench/geometry_bench.py FILE [FILE ...] [--runs N]

ostrel: `batch_geometry` over every entity that has a Representation, on a freshly parsed model
(parse time not included). IfcOpenShell: `ifcopenshell.geom.iterator` with one thread, world
coordinates and opening subtraction disabled, so that both do comparable work (neither cuts
openings); a file whose schema identifier it refuses is read through a copy naming the nearest
schema it reads (as bench/crosscheck_geometry.py does). Every run is a fresh child process;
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
reader, path = sys.argv[1], sys.argv[2]
if reader == 'ostrel':
    import ostrel
    model = ostrel.from_file(path)
    ids = [i for i in model.all_ids() if (e := model.get(i)) is not None and len(e) >= 7 and e.get_ref(6) is not None]
    open('/proc/self/clear_refs', 'w').write('5')
    base = status('VmRSS')
    t0 = time.perf_counter()
    meshes = model.batch_geometry(ids)
    seconds = time.perf_counter() - t0
    elements, triangles = len(meshes), sum(m.triangle_count for _, m in meshes)
else:
    import ifcopenshell.geom
    from crosscheck_geometry import open_peer, quiet_stdout
    model, _ = open_peer(path)
    settings = ifcopenshell.geom.settings()
    settings.set('use-world-coords', True)
    settings.set('disable-opening-subtractions', True)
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
    seconds = time.perf_counter() - t0
print(json.dumps({'seconds': seconds, 'elements': elements, 'triangles': triangles, 'peak': status('VmHWM') - base}))
"""


def run(reader, path):
    out = subprocess.run([sys.executable, "-c", CHILD, reader, str(path), str(BENCH)], capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError((out.stderr.strip().splitlines() or ["failed"])[-1])
    return json.loads(out.stdout.strip().splitlines()[-1])


def measure(reader, path, runs):
    results = [run(reader, path) for _ in range(runs)]
    return {"seconds": statistics.median(r["seconds"] for r in results), "elements": results[0]["elements"],
            "triangles": results[0]["triangles"], "peak": max(r["peak"] for r in results)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="+")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--peer-runs", type=int, help="runs of IfcOpenShell (default: --runs)")
    args = parser.parse_args()
    peers = subprocess.run([sys.executable, "-c", "import ifcopenshell.geom"], capture_output=True).returncode == 0
    if not peers:
        print("ifcopenshell is not installed: no peer figures")
    print("IfcOpenShell: iterator, 1 thread, world coordinates, opening subtraction disabled")
    print(f"{'file':40} {'reader':13} {'s':>8} {'elements':>9} {'elem/s':>9} {'tri/s':>11} {'peak MB':>8} {'ratio':>7}")
    for path in args.files:
        name = Path(path).name[:40]
        ours = measure("ostrel", path, args.runs)
        theirs = None
        if peers:
            try:
                theirs = measure("ifcopenshell", path, args.peer_runs or args.runs)
            except RuntimeError as exc:
                print(f"{name:40} {'ifcopenshell':13} failed: {str(exc)[:60]}")
        for reader, r in (("ostrel", ours), ("ifcopenshell", theirs)):
            if not r:
                continue
            s = max(r["seconds"], 1e-9)
            ratio = f"{theirs['seconds'] / s:.1f}x" if reader == "ostrel" and theirs else ""
            print(f"{name:40} {reader:13} {r['seconds']:8.3f} {r['elements']:9} {r['elements'] / s:9.0f} "
                  f"{r['triangles'] / s:11.0f} {r['peak'] / 1e6:8.1f} {ratio:>7}")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
