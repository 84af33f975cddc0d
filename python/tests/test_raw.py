"""The five exported functions on records built from numpy arrays: the trace's own results, no copies, no reads past the arrays."""

from __future__ import annotations

import gc

import numpy as np
import pytest

import measqelm
from measqelm import raw

RECORD_FIELDS = ("dist_start", "dist_end", "sample_spacing", "pulse_width", "start_level", "bsc_level", "data_flag",
                 "calc_mode", "seg_count", "lin_shift", "trace_kind", "gain_mode")


@pytest.fixture(scope="module")
def trace(demo_link) -> measqelm.Trace:
    return measqelm.read_sor(demo_link)


def own_record(trace: measqelm.Trace, levels=None, linear=None) -> raw.Record:
    """The trace's record rebuilt from fresh arrays, as a user bringing their own trace would build it."""
    mapped = trace.record
    fields = {name: getattr(mapped, name) for name in RECORD_FIELDS}
    return raw.Record(
        np.array(trace.levels_raw) if levels is None else levels,
        np.array(trace.linear_raw) if linear is None else linear,
        segments=mapped.segments,
        **fields,
    )


def test_a_record_built_from_arrays_gives_the_traces_results(trace):
    record = own_record(trace)
    for near_m, far_m in ((100.0, 2900.0), (3100.0, 7400.0), (100.0, 20100.0)):
        markers = [round(far_m * 100), round(near_m * 100)]
        for approx_mode, method in ((0, "lsa"), (1, "two-point")):
            measured = trace.loss(near_m, far_m, method=method)
            r = raw.loss_torl(approx_mode, markers, record)
            assert (r.distance, r.loss, r.loss_per_km, r.sat_state) == (
                measured.distance_raw, measured.loss_raw, measured.loss_per_km_raw, measured.sat_state)
            assert (r.slope, r.ref_level) == (measured.slope_raw, measured.ref_level_raw)
            assert raw.loss_lsa2pa(approx_mode, markers, record) == measured.loss_raw
        orl = trace.orl(near_m, far_m)
        assert raw.total_return_loss(markers, record) == (orl.sat_state, orl.return_loss_raw)
    event = trace.event(7500, 6500, 7497, 7525, 8500, 7509)
    s = raw.splice_return(0, [m.position_raw for m in event.markers], record)
    assert (s.splice_loss, s.reflectance, s.peak_height, s.saturated) == (
        event.splice_loss_raw, event.reflectance_raw, event.peak_height_raw, int(event.saturated))
    assert raw.saturation(record.calc_mode, record) == trace.saturation().level_raw


def test_contiguous_arrays_are_used_in_place_others_converted(trace):
    levels = np.array(trace.levels_raw)
    record = own_record(trace, levels=levels)
    assert np.shares_memory(record.levels, levels)
    widened = own_record(trace, levels=levels.astype(np.int64))
    assert not np.shares_memory(widened.levels, levels)
    markers = [1000000, 300000]
    assert raw.loss_lsa2pa(0, markers, widened) == raw.loss_lsa2pa(0, markers, record)


def test_a_record_keeps_its_arrays_alive(trace):
    record = own_record(trace)
    expected = raw.loss_lsa2pa(0, [1000000, 300000], record)
    gc.collect()
    assert raw.loss_lsa2pa(0, [1000000, 300000], record) == expected
    with pytest.raises(ValueError):
        record.levels[0] = 0


def test_no_value_is_the_headers_sentinel_and_untouched_doubles_are_nan(trace):
    record = own_record(trace)
    outside = [record.dist_end + 1, 0]
    assert raw.loss_lsa2pa(0, outside, record) == raw.NO_VALUE == 0x7FFFFFFF
    r = raw.loss_torl(0, outside, record)
    assert r.loss == raw.NO_VALUE and np.isnan(r.slope) and np.isnan(r.ref_level)


def test_the_trace_record_is_a_copy(trace):
    before = trace.loss(100.0, 2900.0)
    record = trace.record
    record.data_flag = 0
    assert raw.loss_lsa2pa(0, [290000, 10000], record) == raw.NO_VALUE
    assert trace.loss(100.0, 2900.0) == before


@pytest.mark.parametrize(
    "build, says",
    [
        (lambda l, w: raw.Record(l[:-1], w, sample_spacing=100), "same length"),
        (lambda l, w: raw.Record(l[:0], w[:0], sample_spacing=100), "at least 1"),
        (lambda l, w: raw.Record(l.reshape(2, -1), w.reshape(2, -1), sample_spacing=100), "one-dimensional"),
        (lambda l, w: raw.Record(l, w, sample_spacing=100, segments=[raw.Segment()] * 21), "at most 20"),
    ],
    ids=["lengths differ", "empty", "two-dimensional", "too many segments"],
)
def test_records_the_library_could_not_read_are_refused(build, says):
    levels, linear = np.zeros(100, np.uint16), np.zeros(100, np.uint32)
    with pytest.raises(ValueError, match=says):
        build(levels, linear)


def test_arrays_shorter_than_dist_end_are_refused_before_any_read():
    record = raw.Record(np.zeros(100, np.uint16), np.zeros(100, np.uint32), sample_spacing=100)
    assert record.dist_end == 9900, "the last sample's position by default"
    record.dist_end = 10000  # one sample more than the arrays hold
    for call in (
        lambda: raw.loss_lsa2pa(0, [10000, 0], record),
        lambda: raw.loss_torl(0, [10000, 0], record),
        lambda: raw.total_return_loss([10000, 0], record),
        lambda: raw.splice_return(0, [5000, 0, 4000, 6000, 10000, 5100], record),
    ):
        with pytest.raises(ValueError, match="fewer than"):
            call()
    # A spacing of 0 reads no sample: the library says no value.
    record.sample_spacing = 0
    assert raw.loss_lsa2pa(0, [10000, 0], record) == raw.NO_VALUE
