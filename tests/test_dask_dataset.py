"""Many files to one Parquet dataset on Dask: a local cluster of two worker processes gives the
same dataset as one process, and a bad file lands in the errors table."""
import pytest

from conftest import FIXTURES, step

pq = pytest.importorskip("pyarrow.parquet")
distributed = pytest.importorskip("dask.distributed")

from ostrel.dataset import build_dataset, extract_files, find_sources, task_groups  # noqa: E402
from ostrel.tables import SCHEMA  # noqa: E402

TABLES = (*SCHEMA, "errors")


def sources(tmp_path):
    """The fixtures (or, without them, small models of our own) and two files that fail."""
    found = find_sources([FIXTURES]) if FIXTURES.is_dir() else []
    if not found:
        for i in range(4):
            path = tmp_path / f"m{i}.ifc"
            path.write_text(step(f"#1=IFCPROJECT('p',$,'P{i}',$,$,$,$,$,$);",
                                 f"#2=IFCBUILDINGSTOREY('s',$,'S{i}',$,$,$,$,$,$,{i}.);",
                                 "#3=IFCRELAGGREGATES('a',$,$,$,#1,(#2));"))
            found.append(str(path))
    binary = tmp_path / "binary.ifc"
    binary.write_bytes(b"PK\x03\x04\xff\xfe\x00")
    return found[:2] + [str(binary), str(tmp_path / "missing.ifc")] + found[2:]


def dataset(folder):
    return {table: pq.read_table(folder / table).to_pylist() for table in TABLES}


def test_find_sources(tmp_path):
    (tmp_path / "a" / "b").mkdir(parents=True)
    for name in ("a/b/z.IFC", "a/y.ifcx", "a/x.ifc", "a/notes.txt"):
        (tmp_path / name).write_text("")
    found = find_sources([tmp_path / "a", tmp_path / "a" / "x.ifc", tmp_path / "other.ifc"])
    assert found == [str(tmp_path / "a" / n) for n in ("b/z.IFC", "x.ifc", "y.ifcx")] + [str(tmp_path / "other.ifc")]


def test_local_cluster_of_two_processes_gives_the_serial_dataset(tmp_path):
    paths = sources(tmp_path)
    serial = build_dataset(paths, tmp_path / "serial", workers=1)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        parallel = build_dataset(paths, tmp_path / "parallel", client=client)
    assert serial == parallel
    assert serial["files"] == len(paths) and serial["errors"] == 2
    expected = dataset(tmp_path / "serial")
    assert dataset(tmp_path / "parallel") == expected
    assert [r["file"] for r in expected["files"]] == [p for p in paths if "binary" not in p and "missing" not in p]
    assert [(e["file"], e["stage"]) for e in expected["errors"]] == [(paths[2], "read"), (paths[3], "read")]
    assert "No such file" in expected["errors"][1]["message"]
    for table, rows in expected.items():
        assert len(rows) == serial["rows"].get(table, serial["errors"])


def test_a_run_replaces_the_parts_of_an_earlier_one(tmp_path):
    paths = sources(tmp_path)
    build_dataset(paths, tmp_path / "out", workers=1)
    summary = build_dataset(paths[:1], tmp_path / "out", workers=1)
    assert summary["files"] == 1 and summary["errors"] == 0
    assert [r["file"] for r in dataset(tmp_path / "out")["files"]] == paths[:1]
    assert dataset(tmp_path / "out")["errors"] == []


@pytest.mark.parametrize("sizes, workers, expected", [
    ([10] * 8, 1, [[0, 1], [2, 3], [4, 5], [6, 7]]),  # at least four tasks per worker
    ([10] * 8, 4, [[i] for i in range(8)]),
    ([1, 1, 100, 1, 1], 1, [[0, 1], [2], [3, 4]]),  # a big file stands alone
    ([], 2, []),
])
def test_task_groups_keep_order_and_balance(tmp_path, sizes, workers, expected):
    paths = []
    for i, size in enumerate(sizes):
        path = tmp_path / f"{i}.ifc"
        path.write_bytes(b"x" * size)
        paths.append(str(path))
    assert task_groups(paths, workers) == expected
    assert task_groups([str(tmp_path / "missing.ifc")] * 3, 1) == [[0, 1, 2]]  # nothing to read: one task


class LostWorker(Exception):
    pass


class FakeFuture:
    def __init__(self, paths):
        self.paths = paths

    def result(self):
        if any("poison" in p for p in self.paths):
            raise LostWorker("worker lost while reading")
        return extract_files(self.paths)

    def release(self):
        pass


class FakeAsCompleted:
    def __init__(self, futures):
        self.queue = list(futures)

    def __iter__(self):
        while self.queue:
            yield self.queue.pop(0)

    def add(self, future):
        self.queue.append(future)


class FakeClient:
    """Runs tasks in this process; a task holding a 'poison' file dies like a lost worker."""

    def scheduler_info(self):
        return {"workers": {"a": {}}}

    def submit(self, function, paths, pure):
        assert function is extract_files and pure is False
        return FakeFuture(paths)


def test_a_lost_task_is_retried_file_by_file_so_only_the_culprit_fails(tmp_path, monkeypatch):
    monkeypatch.setattr(distributed, "as_completed", FakeAsCompleted)
    paths = []
    for i in range(6):
        path = tmp_path / ("poison.ifc" if i == 3 else f"m{i}.ifc")
        path.write_text(step(f"#1=IFCPROJECT('p',$,'P{i}',$,$,$,$,$,$);"))
        paths.append(str(path))
    summary = build_dataset(paths, tmp_path / "out", client=FakeClient())
    assert summary["files"] == 6 and summary["errors"] == 1
    written = dataset(tmp_path / "out")
    assert [r["file"] for r in written["files"]] == paths[:3] + paths[4:]
    assert [(e["file"], e["stage"], e["error"]) for e in written["errors"]] == [(paths[3], "worker", "LostWorker")]


def test_command_line_runs_on_a_given_scheduler(tmp_path):
    from test_cli import run_json

    paths = sources(tmp_path)[:3]
    with distributed.LocalCluster(n_workers=1, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        code, summary, err = run_json("dataset", *paths, tmp_path / "out", "--scheduler", cluster.scheduler_address)
    assert code == 0, err
    assert summary["files"] == 3 and summary["errors"] == 1
    assert [r["file"] for r in dataset(tmp_path / "out")["files"]] == [p for p in paths if "binary" not in p]
