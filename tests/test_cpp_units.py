"""Builds the C++ tests of tests/cpp (library internals that Python does not reach) and runs them."""
import os
import shutil
import subprocess
import sys

import pytest

from conftest import ROOT

CPP_TESTS = sorted(p.stem for p in (ROOT / "tests" / "cpp").glob("*_test.cpp"))


@pytest.fixture(scope="session")
def cpp_build(tmp_path_factory):
    cmake = shutil.which("cmake")
    if not cmake:
        pytest.skip("cmake is not installed (pip install cmake ninja)")
    build = tmp_path_factory.mktemp("cpp_build")
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    configure = [cmake, "-S", str(ROOT), "-B", str(build), *generator, "-DCMAKE_BUILD_TYPE=Release",
                 "-DOSTREL_BUILD_PYTHON=OFF", "-DOSTREL_BUILD_TESTS=ON", f"-DPython_EXECUTABLE={sys.executable}"]
    done = subprocess.run(configure, capture_output=True, text=True)
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-4000:]
    jobs = str(os.cpu_count() or 2)
    done = subprocess.run([cmake, "--build", str(build), "-j", jobs], capture_output=True, text=True)
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-4000:]
    return build


@pytest.mark.parametrize("name", CPP_TESTS)
def test_cpp(cpp_build, name):
    run = subprocess.run([str(cpp_build / "tests" / "cpp" / name)], capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stdout + run.stderr
    assert " passed, 0 failed" in run.stdout
