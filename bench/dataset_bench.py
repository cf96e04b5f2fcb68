#!/usr/bin/env python3
"""Many files to Parquet tables: ostrel's dataset (serial and on local Dask workers) against the
same extraction written with IfcOpenShell, in the same run; and two threads on two files against
one thread.

    python3 bench/dataset_bench.py [--files 200] [--folder /tmp/ostrel-many] [--workers 2]
                                   [--thread-runs 9] [--threads-only]

The folder is filled (outside the repository) with copies of the STEP fixtures, round robin, up
to --files files (by default only those IfcOpenShell can open, so that both do the same work). Each measurement runs in a child process of its own; its peak memory is the
largest resident set of that process and of the worker processes it started (ru_maxrss).

- ostrel: ``ostrel.dataset.build_dataset`` with ``workers=1`` (in process) and on a LocalCluster
  of --workers processes started before the clock (start-up reported apart).
- IfcOpenShell: per file ``ifcopenshell.open``, the elements of the spatial tree with GlobalId,
  type, name, container and type object (``ifcopenshell.util.element``), their property sets and
  quantity sets (``get_psets``), the spatial tree, written as Parquet tables with pyarrow; serially
  and in a process pool of --workers. Files whose schema it does not read count as failed.
- threads: ``from_file`` plus ``batch_geometry`` of every element, for two files one after the
  other in one thread, then one thread per file (two files of --big-mb MB generated from the
  fixtures with ../shared/tools/make_big_ifc.py); the speed-up is their ratio within one run (it
  shows whether the calls release the interpreter lock), its median over --thread-runs runs is
  reported with the machine's load average.
"""
import argparse
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FIXTURES = ROOT.parent / "shared" / "fixtures" / "step"
MAKE_BIG = ROOT.parent / "shared" / "tools" / "make_big_ifc.py"

CHILD = r"""
import json, os, resource, sys, time
config = json.loads(sys.argv[1])
sys.path.insert(0, config["bench"])
from dataset_bench import run_config
seconds, extra = run_config(config)
peak = max(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
print(json.dumps({"seconds": seconds, "peak_kb": peak, **extra}))
"""


def readable_by_ifcopenshell(paths):
    """The files whose schema IfcOpenShell reads, so that both readers do the same work."""
    import ifcopenshell

    readable = []
    for path in paths:
        try:
            ifcopenshell.open(str(path))
        except Exception:
            continue
        readable.append(path)
    return readable


def make_folder(folder: Path, count: int, all_fixtures: bool):
    sources = sorted(FIXTURES.glob("*.ifc"))
    if not all_fixtures:
        sources = readable_by_ifcopenshell(sources)
    if not sources:
        sys.exit(f"no fixtures at {FIXTURES}")
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    paths = []
    for i in range(count):
        source = sources[i % len(sources)]
        target = folder / f"{i:04d}_{source.name}"
        shutil.copyfile(source, target)
        paths.append(str(target))
    return paths


# ostrel -----------------------------------------------------------------------------------------

def ostrel_dataset(paths, out, workers):
    from ostrel.dataset import build_dataset

    if workers == 1:
        started = time.perf_counter()
        summary = build_dataset(paths, out, workers=1)
        return time.perf_counter() - started, {"errors": summary["errors"], "startup": 0.0}
    import logging

    from dask.distributed import Client, LocalCluster

    started = time.perf_counter()
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
        client.wait_for_workers(workers)
        ready = time.perf_counter()
        summary = build_dataset(paths, out, client=client)
        done = time.perf_counter()
    return done - ready, {"errors": summary["errors"], "startup": ready - started}


# IfcOpenShell -------------------------------------------------------------------------------------

