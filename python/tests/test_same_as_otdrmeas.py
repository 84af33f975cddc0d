"""Every number the package gives equals what otdrmeas --json prints, on every sample file and on simulated links."""

from __future__ import annotations

import subprocess

import pytest

import measqelm
from conftest import metres_argument, sample_files

SIMULATED = {
    "demo link": {},
    "fine grid, short pulse": dict(spacing_m=0.25, pulse_ns=20, fibre_end_m=4000.0, range_m=5000.0, seed=7,
                                   events=[measqelm.Splice(1200.0, 0.12), measqelm.Connector(2500.0, 0.4, 50.0)]),
    "coarse grid, long pulse": dict(spacing_m=2.0, pulse_ns=300, seed=11),
    "without an event table": dict(event_table=False, seed=13),
}


@pytest.fixture(scope="module", params=sample_files() + [pytest.param(name, id=name) for name in SIMULATED])
def path(request, tmp_path_factory):
    if request.param in SIMULATED:
        written = tmp_path_factory.mktemp("simulated") / "link.sor"
        measqelm.write_sor(measqelm.simulate(**SIMULATED[request.param]), written)
        return str(written)
    return str(request.param)


@pytest.fixture(scope="module")
def trace(path, tool):
    """The file as the package reads it; a file the tool cannot read must fail the same way here."""
    info = tool("info", path)
    if isinstance(info, tuple):
        status, stderr = info
        with pytest.raises(measqelm.SorError) as refused:
            measqelm.read_sor(path)
        assert f"otdrmeas: {refused.value}" == stderr
        assert status == 1
        pytest.skip(f"otdrmeas and the package both refuse it: {stderr}")
    return measqelm.read_sor(path)


def same(tool_fields: dict, key: str, value, raw=None) -> None:
    assert tool_fields[key] == value, key
    if raw is not None or f"{key}_raw" in tool_fields:
        assert tool_fields[f"{key}_raw"] == raw, f"{key}_raw"


def yes_no(flag: bool) -> str:
    return "yes" if flag else "no"


def caveat_text(caveats: tuple) -> str | None:
    return "; ".join(caveats) or None


def saturation_text(saturated):
    return None if saturated is None else ("saturated" if saturated else "not saturated")


def same_markers(tool_markers: list, markers) -> None:
    assert len(tool_markers) == len(markers)
    for shown, marker in zip(tool_markers, markers):
        same(shown, "position", marker.position_m, marker.position_raw)
        assert shown["sample"] == marker.index


def test_notes(trace, path, otdrmeas):
    shown = subprocess.run([otdrmeas, "info", path], capture_output=True, text=True, check=True).stdout
    assert tuple(line.removeprefix("note: ") for line in shown.splitlines() if line.startswith("note: ")) == trace.notes


