"""Fixtures of the package's tests: the built otdrmeas to compare with, the sample files, simulated links."""

from __future__ import annotations

import json
import os
import subprocess
from pathlib import Path

import pytest

import measqelm

SAMPLES = Path(
    os.environ.get("MEASQELM_SOR_SAMPLES", Path(__file__).resolve().parents[2] / ".." / "shared" / "sor-samples")
)


def sample_files() -> list:
    """The instruments' files as test parameters, or one skipped parameter saying they are absent."""
    if SAMPLES.is_dir() and any(SAMPLES.glob("*.sor")):
        return [pytest.param(path, id=path.name) for path in sorted(SAMPLES.glob("*.sor"))]
    return [pytest.param(None, marks=pytest.mark.skip(reason=f"no sample trace files in {SAMPLES}"))]


@pytest.fixture(scope="session")
def otdrmeas() -> str:
    tool = os.environ.get("OTDRMEAS")
    if not tool or not os.access(tool, os.X_OK):
        pytest.fail("OTDRMEAS must name the built otdrmeas (ctest sets it)")
    return tool


@pytest.fixture(scope="session")
def tool(otdrmeas):
    """Runs otdrmeas with --json; returns its JSON, or (status, stderr) when it fails."""

    def run(*args: str):
        done = subprocess.run([otdrmeas, *args, "--json"], capture_output=True, text=True)
        if done.returncode != 0:
            return done.returncode, done.stderr.strip()
        return json.loads(done.stdout)

    return run


def metres_argument(metres: float) -> str:
    """A position for the tool's command line that parses to the very same double."""
    return f"{metres!r}m"


@pytest.fixture(scope="session")
def demo_link(tmp_path_factory) -> Path:
    """The demonstration link (splices, a connector, a saturating fibre end) written as a trace file."""
    path = tmp_path_factory.mktemp("links") / "demo.sor"
    measqelm.write_sor(measqelm.simulate(), path)
    return path

