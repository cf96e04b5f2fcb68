"""The `ostrel` command, run as users run it: through the console script (or `python -m ostrel`
where the package is not installed), on every fixture."""
import json
import os
import shutil
import struct
import subprocess
import sys
from pathlib import Path

import pytest

import ostrel
from conftest import IFCX_DIR, ROOT, STEP_DIR, step

FIXTURES = (sorted(STEP_DIR.glob("*.ifc")) if STEP_DIR.is_dir() else []) + \
           (sorted(IFCX_DIR.glob("*.ifcx")) if IFCX_DIR.is_dir() else [])
on_fixtures = pytest.mark.parametrize("path", FIXTURES, ids=lambda p: p.name)
needs_fixtures = pytest.mark.skipif(not FIXTURES, reason=f"real fixtures not found at {STEP_DIR.parent}")


def command():
    """The installed console script when it runs the package under test, else the module."""
    script = Path(sys.executable).with_name("ostrel")
    package = Path(ostrel.__file__).resolve().parent
    if script.exists() and not str(package).startswith(str(ROOT / "python")):
        return [str(script)]
    return [sys.executable, "-m", "ostrel"]


def run(*args, cwd=None):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(Path(ostrel.__file__).resolve().parent.parent),
                                         env.get("PYTHONPATH", "")])
    done = subprocess.run(command() + [str(a) for a in args], capture_output=True, text=True, timeout=300,
                          env=env, cwd=cwd)
    return done.returncode, done.stdout, done.stderr


def run_json(*args):
    code, out, err = run(*args, "--json")
    return code, json.loads(out), err


def test_console_script_is_declared():
    assert 'ostrel = "ostrel.cli:main"' in (ROOT / "pyproject.toml").read_text()


def test_help_lists_every_command():
    code, out, err = run("--help")
    assert code == 0 and err == ""
    for name in ("info", "tree", "psets", "check", "export", "preview", "dataset"):
        assert f"    {name} " in out
    code, out, _ = run("export", "--help")
    assert code == 0 and ".glb" in out and ".obj" in out


@pytest.mark.parametrize("args, message", [
    ((), "required: COMMAND"),
    (("nonsense",), "invalid choice"),
    (("info",), "required: file"),
    (("preview", "x.ifc", "x.png", "--width", "0"), "between 1 and 16384"),
    (("preview", "x.ifc", "x.png", "--view", "below"), "invalid choice"),
])
def test_wrong_command_line_exits_2_with_usage(args, message):
    code, out, err = run(*args)
    assert code == 2 and out == ""
    assert "usage: ostrel" in err and message in err


def test_version():
    code, out, _ = run("--version")
    assert code == 0 and out.startswith("ostrel ")


@pytest.mark.parametrize("args, message", [
    (("info", "missing.ifc"), "missing.ifc: No such file or directory"),
    (("info", "."), "is a directory"),
    (("psets", "{model}", "999999"), "no entity #999999"),
    (("psets", "{model}", "nosuchguid"), "no entity with id or GlobalId 'nosuchguid'"),
    (("export", "{model}", "out.docx"), "unknown export format '.docx'"),
    (("export", "{model}", "no/such/dir/out.glb"), "no/such/dir/out.glb:"),
    (("preview", "{model}", "out.jpg"), "name it .png"),
    (("dataset", "empty", "out"), "no .ifc or .ifcx files found"),
])
def test_failures_exit_1_with_one_line_on_stderr(tmp_path, args, message):
    (tmp_path / "model.ifc").write_text(step("#1=IFCWALL('w',$,'W',$,$,$,$,$,$);"))
    (tmp_path / "empty").mkdir()
    code, out, err = run(*(a.format(model="model.ifc") for a in args), cwd=tmp_path)
    assert code == 1 and out == ""
    assert err.startswith("ostrel: error: ") and message in err and err.count("\n") == 1


