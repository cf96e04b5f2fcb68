"""The committed generated tables match what their tools generate today."""
import subprocess
import sys

import pytest

from conftest import ROOT


@pytest.mark.parametrize("tool, needs", [("gen_iso8859.py", None), ("gen_schema.py", "ifcopenshell")])
def test_generated_tables_are_current(tool, needs):
    if needs:
        pytest.importorskip(needs, reason=f"{tool} reads the published schemas through {needs}")
    done = subprocess.run([sys.executable, str(ROOT / "tools" / tool), "--check"], capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
