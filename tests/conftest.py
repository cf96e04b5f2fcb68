"""Shared helpers: inline STEP texts and the real fixture files beside the project."""
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent
FIXTURES = ROOT.parent / "shared" / "fixtures"
STEP_DIR = FIXTURES / "step"
IFCX_DIR = FIXTURES / "ifcx"

HEADER = """ISO-10303-21;
HEADER;
FILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');
FILE_NAME('test.ifc','2024-01-01T10:00:00',('Tester'),('Lab'),'pre 1.0','Sys 2','');
FILE_SCHEMA(('IFC4'));
ENDSEC;
"""


def step(*records: str, header: str = HEADER) -> str:
    """A STEP text with the given DATA records, one per line."""
    return header + "DATA;\n" + "\n".join(records) + "\nENDSEC;\nEND-ISO-10303-21;\n"


def step_files():
    return sorted(STEP_DIR.glob("*.ifc")) if STEP_DIR.is_dir() else []


def read_fixture(path: Path) -> str:
    return path.read_bytes().decode("utf-8")


requires_step_fixtures = pytest.mark.skipif(
    not STEP_DIR.is_dir(), reason=f"real STEP fixtures not found at {STEP_DIR}"
)