@needs_fixtures
@on_fixtures
def test_info(path):
    model = ostrel.from_file(str(path))
    code, info, err = run_json("info", path)
    assert code == 0 and err == ""
    assert info["schema"] == model.schema_version
    assert (info["entities"], info["elements"]) == (model.entity_count, len(model.all_elements()))
    assert sum(info["element_types"].values()) == info["elements"]
    assert [s["id"] for s in info["storeys"]] == [s.id for s in model.storeys()]
    code, text, _ = run("info", path)
    assert code == 0 and f"\nschema:       {model.schema_version}\n" in text


@needs_fixtures
@on_fixtures
def test_tree(path):
    model = ostrel.from_file(str(path))
    code, tree, _ = run_json("tree", path)
    assert code == 0
    if model.spatial_tree() is None:
        assert tree is None and run("tree", path)[1] == "(no spatial tree)\n"
        return
    nodes, stack = [], [tree]
    while stack:
        node = stack.pop()
        nodes.append(node["id"])
        stack.extend(node["children"])
    root = model.spatial_tree()
    assert tree["id"] == root.id
    assert tree["name"] == (getattr(model[root.id], "Name", None) or root.name)  # decoded where the schema has it
    expected, stack = [], [root]
    while stack:
        node = stack.pop()
        expected.append(node.id)
        stack.extend(node.children)
    assert sorted(nodes) == sorted(expected)
    code, text, _ = run("tree", path, "--elements")
    assert code == 0 and len(text.splitlines()) == len(nodes)


@needs_fixtures
@on_fixtures
def test_psets(path):
    model = ostrel.from_file(str(path))
    elements = model.all_elements()
    with_sets = [i for i in elements if model.get_psets(i)]
    element = (with_sets or elements or model.all_ids())[0]
    code, result, _ = run_json("psets", path, f"#{element}")
    assert code == 0 and result["id"] == element
    expected = json.loads(json.dumps([model.get_psets(element, psets_only=True),
                                      model.get_psets(element, qtos_only=True)], default=str))
    assert [result["property_sets"], result["quantity_sets"]] == expected
    guid = model.global_id(element)
    if guid:
        assert run_json("psets", path, guid)[1]["id"] == element


@needs_fixtures
@on_fixtures
def test_check(path):
    model = ostrel.from_file(str(path))
    code, report, _ = run_json("check", path)
    assert code == (1 if report["findings"] else 0)
    assert report["meshed"] == len(model.batch_geometry(model.all_elements()))
    assert all(f["id"] in model for f in report["findings"] if f.get("id") is not None)


def test_check_reports_the_file_diagnostics(tmp_path):
    (tmp_path / "d.ifc").write_text(step("#1=IFCWALL('w',$,'W',$,$,#99,$,$,$);", "#2=IFCWALL('x',$,'X',$,$,$,$,$,$);",
                                         "#2=IFCWALL('y',$,'Y',$,$,$,$,$,$);"))
    code, report, _ = run_json("check", tmp_path / "d.ifc")
    assert code == 1
    assert {"duplicate", "dangling_reference"} <= {f["kind"] for f in report["findings"]}


# Column #1 has only a broken item (its profile is missing); wall #4 a box and such an item.
UNMESHED_ITEMS = step(
    "#990=IFCCARTESIANPOINT((0.,0.,0.));", "#991=IFCDIRECTION((0.,0.,1.));", "#993=IFCAXIS2PLACEMENT3D(#990,$,$);",
    "#60=IFCPROJECT('p',$,'P',$,$,$,$,$,$);",
    "#61=IFCBUILDINGSTOREY('s',$,'Level 1',$,$,$,$,$,.ELEMENT.,0.);",
    "#62=IFCRELAGGREGATES('a',$,$,$,#60,(#61));",
    "#63=IFCRELCONTAINEDINSPATIALSTRUCTURE('c',$,$,$,(#1,#4),#61);",
    "#1=IFCCOLUMN('c',$,'C',$,$,$,#2,$,$);", "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));",
    "#3=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#120));",
    "#120=IFCEXTRUDEDAREASOLID(#999,#993,#991,1.);",
    "#4=IFCWALL('w',$,'W',$,$,$,#5,$,$);", "#5=IFCPRODUCTDEFINITIONSHAPE($,$,(#6));",
    "#6=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#100,#130));",
    "#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,1.);", "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);",
    "#130=IFCEXTRUDEDAREASOLID(#999,#993,#991,2.);",
)