def ifcopenshell_tables(path):
    """The same tables as ostrel's, for one file; None when IfcOpenShell cannot open it."""
    import ifcopenshell
    import ifcopenshell.util.element as element_util

    try:
        model = ifcopenshell.open(path)
    except Exception:
        return None
    elements, properties, quantities, spatial = [], [], [], []
    projects = model.by_type("IfcProject")
    stack = [(p, None, 0, None) for p in projects]
    seen = set()
    while stack:
        node, parent, depth, storey = stack.pop()
        if node.id() in seen:
            continue
        seen.add(node.id())
        spatial.append((path, parent, node.id(), node.is_a(), node.Name, depth))
        if node.is_a("IfcBuildingStorey"):
            storey = (node.id(), node.Name)
        children = [o for rel in getattr(node, "IsDecomposedBy", ()) for o in rel.RelatedObjects]
        children += [o for rel in getattr(node, "ContainsElements", ()) for o in rel.RelatedElements]
        if not node.is_a("IfcSpatialStructureElement") and not node.is_a("IfcProject") and \
                not node.is_a("IfcSpatialElement"):
            type_object = element_util.get_type(node)
            elements.append((path, node.id(), node.GlobalId, node.is_a(), node.Name, storey and storey[0],
                             storey and storey[1], parent, type_object.id() if type_object else None,
                             type_object.Name if type_object else None))
            for set_name, values in element_util.get_psets(node, psets_only=True).items():
                properties.extend((path, node.id(), set_name, k, str(v)) for k, v in values.items() if k != "id")
            for set_name, values in element_util.get_psets(node, qtos_only=True).items():
                quantities.extend((path, node.id(), set_name, k, v) for k, v in values.items()
                                  if k != "id" and isinstance(v, (int, float)))
        stack.extend((child, node.id(), depth + 1, storey) for child in reversed(children))
    return {"elements": elements, "properties": properties, "quantities": quantities, "spatial": spatial}


def _write_rows(out, index, tables):
    import pyarrow
    import pyarrow.parquet

    for name, rows in tables.items():
        folder = Path(out) / name
        folder.mkdir(parents=True, exist_ok=True)
        columns = list(zip(*rows)) if rows else []
        table = pyarrow.table({f"c{i}": list(c) for i, c in enumerate(columns)}) if rows else pyarrow.table({})
        pyarrow.parquet.write_table(table, folder / f"part-{index:05d}.parquet")


def ifcopenshell_dataset(paths, out, workers):
    started = time.perf_counter()
    if workers == 1:
        results = map(ifcopenshell_tables, paths)
        failed = 0
        for index, tables in enumerate(results):
            if tables is None:
                failed += 1
            else:
                _write_rows(out, index, tables)
    else:
        from concurrent.futures import ProcessPoolExecutor

        failed = 0
        with ProcessPoolExecutor(workers) as pool:
            for index, tables in enumerate(pool.map(ifcopenshell_tables, paths, chunksize=1)):
                if tables is None:
                    failed += 1
                else:
                    _write_rows(out, index, tables)
    return time.perf_counter() - started, {"errors": failed, "startup": 0.0}


# threads ----------------------------------------------------------------------------------------

def thread_work(paths):
    import threading

    import ostrel

    def work(path):
        model = ostrel.from_file(path)
        model.batch_geometry(model.all_elements())

    started = time.perf_counter()
    for path in paths:
        work(path)
    serial = time.perf_counter() - started
    threads = [threading.Thread(target=work, args=(path,)) for path in paths]
    started = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    parallel = time.perf_counter() - started
    return serial, {"threads_seconds": parallel}


def run_config(config):
    if config["kind"] == "threads":
        return thread_work(config["paths"])
    run = ostrel_dataset if config["kind"] == "ostrel" else ifcopenshell_dataset
    return run(config["paths"], config["out"], config["workers"])


