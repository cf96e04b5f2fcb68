"""Every Python block of the README runs as written.

Each block runs in its own scratch folder holding the example files (examples/, and building.ifc
as a copy of the example building) and, when present, the shared fixture files by name. A block
may be a fragment: it runs after PRELUDE, which imports ostrel and names the example building
`model` and its elements `ids`. A block that imports an optional package that is not installed
is skipped with the reason; a block that names a file that is not an example file is skipped
when the fixtures are absent.
"""
import ast
import os
import re
import shutil
import subprocess
import sys

import pytest

import ostrel
from conftest import FIXTURES, IFCX_DIR, ROOT, STEP_DIR

README = ROOT / "README.md"
EXAMPLES = ROOT / "examples"


def python_blocks():
    """(first line number, code) of every ```python block."""
    blocks, lines, start = [], README.read_text(encoding="utf-8").splitlines(), None
    for number, line in enumerate(lines, 1):
        if start is None and line.strip() == "```python":
            start, code = number + 1, []
        elif start is not None and line.strip() == "```":
            blocks.append((start, "\n".join(code) + "\n"))
            start = None
        elif start is not None:
            code.append(line)
    return blocks


def imported_modules(code):
    names = set()
    for node in ast.walk(ast.parse(code)):
        if isinstance(node, ast.Import):
            names.update(alias.name.split(".")[0] for alias in node.names)
        elif isinstance(node, ast.ImportFrom) and node.module and node.level == 0:
            names.add(node.module.split(".")[0])
    return names


def missing_module(name):
    return subprocess.run([sys.executable, "-c", f"import {name}"], capture_output=True).returncode != 0


def scratch_folder(tmp_path):
    shutil.copytree(EXAMPLES, tmp_path / "examples")
    shutil.copy(EXAMPLES / "small_building.ifc", tmp_path / "building.ifc")
    for folder in (STEP_DIR, IFCX_DIR):
        if folder.is_dir():
            for path in folder.iterdir():
                if path.is_file() and path.suffix in (".ifc", ".ifcx"):
                    shutil.copy(path, tmp_path / path.name)
    return tmp_path


PRELUDE = """import ostrel
model = ostrel.from_file("building.ifc")
ids = model.all_elements()
"""

BLOCKS = python_blocks()


def test_the_readme_has_python_blocks():
    assert len(BLOCKS) >= 3  # the quickstart, the diagnostics example, ...


@pytest.mark.parametrize("line, code", BLOCKS, ids=[f"README.md:{line}" for line, _ in BLOCKS])
def test_readme_block_runs(tmp_path, line, code):
    for module in sorted(imported_modules(code) - {"ostrel"}):
        if missing_module(module):
            pytest.skip(f"the block at README.md:{line} needs {module}, which is not installed")
    if not FIXTURES.is_dir():
        named = set(re.findall(r"""["']([\w./-]+\.ifcx?)["']""", code))
        examples = {"building.ifc"} | {f"examples/{p.name}" for p in EXAMPLES.iterdir()} | {p.name for p in EXAMPLES.iterdir()}
        if named - examples:
            pytest.skip(f"the block at README.md:{line} names {sorted(named - examples)}, "
                        f"which may be shared fixtures, and {FIXTURES} is absent")
    folder = scratch_folder(tmp_path)
    (folder / "block.py").write_text(PRELUDE + code, encoding="utf-8")
    env = dict(os.environ)
    # The package under test, whether installed or imported from the working tree.
    package_root = os.path.dirname(os.path.dirname(ostrel.__file__))
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [package_root, env.get("PYTHONPATH", "")]))
    run = subprocess.run([sys.executable, "block.py"], cwd=folder, env=env, capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, f"README.md:{line} failed:\n{run.stdout[-2000:]}\n{run.stderr[-4000:]}"


def test_the_example_script_prints_the_building_in_its_units():
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [os.path.dirname(os.path.dirname(ostrel.__file__)),
                                                      env.get("PYTHONPATH", "")]))
    run = subprocess.run([sys.executable, str(EXAMPLES / "print_building.py")], env=env, capture_output=True, text=True,
                         timeout=120)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[0] == "IfcModel(schema='IFC4', entities=63, unit_scale=0.001)"
    assert "'Ground Floor' at 0 mm (4 elements)" in lines and "'First Floor' at 3200 mm (1 elements)" in lines
    assert "    Length: 6000 mm" in lines and "    NetSideArea: 18 m\u00b2" in lines
