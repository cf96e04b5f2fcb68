"""Many IFC files to one Parquet dataset, a file per task on Dask.

``build_dataset(sources, out)`` reads every file on its own and writes the tables of
``ostrel.tables`` for all of them under ``out`` (``<out>/<table>/part-NNNNN.parquet``), plus
an ``errors`` table: one row per file that could not be read (``file``, ``stage``, ``error``,
``message``); such a file adds no rows elsewhere and the others go on. Small files share a
task, so that the scheduler's cost per task stays small against the reading; a task whose
worker dies is run again file by file, so that only the file that killed it is reported. Rows come in the order of
the sources, so the dataset is the same whatever the number of workers or the order in which
they finish.

It runs on the ``dask.distributed`` client it is given, so on any Dask cluster, from a laptop
to many machines (each worker needs ostrel installed and the files at the same paths);
without one, on a local cluster of ``workers`` processes (default: one per core), or in this
process when ``workers`` is 1. Results travel back to the caller, which alone writes ``out``.
"""
from __future__ import annotations

import os
from typing import Dict, Iterable, List, Optional, Sequence

from ostrel._progress import progress_bar
from ostrel.tables import (ERRORS_SCHEMA, SCHEMA, arrow_table, clear_tables, error_rows, model_rows,
                           require_pyarrow)

IFC_SUFFIXES = (".ifc", ".ifcx")
# Rows gathered before a part file is written.
_PART_ROWS = 500_000
# Files of a task together hold at most this many bytes, and at most this many files.
_TASK_BYTES = 16_000_000
_TASK_FILES = 64


def find_sources(paths: Iterable) -> List[str]:
    """The files named, and the .ifc/.ifcx files under the folders named (sorted), each once."""
    found: List[str] = []
    for path in map(os.fspath, paths):
        if os.path.isdir(path):
            matches = []
            for folder, _, names in os.walk(path):
                matches.extend(os.path.join(folder, n) for n in names if n.lower().endswith(IFC_SUFFIXES))
            found.extend(sorted(matches))
        else:
            found.append(path)
    return list(dict.fromkeys(found))


def extract_files(paths: Sequence[str]) -> List[Dict[str, object]]:
    """One task: the tables of a few files, each read on its own."""
    return [extract_file(path) for path in paths]


def extract_file(path: str) -> Dict[str, object]:
    """One task: the tables of one file as Arrow tables, or its error row."""
    import ostrel

    try:
        model = ostrel.from_file(path)
    except Exception as error:  # a file that cannot be read is a result, not a failure of the run
        return {"errors": arrow_table(ERRORS_SCHEMA, error_rows(path, "read", error))}
    try:
        rows = model_rows(model, path)
    except Exception as error:
        return {"errors": arrow_table(ERRORS_SCHEMA, error_rows(path, "tables", error))}
    return {table: arrow_table(SCHEMA[table], table_rows) for table, table_rows in rows.items()}


class _OrderedWriter:
    """Takes each file's tables as they arrive and writes them in source order, a part file per
    table whenever enough rows have gathered."""

    def __init__(self, out, tables: Dict[str, list]):
        self.out = out
        self.schemas = tables
        self.pending: Dict[int, Dict[str, object]] = {}
        self.next_index = 0
        self.buffers: Dict[str, list] = {name: [] for name in tables}
        self.parts = {name: 0 for name in tables}
        self.rows = {name: 0 for name in tables}

    def add(self, index: int, result: Dict[str, object]) -> None:
        self.pending[index] = result
        while self.next_index in self.pending:
            for table, data in self.pending.pop(self.next_index).items():
                self.buffers[table].append(data)
                self.rows[table] += data.num_rows
                if sum(t.num_rows for t in self.buffers[table]) >= _PART_ROWS:
                    self._flush(table)
            self.next_index += 1

    def _flush(self, table: str) -> None:
        pa = require_pyarrow()
        buffered = self.buffers[table]
        data = pa.concat_tables(buffered) if buffered else arrow_table(self.schemas[table], [])
        directory = os.path.join(self.out, table)
        os.makedirs(directory, exist_ok=True)
        pa.parquet.write_table(data, os.path.join(directory, f"part-{self.parts[table]:05d}.parquet"))
        self.parts[table] += 1
        self.buffers[table] = []

    def close(self) -> None:
        for table in self.schemas:
            if self.buffers[table] or self.parts[table] == 0:
                self._flush(table)


