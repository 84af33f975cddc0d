"""Batch measurement on a local Dask cluster: the serial run's rows, every file exactly once, a lost worker included."""

from __future__ import annotations

import csv
import json
import os
import signal
import subprocess
import sys
from collections import Counter
from pathlib import Path

import pytest

import measqelm
from measqelm import batch
from measqelm.rows import COLUMNS, batch_rows, value_text

GOOD_FILES = 2400


def broken_variants(data: bytes) -> list[bytes]:
    """Files a batch meets in the field: cut short anywhere, empty, not a trace at all, a trace without samples."""
    return [data[:cut] for cut in (3, 40, 150, 300, 2000, len(data) - 1)] + [
        b"",
        b"not a trace file at all",
        data.replace(b"DataPts\0", b"DataPtz\0"),
    ]


@pytest.fixture(scope="module")
def files(tmp_path_factory) -> list[str]:
    """A few thousand short simulated links, each its own seed and event places, and some deliberately broken."""
    folder = tmp_path_factory.mktemp("many")
    paths = []
    for k in range(GOOD_FILES):
        trace = measqelm.simulate(
            fibre_end_m=1900.0,
            range_m=2000.0,
            events=[measqelm.Splice(500.0 + k % 300, 0.05 + (k % 7) * 0.02),
                    measqelm.Connector(1200.0 + k % 200, 0.3, 40.0 + k % 10)],
            seed=k + 1,
        )
        path = folder / f"link{k:05d}.sor"
        measqelm.write_sor(trace, path)
        paths.append(str(path))
    variants = broken_variants(Path(paths[0]).read_bytes())
    for k in range(100):
        path = folder / f"broken{k:03d}.sor"
        path.write_bytes(variants[k % len(variants)])
        paths.append(str(path))
    return sorted(paths)


@pytest.fixture(scope="module")
def serial(files) -> list[dict]:
    return batch_rows(files)


@pytest.fixture(scope="module")
def client():
    from distributed import Client, LocalCluster

    with LocalCluster(n_workers=4, threads_per_worker=1, processes=True, dashboard_address=":0") as cluster:
        with Client(cluster) as client:
            yield client


def canonical(rows: list[dict]) -> list[str]:
    """Rows in one order whatever order the batches arrived in (a file's rows stay in their own order)."""
    return sorted(json.dumps(row, sort_keys=True) for row in rows)


def read_jsonl(path: Path) -> list[dict]:
    return [json.loads(line) for line in path.read_text().splitlines()]


def file_rows_counted(rows: list[dict]) -> Counter:
    return Counter(row["file"] for row in rows if row["row"] != "event")


def test_the_serial_rows_cover_every_file_once(files, serial):
    assert file_rows_counted(serial) == Counter(files)
    kinds = Counter(row["row"] for row in serial)
    assert kinds["error"] == 100 and kinds["link"] == GOOD_FILES and kinds["event"] == 3 * GOOD_FILES


def test_a_local_cluster_gives_the_serial_rows(files, serial, client, tmp_path):
    out = tmp_path / "rows.jsonl"
    with open(out, "w") as stream:
        summary = batch.measure_on(client, files, stream, "jsonl", batch_size=150)
    written = read_jsonl(out)
    assert canonical(written) == canonical(serial)
    assert (summary.files, summary.measured, summary.failed, summary.rows) == (len(files), GOOD_FILES, 100, len(serial))


def run_killing_one_worker(client, files, out: Path) -> list[int]:
    """Measures ``files``, killing the busiest worker when the first batch arrives; the files written after each batch."""
    pids = client.run(os.getpid)
    progress: list[int] = []

    def kill_a_busy_worker(done: int) -> None:
        if not progress:
            busy = max(client.processing().items(), key=lambda item: len(item[1]))[0]
            os.kill(pids[busy], signal.SIGKILL)
        progress.append(done)

    with open(out, "w") as stream:
        batch.measure_on(client, files, stream, "jsonl", batch_size=10, on_batch=kill_a_busy_worker)
    assert progress[0] < len(files), "the worker died while files were still to come"
    assert set(pids) - set(client.scheduler_info()["workers"]), "the scheduler lost a worker"
    return progress


def test_a_worker_killed_mid_run_still_gives_every_file_exactly_once(files, serial, client, tmp_path):
    run_killing_one_worker(client, files, tmp_path / "rows.jsonl")
    written = read_jsonl(tmp_path / "rows.jsonl")
    assert file_rows_counted(written) == Counter(files)
    assert canonical(written) == canonical(serial)


