#!/usr/bin/env python3
"""Mesh every element of IFCX documents with ostrel, beside IfcOpenShell's iterator on the STEP
twin of the same model (IfcOpenShell does not read IFCX).

    python3 bench/ifcx_geometry_bench.py FILE.ifcx [--twin FILE.ifc] [--runs N]

ostrel: `batch_geometry(model.all_ids())` on a freshly read model (reading not included); every
node is asked, the elements answer. IfcOpenShell: `ifcopenshell.geom.iterator`, one thread, world
coordinates, no opening subtraction. Each tool runs in its own process, so that peak memory
(ru_maxrss) is its own. Times are medians of --runs.
"""
import argparse
import json
import statistics
import subprocess
import sys

OSTREL = """
import json, resource, sys, time, ostrel
model = ostrel.from_file(sys.argv[1])
t0 = time.perf_counter()
meshes = model.batch_geometry(model.all_ids())
seconds = time.perf_counter() - t0
print(json.dumps([seconds, len(meshes), sum(m.triangle_count for _, m in meshes),
                  resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024]))
"""

IFCOPENSHELL = """
import json, resource, sys, time, ifcopenshell, ifcopenshell.geom
settings = ifcopenshell.geom.settings()
settings.set("use-world-coords", True)
settings.set("disable-opening-subtractions", True)
model = ifcopenshell.open(sys.argv[1])
t0 = time.perf_counter()
iterator = ifcopenshell.geom.iterator(settings, model, 1)
elements = triangles = 0
if iterator.initialize():
    while True:
        elements += 1
        triangles += len(iterator.get().geometry.faces) // 3
        if not iterator.next():
            break
seconds = time.perf_counter() - t0
print(json.dumps([seconds, elements, triangles, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024]))
"""


def measure(script, path, runs):
    results = []
    for _ in range(runs):
        done = subprocess.run([sys.executable, "-c", script, path], capture_output=True, text=True)
        if done.returncode != 0:
            return None
        results.append(json.loads(done.stdout.strip().splitlines()[-1]))
    seconds = statistics.median(r[0] for r in results)
    return seconds, results[0][1], results[0][2], max(r[3] for r in results)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file")
    parser.add_argument("--twin", help="the same model as STEP, meshed by IfcOpenShell")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    ours = measure(OSTREL, args.file, args.runs)
    if ours is None:
        sys.exit(f"ostrel could not mesh {args.file}")
    print(f"ostrel IFCX   {args.file}: {ours[0]:.4f} s, {ours[1]} elements, {ours[2]} triangles, peak {ours[3]:.0f} MB")
    if args.twin:
        peer = measure(IFCOPENSHELL, args.twin, args.runs)
        if peer is None:
            print("IfcOpenShell: not installed or failed")
            return
        print(f"IfcOpenShell  {args.twin}: {peer[0]:.4f} s, {peer[1]} elements, {peer[2]} triangles, peak {peer[3]:.0f} MB")
        print(f"ratio {peer[0] / ours[0]:.0f}x")


if __name__ == "__main__":
    main()