def build_dataset(sources: Sequence, out, client=None, workers: Optional[int] = None,
                  progress: bool = False) -> Dict[str, object]:
    """Read every source file on its own and write one Parquet dataset under ``out``.

    ``client``: a ``dask.distributed.Client`` to run on; without one, a local cluster of
    ``workers`` processes is started for the run (``workers=1``: no cluster, this process).
    Returns ``{"files", "errors", "rows": {table: count}}``."""
    require_pyarrow()
    paths = [os.fspath(p) for p in sources]
    out = os.fspath(out)
    tables = {**SCHEMA, "errors": ERRORS_SCHEMA}
    clear_tables(out, tables)
    os.makedirs(out, exist_ok=True)
    writer = _OrderedWriter(out, tables)
    with progress_bar(progress, total=len(paths), desc="files", unit="file") as bar:
        if client is None and workers == 1:
            for index, path in enumerate(paths):
                writer.add(index, extract_file(path))
                bar.update()
        elif client is not None:
            _run_on(client, paths, writer, bar)
        else:
            _run_locally(paths, writer, bar, workers or os.cpu_count() or 1)
    writer.close()
    rows = dict(writer.rows)
    errors = rows.pop("errors")
    return {"files": len(paths), "errors": errors, "rows": rows}


def task_groups(paths: Sequence[str], workers: int) -> List[List[int]]:
    """Consecutive files grouped into tasks of about the same size: small files share a task,
    so that the scheduler's cost per task stays small against the reading, and there are still
    several tasks per worker to balance the load."""
    sizes = []
    for path in paths:
        try:
            sizes.append(os.path.getsize(path))
        except OSError:
            sizes.append(0)
    target = min(_TASK_BYTES, sum(sizes) / max(1, 4 * workers))
    groups: List[List[int]] = [[]]
    gathered = 0
    for index, size in enumerate(sizes):
        if groups[-1] and (gathered + size > target or len(groups[-1]) >= _TASK_FILES):
            groups.append([])
            gathered = 0
        groups[-1].append(index)
        gathered += size
    return [group for group in groups if group]


def _run_on(client, paths: List[str], writer: _OrderedWriter, bar) -> None:
    from dask.distributed import as_completed

    workers = max(1, len(client.scheduler_info().get("workers", {})))
    submit = client.submit
    futures = {submit(extract_files, [paths[i] for i in group], pure=False): group
               for group in task_groups(paths, workers)}
    pending = as_completed(futures)
    for future in pending:
        group = futures.pop(future)
        try:
            results = future.result()
        except Exception as error:
            # The task itself died (its worker lost, say). Alone, the file failed; in company,
            # each file is tried again on its own, so that only the culprit is reported.
            if len(group) > 1:
                for index in group:
                    retry = submit(extract_files, [paths[index]], pure=False)
                    futures[retry] = [index]
                    pending.add(retry)
                continue
            results = [{"errors": arrow_table(ERRORS_SCHEMA, error_rows(paths[group[0]], "worker", error))}]
        for index, result in zip(group, results):
            writer.add(index, result)
        future.release()
        bar.update(len(group))


def _run_locally(paths: List[str], writer: _OrderedWriter, bar, workers: int) -> None:
    try:
        from dask.distributed import Client, LocalCluster
    except ImportError as error:
        raise ImportError("the dataset needs dask.distributed: pip install 'ostrel[analytics]'") from error
    import logging

    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
        _run_on(client, paths, writer, bar)
