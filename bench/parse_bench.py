#!/usr/bin/env python3
"""Time opening IFC files with ostrel (and IfcOpenShell, when installed) in the same run.

    python3 bench/parse_bench.py FILE [FILE ...] [--runs N]

Each measurement runs in a fresh child process so that peak memory (VmHWM, reset after the
imports and, for ostrel, after the file has been read into a str) belongs to that reader alone.
Reported: median seconds, MB/s, the ratio IfcOpenShell / ostrel, and peak resident memory of the
whole process as a multiple of the file size. `grep -c '^#'` over the file is shown as a floor.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

CHILD = r"""
import gc, json, sys, time
def status(key):
    for line in open('/proc/self/status'):
        if line.startswith(key):
            return int(line.split()[1]) * 1024
reader, path = sys.argv[1], sys.argv[2]
if reader == 'ostrel':
    import ostrel
    text = open(path, 'rb').read().decode('utf-8')
    gc.collect()
    open('/proc/self/clear_refs', 'w').write('5')
    parse = ostrel.parse_auto if path.endswith('.ifcx') else ostrel.parse
    t0 = time.perf_counter(); model = parse(text); t1 = time.perf_counter()
    count = len(model)
elif reader == 'ostrel_file':
    import ostrel
    gc.collect()
    open('/proc/self/clear_refs', 'w').write('5')
    t0 = time.perf_counter(); model = ostrel.from_file(path); t1 = time.perf_counter()
    count = len(model)
else:
    import ifcopenshell
    gc.collect()
    open('/proc/self/clear_refs', 'w').write('5')
    t0 = time.perf_counter(); model = ifcopenshell.open(path); t1 = time.perf_counter()
    count = len(list(model))
print(json.dumps({'seconds': t1 - t0, 'peak': status('VmHWM'), 'entities': count}))
"""


def measure(reader, path, runs):
    results = []
    for _ in range(runs):
        out = subprocess.run([sys.executable, "-c", CHILD, reader, path], capture_output=True, text=True)
        if out.returncode != 0:
            last = (out.stderr.strip().splitlines() or ["no output"])[-1]
            return {"failed": last[:70]}
        results.append(json.loads(out.stdout.strip().splitlines()[-1]))
    return {
        "seconds": statistics.median(r["seconds"] for r in results),
        "peak": max(r["peak"] for r in results),
        "entities": results[0]["entities"],
    }


def grep_floor(path):
    t0 = time.perf_counter()
    subprocess.run(["grep", "-c", "^#", path], check=False, capture_output=True)
    return time.perf_counter() - t0


def have(module):
    return subprocess.run([sys.executable, "-c", f"import {module}"], capture_output=True).returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="+")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--json", help="also write the results to this file")
    args = parser.parse_args()
    readers = ["ostrel"]
    import ostrel  # noqa: F401  (fail early when the module is not installed)
    if hasattr(ostrel, "from_file"):
        readers.append("ostrel_file")
    if have("ifcopenshell"):
        readers.append("ifcopenshell")
    else:
        print("ifcopenshell is not installed: no peer figures (pip install ifcopenshell)")
    rows = []
    header = f"{'file':36} {'MB':>7} {'reader':13} {'s':>8} {'MB/s':>8} {'peak MB':>8} {'peak/x':>7} {'vs ios':>7}"
    print(header)
    print("-" * len(header))
    for path in args.files:
        mb = os.path.getsize(path) / 1e6
        wanted = [r for r in readers if not (r == "ifcopenshell" and path.endswith(".ifcx"))]
        measured = {reader: measure(reader, path, args.runs) for reader in wanted}
        peer = measured.get("ifcopenshell")
        if peer and "failed" in peer:
            peer = None
        for reader, m in measured.items():
            if "failed" in m:
                print(f"{os.path.basename(path)[:36]:36} {mb:7.1f} {reader:13} failed: {m['failed']}")
                continue
            ratio = f"{peer['seconds'] / m['seconds']:.1f}x" if peer and reader != "ifcopenshell" else ""
            print(f"{os.path.basename(path)[:36]:36} {mb:7.1f} {reader:13} {m['seconds']:8.3f} {mb / m['seconds']:8.0f} "
                  f"{m['peak'] / 1e6:8.0f} {m['peak'] / 1e6 / mb:7.2f} {ratio:>7}")
            rows.append({"file": path, "mb": mb, "reader": reader, **m})
        floor = grep_floor(path)
        print(f"{'':36} {'':7} {'grep -c ^#':13} {floor:8.3f} {mb / floor:8.0f}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(rows, f, indent=2)


if __name__ == "__main__":
    main()