def test_check_tells_which_items_were_not_meshed_and_why(tmp_path):
    path = tmp_path / "items.ifc"
    path.write_text(UNMESHED_ITEMS)
    model = ostrel.from_file(str(path))
    reason = {d.item: d.reason for i in (1, 4) for d in model.geometry_diagnostics(i)}
    assert set(reason) == {120, 130}
    code, report, _ = run_json("check", path)
    assert code == 1 and report["meshed"] == 1
    mesh_findings = [f for f in report["findings"] if f["kind"] in ("not_meshed", "partly_meshed")]
    assert mesh_findings == [
        {"kind": "not_meshed", "id": 1, "ifc_type": "IfcColumn", "message": f"IfcExtrudedAreaSolid: {reason[120]}",
         "items": [{"item": 120, "item_type": "IfcExtrudedAreaSolid", "reason": reason[120]}]},
        {"kind": "partly_meshed", "id": 4, "ifc_type": "IfcWall", "message": f"IfcExtrudedAreaSolid: {reason[130]}",
         "items": [{"item": 130, "item_type": "IfcExtrudedAreaSolid", "reason": reason[130]}]}]
    code, out, _ = run("check", path)
    assert code == 1
    assert f"  not_meshed: 1 IfcColumn: IfcExtrudedAreaSolid: {reason[120]} (#1)" in out.splitlines()
    assert f"  partly_meshed: 1 IfcWall: IfcExtrudedAreaSolid: {reason[130]} (#4)" in out.splitlines()
    assert "GeometryDiagnostic" not in out


def test_check_finds_a_cut_short_file(tmp_path):
    text = step("#1=IFCWALL('w',$,'W',$,$,$,$,$,$);")
    (tmp_path / "cut.ifc").write_text(text[: text.index("ENDSEC;\nEND")])
    code, out, _ = run("check", tmp_path / "cut.ifc")
    assert code == 1 and ("truncated" in out or "END-ISO-10303-21" in out)


