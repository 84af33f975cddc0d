"""Reading traces: sources, samples as views, errors with the reader's details, markers and their mistakes."""

from __future__ import annotations

import gc
import threading
from pathlib import Path

import numpy as np
import pytest

import measqelm


@pytest.fixture(scope="module")
def trace(demo_link) -> measqelm.Trace:
    return measqelm.read_sor(demo_link)


def test_a_path_its_text_and_the_bytes_read_alike(demo_link, trace):
    data = Path(demo_link).read_bytes()
    for source in (str(demo_link), bytearray(data), memoryview(data)):
        other = measqelm.read_sor(source)
        assert np.array_equal(other.levels_raw, trace.levels_raw)
        assert (other.events().events, other.events().link) == (trace.events().events, trace.events().link)
    assert measqelm.read_sor(data, name="link.sor").path == "link.sor"
    # A file read and written unchanged gives its own bytes back.
    assert trace.to_bytes() == data


def test_samples_are_views_that_keep_the_file_alive(demo_link):
    trace = measqelm.read_sor(demo_link)
    levels, linear = trace.levels_raw, trace.linear_raw
    expected = int(levels.astype(np.int64).sum())
    assert levels.dtype == np.uint16 and linear.dtype == np.uint32
    assert np.shares_memory(levels, trace.levels_raw), "each access is a view of the same samples, not a copy"
    del trace
    gc.collect()
    assert int(levels.astype(np.int64).sum()) == expected
    with pytest.raises(ValueError):
        levels[0] = 1


def test_levels_and_distances_in_their_units(trace):
    assert np.array_equal(trace.levels_db, trace.levels_raw / 1000.0)
    spacing = trace.record.sample_spacing
    assert trace.distance_m[0] == trace.first_m
    steps = np.diff(np.rint(trace.distance_m * 100).astype(np.int64))
    assert np.array_equal(steps, np.full(trace.samples - 1, spacing))
    assert trace.distance_m[-1] == trace.last_m


# A version 2 file whose DataPts block is renamed (in the map and its own
# header, so every size still holds) reads, but has no trace to map.
def without_data_points(data: bytes) -> bytes:
    return data.replace(b"DataPts\0", b"DataPtz\0")


@pytest.mark.parametrize(
    "mangle, block",
    [
        pytest.param(lambda data: data[:300], "FxdParams", id="cut inside the fixed parameters"),
        pytest.param(lambda data: b"Map\0" + data[4:12] + b"\xff" * 8, "Map", id="a map that lies"),
        pytest.param(without_data_points, None, id="read but not mapped"),
    ],
)
def test_a_bad_file_raises_sor_error_with_the_readers_details(demo_link, tmp_path, tool, mangle, block):
    broken = tmp_path / "broken.sor"
    broken.write_bytes(mangle(Path(demo_link).read_bytes()))
    with pytest.raises(measqelm.SorError) as refused:
        measqelm.read_sor(broken)
    error = refused.value
    assert error.block == block
    if block is None:
        assert error.offset is None and error.message is None
        assert "cannot measure" in str(error)
    else:
        assert f"{error.block} at byte {error.offset}: {error.message}" in str(error)
    status, stderr = tool("info", str(broken))
    assert (status, stderr) == (1, f"otdrmeas: {error}")


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda t: t.loss(-1.0, 1000.0), ValueError),
        (lambda t: t.loss(1000.0, 25000.01), ValueError),
        (lambda t: t.loss(0, 25001, index=True), ValueError),
        (lambda t: t.loss(-1, 5, index=True), ValueError),
        (lambda t: t.loss(float("nan"), 5.0), ValueError),
        (lambda t: t.loss(0, 12.5, index=True), TypeError),
        (lambda t: t.loss(0.0, 100.0, method="lsq"), ValueError),
        (lambda t: t.event(1, 2, 3, 4, 5), TypeError),
    ],
    ids=["before the trace", "past its end", "index past the last", "negative index", "not a number",
         "index not whole", "unknown method", "five markers"],
)
def test_mistaken_markers_raise(trace, call, error):
    with pytest.raises(error):
        call(trace)


def test_metres_and_indices_name_the_same_samples(trace):
    by_metres = trace.loss(500.0, 2900.0)
    assert trace.loss(2900.0, 500.0) == by_metres, "either order: the nearer marker is the near one"
    assert trace.loss(500, 2900, index=True) == by_metres, "1 m spacing from 0 m"
    assert (by_metres.near.index, by_metres.far.index) == (500, 2900)


def test_no_value_is_none_beside_the_sentinels_raw(trace):
    same = trace.loss(1000.0, 1000.0)
    assert (same.loss_db, same.loss_raw, same.return_loss_db, same.saturated) == (None, None, None, None)
    assert same.slope_db_per_km is None and np.isnan(same.slope_raw)
    orl = trace.orl(3000.0, 3000.0)
    assert (orl.return_loss_db, orl.sat_state, orl.saturated) == (None, 0, None)


def test_results_are_frozen(trace):
    result = trace.loss(500.0, 2900.0)
    with pytest.raises(AttributeError):
        result.loss_db = 0.0


def test_threads_measure_one_trace_alike(trace):
    pairs = [(100.0 + 37.0 * k, 2000.0 + 211.0 * k) for k in range(60)]
    serial = [trace.loss(a, b) for a, b in pairs]
    results: list = [None] * 8

    def measure(slot: int) -> None:
        results[slot] = [trace.loss(a, b) for a, b in pairs]

    threads = [threading.Thread(target=measure, args=(slot,)) for slot in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(result == serial for result in results)


@pytest.mark.parametrize(
    "thresholds",
    [dict(splice_db=0.0), dict(reflectance_db=float("nan")), dict(end_db=65.536), dict(splice_db=-float("inf"))],
    ids=["zero", "not a number", "beyond a file's field", "infinite"],
)
def test_thresholds_the_analysis_refuses(trace, thresholds):
    with pytest.raises(ValueError, match="is not a level in dB"):
        trace.analyse(**thresholds)


def test_threads_analyse_one_trace_alike(trace):
    serial = trace.analyse(splice_db=0.02)
    results: list = [None] * 4

    def analyse(slot: int) -> None:
        results[slot] = trace.analyse(splice_db=0.02)

    threads = [threading.Thread(target=analyse, args=(slot,)) for slot in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert serial.events and all(result == serial for result in results)
