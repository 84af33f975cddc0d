"""Simulated links: the truth they carry, measured back through the file they are written as."""

from __future__ import annotations

import subprocess

import numpy as np
import pytest

import measqelm


def test_the_demo_link_measures_back_to_its_truth():
    trace = measqelm.simulate()
    truth = trace.truth
    assert [event.kind for event in truth.events] == ["splice", "connector", "splice", "splice", "fibre end"]
    report = trace.events()
    for true, measured in zip(truth.events, report.events):
        assert abs(measured.position_m - true.position_m) < 0.03
        if true.kind != "fibre end":
            assert abs(measured.splice_loss_db - true.loss_db) <= 0.01
    connector = report.events[1]
    assert abs(connector.reflectance_db + truth.events[1].reflectance_db) <= 0.3
    orl = trace.orl(100.0, 19900.0)
    assert abs(orl.return_loss_db - truth.return_loss_db(100.0, 19900.0)) <= 0.2


def test_the_model_is_the_demo_link_with_the_callers_changes():
    trace = measqelm.simulate(fibre_end_m=4000.0, range_m=5000.0, spacing_m=0.5,
                              events=[measqelm.Splice(1000.0, 0.2), measqelm.Connector(2500.0, 0.5, 40.0)], seed=3)
    model = trace.truth.model
    defaults = measqelm.demo_link_model()
    assert (model["fibre_end_m"], model["spacing_m"], model["seed"]) == (4000.0, 0.5, 3)
    assert (model["pulse_ns"], model["attenuation_db_per_km"]) == (
        defaults["pulse_ns"], defaults["attenuation_db_per_km"])
    assert model["events"] == [("splice", 1000.0, 0.2, None), ("connector", 2500.0, 0.5, 40.0)]
    assert trace.samples == 10001 and trace.record.sample_spacing == 50


def test_a_seed_gives_one_trace_everywhere():
    first, again, other = (measqelm.simulate(range_m=3000.0, fibre_end_m=2500.0, events=[], seed=s) for s in (5, 5, 6))
    assert np.array_equal(first.levels_raw, again.levels_raw)
    assert not np.array_equal(first.levels_raw, other.levels_raw)


@pytest.mark.parametrize(
    "changes, error, says",
    [
        (dict(fibre_end_m=30000.0), ValueError, "fibre end"),
        (dict(events=[measqelm.Splice(21000.0, 0.1)]), ValueError, "every event"),
        (dict(events=[("splice", 1000.0, 0.1)]), TypeError, "measqelm.Splice or a measqelm.Connector"),
    ],
    ids=["fibre past the range", "event past the fibre end", "not an event"],
)
def test_models_the_simulator_refuses(changes, error, says):
    with pytest.raises(error, match=says):
        measqelm.simulate(**changes)


def test_write_sor_writes_what_read_sor_reads(tmp_path):
    trace = measqelm.simulate(range_m=3000.0, fibre_end_m=2500.0, events=[measqelm.Splice(1000.0, 0.1)], seed=9)
    path = tmp_path / "link.sor"
    measqelm.write_sor(trace, path)
    back = measqelm.read_sor(path)
    assert np.array_equal(back.levels_raw, trace.levels_raw)
    assert back.file_events == trace.file_events
    with pytest.raises(ValueError, match="cannot write"):
        measqelm.write_sor(trace, tmp_path / "no such folder" / "link.sor")


@pytest.mark.parametrize(
    "options, changes",
    [
        ([], {}),
        (["--length", "4000", "--range", "5000", "--spacing", "0.5", "--pulse", "30", "--seed", "3",
          "--splice", "1000m:0.2", "--connector", "2.5km:0.5:40"],
         dict(fibre_end_m=4000.0, range_m=5000.0, spacing_m=0.5, pulse_ns=30, seed=3,
              events=[measqelm.Splice(1000.0, 0.2), measqelm.Connector(2500.0, 0.5, 40.0)])),
        (["--no-event-table"], dict(event_table=False)),
    ],
    ids=["the demo link", "a link of the caller's", "without an event table"],
)
def test_the_same_link_as_otdrmeas_simulate_writes(otdrmeas, tmp_path, options, changes):
    by_tool = tmp_path / "tool.sor"
    subprocess.run([otdrmeas, "simulate", "-o", str(by_tool), *options], check=True, capture_output=True)
    ours = tmp_path / "package.sor"
    measqelm.write_sor(measqelm.simulate(**changes), ours)
    assert ours.read_bytes() == by_tool.read_bytes()
