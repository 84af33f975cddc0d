"""Acceptance from Python: the verdicts and the PDF are otdrmeas's, and limits are refused where otdrmeas refuses them."""

from __future__ import annotations

import subprocess

import pytest

import measqelm
from conftest import SAMPLES


def pdf_text(path) -> str:
    return subprocess.run(["pdftotext", "-layout", str(path), "-"], capture_output=True, text=True, check=True).stdout


def same_verdict(ours: measqelm.Verdict, shown: dict) -> None:
    assert (ours.quantity, ours.field, ours.bound, ours.origin, ours.outcome) == (
        shown["quantity"], shown["limit_field"], shown["bound"], shown["origin"], shown["verdict"])
    assert (ours.value, ours.limit, ours.unit) == (shown["value"], shown["limit"], shown["unit"])
    assert (ours.note or None) == shown["note"]


def test_the_report_is_otdrmeas_report(tool, otdrmeas, demo_link, tmp_path):
    """The same files give the same PDF text, the same sum and every verdict the same."""
    paths = [str(demo_link)] + ([str(SAMPLES)] if SAMPLES.is_dir() else [])
    ours = measqelm.report(paths, tmp_path / "ours.pdf", limits="iec-14763-3")
    shown = tool("report", *paths, "-o", str(tmp_path / "tool.pdf"), "--limits", "iec-14763-3")
    assert pdf_text(tmp_path / "ours.pdf") == pdf_text(tmp_path / "tool.pdf")

    s = shown["summary"]["summary"]
    assert (ours.summary.fibres, ours.summary.passed, ours.summary.failed, ours.summary.not_judged) == (
        s["fibres"], s["passed"], s["failed"], s["not_judged"])
    assert ours.summary.verdicts_failed == s["verdicts_failed"]
    files = shown["files"] if "files" in shown else [shown]
    assert [f.path for f in ours.fibres] == [f["file"] for f in files]
    for fibre, data in zip(ours.fibres, files):
        assert fibre.outcome == data["fibre"]["outcome"]
        verdicts = [v for e in fibre.events for v in e.verdicts]
        verdicts += [s.verdict for s in fibre.sections] + list(fibre.link)
        assert len(verdicts) == len(data["verdicts"]), fibre.path
        for v, row in zip(verdicts, data["verdicts"]):
            same_verdict(v, row)


def test_events_and_analyse_carry_the_verdicts(tool, demo_link):
    """The demo link's 0.15 dB splice fails the long-haul 0.1 dB; each event's verdicts are otdrmeas's columns."""
    trace = measqelm.read_sor(demo_link)
    for ours, shown, table in (
        (trace.events(limits="long-haul"), tool("events", str(demo_link), "--limits", "long-haul"), "events"),
        (trace.analyse(limits="long-haul"), tool("analyse", str(demo_link), "--limits", "long-haul"), "analysis"),
    ):
        assert ours.acceptance.outcome == shown["acceptance"]["outcome"] == "fail"
        for event, row in zip(ours.events, shown[table]):
            loss = [v for v in event.verdicts if v.quantity == "loss"]
            assert (loss[0].outcome if loss else None) == row["loss_verdict"]
    assert trace.events().acceptance is None and trace.events().events[0].verdicts == ()


def test_limits_from_presets_files_and_text(tmp_path):
    """A file over its base field by field; a malformed one refused with its line and field."""
    site = tmp_path / "site.toml"
    site.write_text('base = "long-haul"\n[splice]\nloss_max = 0.08\n')
    limits = measqelm.limits(site)
    assert limits.layers == ("long-haul", str(site))
    entries = {e.field: e for e in limits.entries}
    assert (entries["splice.loss_max"].value, entries["splice.loss_max"].origin) == (0.08, f"{site} line 3")
    assert (entries["link.orl_min"].value, entries["link.orl_min"].origin) == (30.0, "long-haul")
    alone = {e.field: e.value for e in measqelm.parse_limits("[link]\norl_min = 27\n", base=None).entries}
    assert alone == {"link.orl_min": 27.0, "section.min_length": 0.5}
    assert 'name = "tia-568.3-d"' in measqelm.preset_text("tia-568.3-d")

    site.write_text("[connector]\nreflectance = -40\n")
    with pytest.raises(measqelm.LimitsError) as refused:
        measqelm.limits(site)
    assert (refused.value.line, refused.value.field) == (2, "connector.reflectance")
    assert isinstance(refused.value, ValueError)
    with pytest.raises(measqelm.LimitsError, match="no such preset"):
        measqelm.limits("tia")