def test_info(trace, path, tool):
    info = tool("info", path)
    a = info["acquisition"]
    assert (a["supplier"], a["module"], a["format_version"]) == (trace.supplier, trace.module, trace.format_version)
    assert (a["wavelength"], a["pulse_width"], a["sample_spacing"]) == (
        trace.wavelength_nm, trace.pulse_ns, trace.spacing_m)
    assert (a["samples"], a["group_index"], a["backscatter"]) == (
        trace.samples, trace.group_index, trace.backscatter_db)
    same(a, "first_sample", trace.first_m, trace.record.dist_start)
    same(a, "last_sample", trace.last_m, trace.record.dist_end)
    same(a, "bsc_level", trace.bsc_level_db, trace.bsc_level_raw)
    assert (a["averages"], a["resampled"]) == (trace.averages, yes_no(trace.resampled))
    assert len(trace.levels_raw) == len(trace.distance_m) == trace.samples

    o = info["origin"]
    assert (o["origin"], o["first_sample_time"], o["events_deciding"], o["score"], o["fits"]) == (
        trace.origin.name, trace.origin.first_sample_time, trace.origin.evidential_events, trace.origin.score,
        trace.origin.fits_text)
    assert o["fits"].split(":")[0] == ("undecided" if trace.origin.fits is None else yes_no(trace.origin.fits))
    same(o, "first_sample", trace.origin.first_sample_m, trace.origin.first_sample_raw)

    assert len(info["events"]) == len(trace.file_events)
    for shown, event in zip(info["events"], trace.file_events):
        kind = "reflective, saturated" if event.saturated and not event.end_of_fibre else event.kind
        assert (shown["number"], shown["code"] or None, shown["kind"]) == (event.number, event.code, kind)
        same(shown, "position", event.position_m, event.position_raw)
        same(shown, "loss", event.loss_db, event.loss_raw)
        same(shown, "reflectance", event.reflectance_db, event.reflectance_raw)
        same(shown, "attenuation", event.attenuation_db_per_km, event.attenuation_raw)

    link, file_link = info["link"], trace.file_link
    same(link, "end_to_end_loss", file_link.end_to_end_loss_db, file_link.end_to_end_loss_raw)
    same(link, "end_to_end_from", file_link.end_to_end_from_m, file_link.end_to_end_from_raw)
    same(link, "end_to_end_to", file_link.end_to_end_to_m, file_link.end_to_end_to_raw)
    same(link, "orl", file_link.orl_db, file_link.orl_raw)
    same(link, "orl_from", file_link.orl_from_m, file_link.orl_from_raw)
    same(link, "orl_to", file_link.orl_to_m, file_link.orl_to_raw)

    fibre, ours = info["fibre"], trace.fibre
    same(fibre, "from", ours.from_m, ours.from_raw)
    same(fibre, "to", ours.to_m, ours.to_raw)
    assert (fibre["from_sample"], fibre["to_sample"], fibre["source"]) == (ours.from_sample, ours.to_sample, ours.source)


def same_link(link: dict, ours) -> None:
    """The link summary as otdrmeas prints it."""
    for key in ("end_to_end_loss", "file_end_to_end_loss", "two_point_loss", "orl", "file_orl"):
        same(link, key, getattr(ours, f"{key}_db"), getattr(ours, f"{key}_raw"))
    for key in ("end_to_end_from", "end_to_end_to", "orl_from", "orl_to"):
        same(link, key, getattr(ours, f"{key}_m"), getattr(ours, f"{key}_raw"))
    assert (link["end_to_end_method"], link["end_to_end_difference"], link["orl_difference"]) == (
        ours.end_to_end_method, ours.end_to_end_difference_db, ours.orl_difference_db)
    assert (link["end_to_end_caveats"], link["orl_caveats"]) == (
        caveat_text(ours.end_to_end_caveats), caveat_text(ours.orl_caveats))
    assert link["orl_saturated"] == (None if ours.orl_saturated is None else yes_no(ours.orl_saturated))
    end = "no fibre end: whole trace" if ours.end_saturated is None else yes_no(ours.end_saturated)
    assert link["end_saturated"] == end
    assert (ours.fibre_end is None) == ours.whole_trace == (ours.end_to_end_method is None)
    for key in ("rejected_end_to_end_loss", "orl_without_end", "events_and_lines_loss"):
        same(link, key, getattr(ours, f"{key}_db"), getattr(ours, f"{key}_raw"))
    assert (link["events_and_lines_difference"], link["file_end_to_end_beside"]) == (
        ours.events_and_lines_difference_db, ours.file_end_to_end_beside)
    same(link, "orl_without_end_to", ours.orl_without_end_to_m, ours.orl_without_end_to_raw)
    bound = "at most: a saturated reflection's clipped top"
    assert link["orl_bound"] == (None if ours.orl_raw is None else bound if ours.orl_bound else "no")
    assert link["orl_without_end_bound"] == (
        None if ours.orl_without_end_raw is None else bound if ours.orl_without_end_bound else "no")
    assert (link["end_to_end_fault"], link["orl_without_end_difference"], link["file_orl_beside"]) == (
        ours.end_to_end_fault, ours.orl_without_end_difference_db, ours.file_orl_beside)


@pytest.mark.parametrize("method, analyse", [("lsa", False), ("two-point", False), ("lsa", True)],
                         ids=["lsa", "two-point", "analysed where the file has no table"])