def _glb_triangles(path):
    import pygltflib

    gltf = pygltflib.GLTF2().load(str(path))
    return sum(gltf.accessors[p.indices].count // 3 for m in gltf.meshes for p in m.primitives)


@needs_fixtures
@pytest.mark.parametrize("index, path", list(enumerate(FIXTURES)), ids=[p.name for p in FIXTURES])
def test_export(tmp_path, index, path):
    """Every fixture is exported; the formats take turns across the fixtures."""
    fmt = (".glb", ".gltf", ".obj", ".json", "")[index % 5]
    out = tmp_path / f"out{fmt}"
    code, result, err = run_json("export", path, out)
    assert code == 0, err
    model = ostrel.from_file(str(path))
    if fmt in (".glb", ".gltf", ".obj"):
        pytest.importorskip("pygltflib")
        expected = sum(m.triangle_count for _, m in model.batch_geometry(_shown(model)))
        assert result["triangles"] == expected
        if fmt == ".glb":
            assert _glb_triangles(out) == expected
        elif fmt == ".obj":
            assert out.read_text().count("\nf ") == expected
            assert (tmp_path / "out.mtl").exists()
        else:
            assert (tmp_path / "out.bin").exists() == (expected > 0)
    elif fmt == ".json":
        assert out.read_text() == model.lighting_json()
    else:
        assert result["elements"] == len(set(model.all_elements()))
        assert {p.name for p in out.iterdir()} == {"files", "elements", "properties", "quantities", "spatial",
                                                  "lighting"}


def _shown(model):
    from ostrel._elements import DEFAULT_EXCLUDED_TYPES, exported_ids, placements

    return exported_ids(model, placements(model), DEFAULT_EXCLUDED_TYPES)


@needs_fixtures
@on_fixtures
def test_preview(tmp_path, path):
    out = tmp_path / "p.png"
    code, result, err = run_json("preview", path, out, "--width", "64", "--height", "48")
    assert code == 0, err
    data = out.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    assert struct.unpack(">II", data[16:24]) == (64, 48)


@needs_fixtures
def test_dataset_over_the_fixture_folders(tmp_path):
    duckdb = pytest.importorskip("duckdb")
    pytest.importorskip("pyarrow")
    bad = tmp_path / "bad.ifc"
    bad.write_bytes(b"\xff\xfe\x00binary")
    out = tmp_path / "ds"
    code, summary, err = run_json("dataset", STEP_DIR, IFCX_DIR, bad, out, "--workers", "1")
    assert code == 0, err
    assert summary["files"] == len(FIXTURES) + 1 and summary["errors"] == 1
    db = duckdb.connect()
    files = db.execute(f"SELECT file FROM '{out}/files/*.parquet'").fetchall()
    assert [f for (f,) in files] == [str(p) for p in FIXTURES]
    assert db.execute(f"SELECT file, stage FROM '{out}/errors/*.parquet'").fetchall() == [(str(bad), "read")]


def test_output_to_a_closed_pipe_is_not_an_error(tmp_path):
    model = tmp_path / "m.ifc"
    storeys = [f"#{i}=IFCBUILDINGSTOREY('s{i}',$,'S{i}',$,$,$,$,$,$,0.);" for i in range(1, 3000)]
    model.write_text(step(*storeys, "#5000=IFCPROJECT('p',$,'P',$,$,$,$,$,$);",
                          "#5001=IFCRELAGGREGATES('a',$,$,$,#5000,(" + ",".join(f"#{i}" for i in range(1, 3000)) + "));"))
    env = dict(os.environ, PYTHONPATH=str(Path(ostrel.__file__).resolve().parent.parent))
    cli = subprocess.Popen(command() + ["tree", str(model)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    cli.stdout.read(10)
    cli.stdout.close()
    assert cli.wait(timeout=60) == 0
    assert b"Traceback" not in cli.stderr.read()


def test_progress_bars_go_to_stderr_only(tmp_path):
    pytest.importorskip("tqdm")
    model = tmp_path / "m.ifc"
    model.write_text(step("#1=IFCWALL('w',$,'W',$,$,$,$,$,$);"))
    code, out, err = run("export", model, tmp_path / "t", "--progress", "--json")
    assert code == 0 and json.loads(out)["elements"] == 0


def test_console_script_runs_when_installed():
    script = shutil.which("ostrel", path=str(Path(sys.executable).parent))
    if script is None:
        pytest.skip("the package is not installed in this environment (tests import the working tree)")
    done = subprocess.run([script, "--help"], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0 and "usage: ostrel" in done.stdout


def test_reader_warnings_are_one_line_each_and_findings_of_check(tmp_path, monkeypatch, capsys):
    import warnings

    from ostrel import cli

    path = tmp_path / "m.ifc"
    path.write_text(step("#1=IFCPROJECT('p',$,'P',$,$,$,$,$,$);"))
    read = ostrel.from_file

    def warning_reader(name):
        warnings.warn("the file ends before END-ISO-10303-21;", UserWarning)
        return read(name)

    monkeypatch.setattr(ostrel, "from_file", warning_reader)
    assert cli.main(["info", str(path), "-q"]) == 0
    assert capsys.readouterr().err == f"ostrel: warning: {path}: the file ends before END-ISO-10303-21;\n"
    assert cli.main(["check", str(path), "--json", "-q"]) == 1
    captured = capsys.readouterr()
    assert captured.err == ""
    assert json.loads(captured.out)["findings"] == [
        {"kind": "warning", "message": "the file ends before END-ISO-10303-21;"}]
