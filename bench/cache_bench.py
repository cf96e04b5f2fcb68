#!/usr/bin/env python3
"""Memory of queries over every record: peak above the model's own footprint, and what stays.

    python3 bench/cache_bench.py FILE [--queries NAME ...]

Each query runs in a fresh child process: the file is parsed, the peak resident memory (VmHWM)
is reset, the query runs, and the peak above the resident memory of the parsed model is read;
then the result is dropped and the resident memory is read again, before and after asking the
C allocator to hand freed pages back (malloc_trim), which tells memory still held by the model
from memory the allocator merely keeps for reuse. Figures are MB and multiples of the file size.
IfcOpenShell's by_type on the same type is measured the same way when it is installed.
"""
import argparse
import json
import os
import subprocess
import sys

CHILD = r"""
import ctypes, gc, json, sys, time
def status(key):
    for line in open('/proc/self/status'):
        if line.startswith(key):
            return int(line.split()[1]) * 1024
reader, path, query, type_name = sys.argv[1:5]
if reader == 'ostrel':
    import ostrel
    model = ostrel.from_file(path)
    queries = {
        'entities_by_type': lambda: model.entities_by_type(type_name),
        'list(model)': lambda: list(model),
        'walk(model)': lambda: sum(1 for _ in model),
        'get every id': lambda: [model.get(i) for i in model.all_ids()],
        'get every id, dropped': lambda: sum(model.get(i) is not None for i in model.all_ids()),
        'search("")': lambda: model.search(''),
        'diagnostics()': lambda: model.diagnostics(),
    }
else:
    import ifcopenshell
    model = ifcopenshell.open(path)
    queries = {'by_type': lambda: model.by_type(type_name), 'list(model)': lambda: list(model)}
gc.collect()
base = status('VmRSS')
open('/proc/self/clear_refs', 'w').write('5')
t0 = time.perf_counter()
result = queries[query]()
seconds = time.perf_counter() - t0
peak = status('VmHWM')
count = result if isinstance(result, int) else len(result)
del result
gc.collect()
held = status('VmRSS')
ctypes.CDLL('libc.so.6').malloc_trim(0)
trimmed = status('VmRSS')
print(json.dumps({'model': base, 'peak': peak - base, 'held': held - base, 'trimmed': trimmed - base,
                  'seconds': seconds, 'count': count}))
"""

OSTREL_QUERIES = ["entities_by_type", "list(model)", "walk(model)", "get every id", "get every id, dropped",
                  'search("")', "diagnostics()"]
PEER_QUERIES = ["by_type", "list(model)"]


def run(reader, path, query, type_name):
    out = subprocess.run([sys.executable, "-c", CHILD, reader, path, query, type_name], capture_output=True, text=True)
    if out.returncode != 0:
        return {"failed": (out.stderr.strip().splitlines() or ["no output"])[-1][:80]}
    return json.loads(out.stdout.strip().splitlines()[-1])


def most_common_type(path):
    import collections
    import re
    counts = collections.Counter()
    with open(path, "rb") as f:
        for line in f:
            m = re.match(rb"\s*#\d+\s*=\s*(\w+)", line)
            if m:
                counts[m.group(1).decode().upper()] += 1
    return counts.most_common(1)[0][0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file")
    parser.add_argument("--type", help="type for the by-type query (default: the most common in the file)")
    parser.add_argument("--no-peer", action="store_true", help="skip IfcOpenShell")
    args = parser.parse_args()
    mb = os.path.getsize(args.file) / 1e6
    type_name = args.type or most_common_type(args.file)
    print(f"{os.path.basename(args.file)}: {mb:.1f} MB; by-type query on {type_name}")
    header = f"{'reader':13} {'query':24} {'results':>9} {'s':>6} {'model MB':>9} {'peak MB':>8} {'peak/x':>7} " \
             f"{'held MB':>8} {'trimmed MB':>10}"
    print(header)
    print("-" * len(header))
    plan = [("ostrel", q) for q in OSTREL_QUERIES]
    if not args.no_peer and subprocess.run([sys.executable, "-c", "import ifcopenshell"], capture_output=True).returncode == 0:
        plan += [("ifcopenshell", q) for q in PEER_QUERIES]
    for reader, query in plan:
        m = run(reader, args.file, query, type_name)
        if "failed" in m:
            print(f"{reader:13} {query:24} failed: {m['failed']}")
            continue
        print(f"{reader:13} {query:24} {m['count']:9d} {m['seconds']:6.2f} {m['model'] / 1e6:9.0f} {m['peak'] / 1e6:8.0f} "
              f"{m['peak'] / 1e6 / mb:7.2f} {m['held'] / 1e6:8.0f} {m['trimmed'] / 1e6:10.0f}")


if __name__ == "__main__":
    main()