def test_events(trace, path, tool, method, analyse):
    flags = (["--two-point"] if method == "two-point" else []) + (["--analyse"] if analyse else [])
    shown = tool("events", path, *flags)
    report = trace.events(method=method, analyse=analyse)
    assert report.analysed == (analyse and not trace.file_events)
    assert len(shown["events"]) == len(report.events)
    for row, event in zip(shown["events"], report.events):
        assert (row["number"], row["kind"], row["code"]) == (event.number, event.kind, event.code)
        source = "analysis" if report.analysed else "file" if event.markers_from_file else "rule"
        assert row["markers"] == event.marker_source == source
        assert (row["loss_caveats"], row["reflectance_caveats"]) == (
            caveat_text(event.loss_caveats), caveat_text(event.reflectance_caveats))
        same(row, "position", event.position_m, event.position_raw)
        for key in ("splice_loss", "file_loss", "reflectance", "file_reflectance", "loss_before", "loss_after"):
            same(row, key, getattr(event, f"{key}_db"), getattr(event, f"{key}_raw"))
        for key in ("attenuation_before", "file_attenuation"):
            same(row, key, getattr(event, f"{key}_db_per_km"), getattr(event, f"{key}_raw"))
        assert (row["loss_difference"], row["reflectance_difference"]) == (
            event.loss_difference_db,
            event.reflectance_difference_db,
        )
        assert (row["saturated"], row["file_saturated"]) == (yes_no(event.saturated), yes_no(event.file_saturated))
        same(row, "pulse_reflectance", event.pulse_reflectance_db, event.pulse_reflectance_raw)
        assert (row["markers_fallback"], row["pulse_reflectance_difference"], row["file_reflectance_beside"]) == (
            event.markers_fallback, event.pulse_reflectance_difference_db, event.file_reflectance_beside)
    same_link(shown["link"], report.link)


@pytest.mark.parametrize("thresholds", [(), (0.1, -50.0, None)], ids=["the file's thresholds", "thresholds given"])
def test_analyse(trace, path, tool, thresholds):
    flag = ["--thresholds", ",".join("" if t is None else repr(t) for t in thresholds)] if thresholds else []
    shown = tool("analyse", path, *flag)
    analysis = trace.analyse(*thresholds)
    assert len(shown["analysis"]) == len(analysis.events)
    for row, e in zip(shown["analysis"], analysis.events):
        assert (row["number"], row["sample"], row["kind"], row["confidence"], row["echo_of"]) == (
            e.number, e.sample, e.kind, e.confidence, e.echo_of)
        same(row, "position", e.position_m, e.position_raw)
        same(row, "uncertainty", e.uncertainty_m, e.uncertainty_raw)
        same(row, "splice_loss", e.splice_loss_db, e.splice_loss_raw)
        same(row, "reflectance", e.reflectance_db, e.reflectance_raw)
        same(row, "attenuation_before", e.attenuation_before_db_per_km, e.attenuation_before_raw)
        assert row["saturated"] == yes_no(e.saturated)
        assert row["markers"] == " ".join(str(m.index) for m in e.markers)
        assert e.markers[0].position_raw == e.position_raw
    matches = shown.get("comparison", [])  # otdrmeas leaves it out for a file without a table
    assert len(matches) == len(analysis.comparison) and bool(matches) == bool(trace.file_events)
    for row, m in zip(matches, analysis.comparison):
        assert (row["status"], row["file_number"], row["number"], row["sample_difference"]) == (
            m.status, m.file_number, m.number, m.sample_difference)
        same(row, "file_position", m.file_position_m, m.file_position_raw)
        same(row, "position", m.position_m, m.position_raw)
        same(row, "position_difference", m.position_difference_m, m.position_difference_raw)
        same(row, "loss_difference", m.loss_difference_db, m.loss_difference_raw)
        same(row, "reflectance_difference", m.reflectance_difference_db, m.reflectance_difference_raw)
    same_link(shown["link"], analysis.link)
    assert shown["settings"] == {"noise": analysis.noise_db, "thresholds": analysis.thresholds.text}


