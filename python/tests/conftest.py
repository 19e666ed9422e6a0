import os
import subprocess
from pathlib import Path

import pytest
import vellacor


def cli_path():
    # ctest names the binary; run by hand, it lies in the build folder that
    # holds build/python/vellacor.
    env = os.environ.get("VELLACOR_CLI")
    return Path(env) if env else Path(vellacor.__file__).resolve().parents[2] / "src" / "cli" / "vellacor-cli"


@pytest.fixture(scope="session")
def cli():
    path = cli_path()
    if not path.exists():
        pytest.fail(f"vellacor-cli not found at {path}: build it first")

    def run(*args, cwd=None):
        done = subprocess.run([str(path), *map(str, args)], capture_output=True, text=True, cwd=cwd, timeout=300)
        assert done.returncode == 0, done.stderr
        return done.stdout

    return run


def run_data_row(row):
    """One row as the run data file prints it."""
    return "    ".join("%+e" % v for v in row)
