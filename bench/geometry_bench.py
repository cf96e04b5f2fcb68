#!/usr/bin/env python3
"""Mesh every product of a model with ostrel (and IfcOpenShell's iterator, when installed).

    python3 bench/geometry_bench.py FILE [FILE ...] [--runs N]

ostrel: `batch_geometry` over every entity that has a Representation, on a freshly parsed model
(parse time not included). IfcOpenShell: `ifcopenshell.geom.iterator` with one thread, world
coordinates and opening subtraction disabled, so that both do comparable work (neither cuts
openings). Reports elements and triangles per second and the speed ratio.
"""
import argparse
import statistics
import sys
import time


def ostrel_run(path):
    import ostrel
    model = ostrel.parse(open(path, "rb").read().decode("utf-8"))
    ids = [i for i in model.all_ids() if (e := model.get(i)) is not None and len(e) >= 7 and e.get_ref(6) is not None]
    t0 = time.perf_counter()
    meshes = model.batch_geometry(ids)
    seconds = time.perf_counter() - t0
    return seconds, len(meshes), sum(m.triangle_count for _, m in meshes)


def ifcopenshell_run(path):
    import ifcopenshell
    import ifcopenshell.geom
    settings = ifcopenshell.geom.settings()
    settings.set("use-world-coords", True)
    settings.set("disable-opening-subtractions", True)
    model = ifcopenshell.open(path)
    t0 = time.perf_counter()
    iterator = ifcopenshell.geom.iterator(settings, model, 1)
    elements = triangles = 0
    if iterator.initialize():
        while True:
            shape = iterator.get()
            elements += 1
            triangles += len(shape.geometry.faces) // 3
            if not iterator.next():
                break
    return time.perf_counter() - t0, elements, triangles


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="+")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    try:
        import ifcopenshell  # noqa: F401
        peers = True
    except ImportError:
        peers = False
        print("ifcopenshell is not installed: no peer figures")
    print("IfcOpenShell: iterator, 1 thread, world coordinates, opening subtraction disabled")
    print(f"{'file':36} {'reader':13} {'s':>8} {'elements':>9} {'elem/s':>9} {'tri/s':>11} {'ratio':>7}")
    for path in args.files:
        name = path.rsplit("/", 1)[-1][:36]
        ours = [ostrel_run(path) for _ in range(args.runs)]
        o = (statistics.median(r[0] for r in ours), ours[0][1], ours[0][2])
        theirs = None
        if peers:
            try:
                runs = [ifcopenshell_run(path) for _ in range(args.runs)]
                theirs = (statistics.median(r[0] for r in runs), runs[0][1], runs[0][2])
            except Exception as exc:  # unsupported schema and the like
                print(f"{name:36} {'ifcopenshell':13} failed: {str(exc)[:60]}")
        ratio = f"{theirs[0] / o[0]:.1f}x" if theirs else ""
        print(f"{name:36} {'ostrel':13} {o[0]:8.3f} {o[1]:9} {o[1] / o[0]:9.0f} {o[2] / o[0]:11.0f} {ratio:>7}")
        if theirs:
            print(f"{name:36} {'ifcopenshell':13} {theirs[0]:8.3f} {theirs[1]:9} {theirs[1] / theirs[0]:9.0f} "
                  f"{theirs[2] / theirs[0]:11.0f}")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