def test_analysis_counts(trace, path, tool):
    """The scorecard beside the file's table, as otdrmeas sums it over files (here the same file twice)."""
    summary = tool("analyse", path, path)["summary"]["summary"]
    analysis = trace.analyse()
    assert summary["detected"] == 2 * len(analysis.events)
    score = analysis.score
    for key in ("tables", "required", "found", "extra", "beyond_end", "with_end", "ends_within", "ends_missing"):
        assert summary[key] == 2 * getattr(score, key), key
    assert summary["missed"] == 2 * (score.required - score.found)
    if score.median_loss_difference_db is None:
        assert summary["median_loss_difference"] is None
    else:
        assert summary["median_loss_difference"] == pytest.approx(score.median_loss_difference_db)


def test_saturation(trace, path, tool):
    shown = tool("saturation", path)["saturation"]
    s = trace.saturation()
    same(shown, "saturation_level", s.level_db, s.level_raw)
    same(shown, "highest_level", s.highest_level_db, s.highest_level_raw)
    assert (shown["gain_mode"], shown["calc_mode"], shown["marked_samples"]) == (
        s.gain_mode, s.calc_mode, s.marked_samples)


def marker_pairs(trace) -> list[tuple[float, float]]:
    """Pairs across the trace: its first stretch, most of it, and one given far marker first."""
    span = trace.last_m - trace.first_m
    return [
        (trace.first_m, trace.first_m + 0.05 * span),
        (trace.first_m + 0.1137 * span, trace.first_m + 0.6 * span),
        (trace.first_m + 0.9 * span, trace.first_m + 0.3 * span),
    ]


def test_loss_and_orl_at_markers_in_metres_and_indices(trace, path, tool):
    for a, b in marker_pairs(trace):
        for method, flag in (("lsa", []), ("two-point", ["--two-point"])):
            by_metres = trace.loss(a, b, method=method)
            by_index = trace.loss(by_metres.far.index, by_metres.near.index, method=method, index=True)
            for result, arguments in (
                (by_metres, [metres_argument(a), metres_argument(b)]),
                (by_index, [str(by_metres.far.index), str(by_metres.near.index)]),
            ):
                shown = tool("loss", path, *arguments, *flag)
                same_markers(shown["markers"], [result.near, result.far])
                s = shown["section"]
                same(s, "distance", result.distance_m, result.distance_raw)
                same(s, "loss", result.loss_db, result.loss_raw)
                same(s, "loss_per_km", result.loss_per_km_db, result.loss_per_km_raw)
                same(s, "return_loss", result.return_loss_db, result.return_loss_raw)
                assert s["saturation"] == saturation_text(result.saturated)
                assert (s["slope"], s["ref_level"]) == (result.slope_db_per_km, result.ref_level_db)
        orl = trace.orl(a, b)
        shown = tool("orl", path, metres_argument(a), metres_argument(b))
        same_markers(shown["markers"], [orl.near, orl.far])
        same(shown["return_loss"], "return_loss", orl.return_loss_db, orl.return_loss_raw)
        assert shown["return_loss"]["saturation"] == saturation_text(orl.saturated)


def test_event_at_each_events_markers(trace, path, tool):
    for compared in trace.events().events:
        markers = compared.markers
        for method, flag in (("lsa", []), ("two-point", ["--two-point"])):
            by_metres = trace.event(*(m.position_m for m in markers), method=method)
            by_index = trace.event(*(m.index for m in by_metres.markers), method=method, index=True)
            for result, arguments in (
                (by_metres, [metres_argument(m.position_m) for m in markers]),
                (by_index, [str(m.index) for m in by_metres.markers]),
            ):
                shown = tool("event", path, *arguments, *flag)
                same_markers(shown["markers"], result.markers)
                e = shown["event"]
                for key in ("splice_loss", "reflectance", "peak_height", "loss_before", "loss_after"):
                    same(e, key, getattr(result, f"{key}_db"), getattr(result, f"{key}_raw"))
                assert e["saturated"] == yes_no(result.saturated)
                assert (e["slope_before"], e["slope_after"]) == (
                    result.slope_before_db_per_km,
                    result.slope_after_db_per_km,
                )