def measure(config, runs):
    """The fastest of several runs (the machine may be shared), with the largest peak memory."""
    config = {**config, "bench": str(Path(__file__).resolve().parent)}
    results = []
    for _ in range(runs):
        done = subprocess.run([sys.executable, "-c", CHILD, json.dumps(config)], capture_output=True, text=True)
        if done.returncode != 0:
            return {"failed": (done.stderr.strip().splitlines() or ["no output"])[-1][:100]}
        results.append(json.loads(done.stdout.strip().splitlines()[-1]))
    best = min(results, key=lambda r: r["seconds"])
    return {**best, "peak_kb": max(r["peak_kb"] for r in results)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--files", type=int, default=200)
    parser.add_argument("--folder", type=Path, default=Path("/tmp/ostrel-many"))
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--runs", type=int, default=3, help="runs of each measurement; the fastest counts")
    parser.add_argument("--all-fixtures", action="store_true",
                        help="also the fixtures IfcOpenShell cannot open (they count as its failures)")
    parser.add_argument("--thread-runs", type=int, default=9, help="paired runs of the thread measurement")
    parser.add_argument("--threads-only", action="store_true", help="only the thread measurement")
    parser.add_argument("--big-mb", type=int, default=20,
                        help="size of each of the two files generated for the thread measurement")
    args = parser.parse_args()
    if not args.threads_only:
        measure_dataset(args)
    args.folder.mkdir(parents=True, exist_ok=True)
    big = []
    for name in ("archicad11_institute.ifc", "allplan_smiley_west_ifc2x.ifc"):
        target = args.folder / f"big_{name}"
        subprocess.run([sys.executable, str(MAKE_BIG), str(FIXTURES / name), str(target), "--size-mb",
                        str(args.big_mb)], check=True, capture_output=True)
        big.append(str(target))
    measure_threads(big, args.thread_runs)


def measure_dataset(args):
    paths = make_folder(args.folder / "files", args.files, args.all_fixtures)
    megabytes = sum(os.path.getsize(p) for p in paths) / 1e6
    print(f"{len(paths)} files, {megabytes:.1f} MB, {os.cpu_count()} cores")
    print(f"{'reader':<14}{'workers':>8}{'seconds':>9}{'files/s':>9}{'MB/s':>8}{'failed':>8}{'peak MB':>9}"
          f"{'start s':>9}")
    rows = {}
    for kind in ("ostrel", "ifcopenshell"):
        for workers in (1, args.workers):
            result = measure({"kind": kind, "paths": paths, "workers": workers,
                              "out": str(args.folder / f"out-{kind}-{workers}")}, args.runs)
            rows[kind, workers] = result
            if "failed" in result:
                print(f"{kind:<14}{workers:>8}  failed: {result['failed']}")
                continue
            seconds = result["seconds"]
            print(f"{kind:<14}{workers:>8}{seconds:>9.2f}{len(paths) / seconds:>9.1f}{megabytes / seconds:>8.1f}"
                  f"{result['errors']:>8}{result['peak_kb'] / 1024:>9.0f}{result['startup']:>9.2f}")
    for workers in (1, args.workers):
        a, b = rows.get(("ostrel", workers), {}), rows.get(("ifcopenshell", workers), {})
        if "seconds" in a and "seconds" in b:
            print(f"ostrel is {b['seconds'] / a['seconds']:.1f}x faster than IfcOpenShell with {workers} worker(s)")


def measure_threads(paths, runs):
    """One thread against two, paired within each run (the load of a shared machine changes from
    run to run, little within one): the median speed-up of the runs, their range, and the load
    average seen meanwhile."""
    config = {"kind": "threads", "paths": paths, "bench": str(Path(__file__).resolve().parent)}
    speedups, loads = [], []
    for _ in range(runs):
        loads.append(os.getloadavg()[0])
        done = subprocess.run([sys.executable, "-c", CHILD, json.dumps(config)], capture_output=True, text=True)
        if done.returncode != 0:
            print(f"threads: failed: {(done.stderr.strip().splitlines() or ['no output'])[-1][:100]}")
            return
        result = json.loads(done.stdout.strip().splitlines()[-1])
        speedups.append(result["seconds"] / result["threads_seconds"])
    loads.append(os.getloadavg()[0])
    speedups.sort()
    print(f"2 files ({', '.join(os.path.basename(p) for p in paths)}), {runs} runs: two threads against one, "
          f"median speed-up {statistics.median(speedups):.2f}x (range {speedups[0]:.2f}x to {speedups[-1]:.2f}x), "
          f"1-minute load average {min(loads):.1f} to {max(loads):.1f} on {os.cpu_count()} cores")


if __name__ == "__main__":
    main()