def test_a_batch_whose_worker_dies_is_measured_file_by_file(files, serial, tmp_path):
    import dask
    from distributed import Client, LocalCluster

    # No second chance from Dask: the batch the worker was measuring fails at once.
    with dask.config.set({"distributed.scheduler.allowed-failures": 0}):
        cluster = LocalCluster(n_workers=3, threads_per_worker=1, dashboard_address=":0")
        with cluster, Client(cluster) as client:
            progress = run_killing_one_worker(client, files[:1000], tmp_path / "rows.jsonl")
    steps = Counter(after - before for before, after in zip([0] + progress, progress))
    assert steps[1] > 0 and set(steps) == {1, 10}, "the failed batches came back one file at a time"
    written = read_jsonl(tmp_path / "rows.jsonl")
    assert file_rows_counted(written) == Counter(files[:1000])
    assert canonical(written) == canonical([row for row in serial if row["file"] in set(files[:1000])])


def test_files_without_a_table_give_the_analysed_events_as_otdrmeas_events_analyse(client, tmp_path, tool):
    paths = []
    for k in range(6):
        path = tmp_path / f"link{k}.sor"
        trace = measqelm.simulate(fibre_end_m=4000.0, range_m=5000.0, seed=k + 1, event_table=k % 2 == 0,
                                  events=[measqelm.Splice(1000.0 + 10 * k, 0.2), measqelm.Connector(2500.0, 0.4, 45.0)])
        measqelm.write_sor(trace, path)
        paths.append(str(path))
    with open(tmp_path / "rows.jsonl", "w") as stream:
        batch.measure_on(client, paths, stream, "jsonl", batch_size=2)
    rows = read_jsonl(tmp_path / "rows.jsonl")
    for k, path in enumerate(paths):
        events = [row for row in rows if row["file"] == path and row["row"] == "event"]
        (link,) = [row for row in rows if row["file"] == path and row["row"] == "link"]
        shown = tool("events", "--analyse", path)
        assert link["events_analysed"] == (k % 2 == 1)
        assert len(events) == link["events"] == len(shown["events"]) >= 3
        for row, expected in zip(events, shown["events"]):
            assert row["marker_source"] == expected["markers"]
            assert (row["marker_source"] == "analysis") == (k % 2 == 1)
            assert (row["number"], row["position_m"], row["kind"], row["code"]) == (
                expected["number"], expected["position"], expected["kind"], expected["code"])
            assert (row["splice_loss_db"], row["reflectance_db"]) == (expected["splice_loss"], expected["reflectance"])
        assert link["end_to_end_loss_db"] == shown["link"]["end_to_end_loss"]
        assert link["orl_db"] == shown["link"]["orl"]


def test_the_command_runs_a_local_cluster_and_writes_csv(files, tmp_path):
    good = [path for path in files if "link" in Path(path).name][:40]
    broken = [path for path in files if "broken" in Path(path).name][:5]
    chosen = good + broken + [str(tmp_path / "missing.sor")]
    out = tmp_path / "results.csv"
    done = subprocess.run(
        [sys.executable, "-m", "measqelm.batch", *chosen, "--out", str(out), "--workers", "2", "--batch-size", "7"],
        capture_output=True,
        text=True,
    )
    assert done.returncode == 1, done.stderr  # some files could not be measured
    assert f"{len(chosen)} files, 40 measured, 6 failed" in done.stderr
    with open(out, newline="") as stream:
        table = list(csv.reader(stream))
    assert tuple(table[0]) == COLUMNS
    expected = [[value_text(row.get(column)) for column in COLUMNS] for row in batch_rows(chosen)]
    assert sorted(table[1:]) == sorted(expected)


def test_the_command_refuses_an_unknown_output_kind(tmp_path):
    done = subprocess.run(
        [sys.executable, "-m", "measqelm.batch", str(tmp_path), "--out", str(tmp_path / "results.txt")],
        capture_output=True,
        text=True,
    )
    assert done.returncode == 2 and ".csv or a .jsonl" in done.stderr


def test_directories_are_searched_for_trace_files(tmp_path):
    (tmp_path / "a" / "b").mkdir(parents=True)
    for name in ("a/b/two.SOR", "a/one.sor", "a/notes.txt"):
        (tmp_path / name).write_bytes(b"")
    found = batch.expand_paths([str(tmp_path)])
    assert found == [str(tmp_path / "a" / "b" / "two.SOR"), str(tmp_path / "a" / "one.sor")]
