"""A trace file read and mapped for measurement: its acquisition, samples, event table, and the measurements at markers."""

from __future__ import annotations

import dataclasses
import operator
import os
from functools import cached_property
from typing import Optional, Union

import numpy as np

from . import _measqelm
from .acceptance import Acceptance, acceptance_of, resolve
from .frames import ResultTable
from .plotting import plot_trace
from .results import (
    AnalysedEvent,
    Analysis,
    AnalysisScore,
    ComparedEvent,
    EventMatch,
    EventResult,
    EventsReport,
    FibreSpan,
    FileEvent,
    FileLink,
    LinkSummary,
    Marker,
    ReturnLoss,
    Saturation,
    SectionLoss,
    Thresholds,
    TimeOrigin,
    level_db,
    metres,
    finite_db,
    present,
    reflectance_db,
    slope_db_per_km,
)

METHODS = ("lsa", "two-point")


def _two_point(method: str) -> bool:
    if method not in METHODS:
        raise ValueError(f"method is 'lsa' (least squares) or 'two-point', not {method!r}")
    return method == "two-point"


def _kind(event: dict) -> str:
    if event["end_of_fibre"]:
        return "end"
    return "reflective" if event["reflective"] else "non-reflective"


def _saturated(sat_state: int) -> Optional[bool]:
    return None if sat_state == 0 else sat_state == 2


class Trace:
    """A trace file read and mapped onto the measurement library's record.

    Positions are in the file's own distance origin, where its event times
    count from (``origin``), as ``otdrmeas`` takes them: markers are metres
    by default, or relative sample indices (0 is the first sample) with
    ``index=True``. Every read and measurement releases the GIL, so threads
    read and measure in parallel.
    """

    def __init__(self, file: _measqelm.TraceFile):
        self._file = file
        self._record = file.record
        a = file.acquisition
        self.path: str = file.path
        self.supplier: str = a["supplier"]
        self.module: str = a["module"]
        self.format_version: int = a["format_version"]
        #: the actual wavelength, the makers' departures undone
        self.wavelength_nm: float = a["wavelength_nm"]
        self.pulse_ns: int = a["pulse_width_ns"]
        #: the file's own sample spacing (the record's grid is whole 0.01 m: see ``resampled``)
        self.spacing_m: float = a["sample_spacing_m"]
        self.samples: int = a["samples"]
        #: positions of the first and the last sample, in the file's own distance origin
        self.first_m: float = metres(a["first_sample"])
        self.last_m: float = metres(a["last_sample"])
        self.group_index: float = a["group_index"]
        #: the backscatter coefficient at 1 ns, negative
        self.backscatter_db: float = a["backscatter_db"]
        #: the backscatter term for the pulse in use, as reflectance and return loss take it
        self.bsc_level_db: float = -a["bsc_level"] / 1000.0
        self.bsc_level_raw: int = a["bsc_level"]
        self.averages: int = a["averages"]
        #: the file's noise floor on the record's level scale, when it gives one
        self.noise_floor_db: Optional[float] = level_db(a["noise_floor"])
        self.noise_floor_raw: Optional[int] = a["noise_floor"]
        #: True when the record's samples were interpolated on the whole-0.01 m grid
        self.resampled: bool = a["resampled"]
        origin = file.origin
        #: where the file's event times count from, and why
        self.origin = TimeOrigin(
            name=origin["name"],
            first_sample_time=origin["first_sample_time"],
            first_sample_m=self.first_m,
            first_sample_raw=a["first_sample"],
            evidential_events=origin["evidential_events"],
            score=origin["score"],
            fits=origin["fits"] if origin["evidential_events"] else None,
            fits_text=origin["fits_text"],
            explanation=origin["explanation"],
        )
        #: for people, as otdrmeas info prints them: the blocks the reader kept as they stood, the origin's
        #: explanation, what the reader undid in the file (makers' departures from the format)
        self.notes: tuple[str, ...] = (*file.read_notes, origin["explanation"], *file.quirks)

    def __repr__(self) -> str:
        return (
            f"<measqelm.Trace {self.path!r}: {self.wavelength_nm:g} nm, {self.pulse_ns} ns, "
            f"{self.samples} samples, {self.first_m:.2f} m .. {self.last_m:.2f} m, {len(self.file_events)} events>"
        )

    # The samples -----------------------------------------------------------

    @property
    def levels_raw(self) -> np.ndarray:
        """The record's level samples (uint16, 0.001 dB, larger is more power): a read-only view, no copy."""
        return self._file.levels

    @property
    def linear_raw(self) -> np.ndarray:
        """The record's linear words (uint32) that the return loss integrates: a read-only view, no copy."""
        return self._file.linear

    @cached_property
    def levels_db(self) -> np.ndarray:
        """The level samples in dB (float64, computed once from ``levels_raw``)."""
        levels = self.levels_raw / 1000.0
        levels.flags.writeable = False
        return levels

    @cached_property
    def distance_m(self) -> np.ndarray:
        """Each sample's position in metres (float64), in the file's own distance origin."""
        distance = self._file.positions / 100.0
        distance.flags.writeable = False
        return distance

    @property
    def file_levels_raw(self) -> np.ndarray:
        """The file's own samples on the record's level scale, before any resampling: a read-only view."""
        return self._file.file_levels

    @property
    def record(self) -> _measqelm.Record:
        """A copy of the mapped record for ``measqelm.raw``; its arrays are this trace's (kept alive with it)."""
        return self._file.record

    # The file's own tables -------------------------------------------------

    @cached_property
    def file_events(self) -> ResultTable:
        """The file's event table (of FileEvent), as the instrument wrote it, on the record's positions.

        A tuple of its rows; ``to_pandas()`` gives it as a DataFrame.
        """
        return ResultTable(
            (
                FileEvent(
                number=e["number"],
                position_m=metres(e["position"]),
                position_raw=e["position"],
                index=e["index"],
                code=e["code"],
                kind=_kind(e),
                reflective=e["reflective"],
                saturated=e["saturated"],
                end_of_fibre=e["end_of_fibre"],
                loss_db=level_db(e["loss"]),
                loss_raw=e["loss"],
                reflectance_db=reflectance_db(e["reflectance"]),
                reflectance_raw=e["reflectance"],
                attenuation_db_per_km=level_db(e["lead_in_attenuation"]),
                attenuation_raw=e["lead_in_attenuation"],
                )
                for e in self._file.events
            ),
            FileEvent,
        )

    @cached_property
    def fibre(self) -> FibreSpan:
        """Where the fibre lies: from the launch's dead zone to the fibre end's foot (the viewer's markers A and B).

        The end is the file's table's, else the automatic analysis's; as
        ``otdrmeas info`` prints it (table ``fibre``).
        """
        span = self._file.fibre_span()
        return FibreSpan(
            from_m=metres(span["launch_end_position"]),
            from_raw=span["launch_end_position"],
            from_sample=span["launch_end"],
            to_m=metres(span["end_foot_position"]),
            to_raw=span["end_foot_position"],
            to_sample=span["end_foot"],
            source=span["source"],
            view_from_sample=span["view_from"],
            view_to_sample=span["view_to"],
        )

    def plot(self, ax=None, *, view: str = "fibre", events: bool = True):
        """Draws the trace with matplotlib and returns the axes (a new figure's when `ax` is None); needs matplotlib.

        The levels in dB over distance in metres, the file's events as
        numbered dotted lines (``events``), markers A and B where the fibre
        lies (``fibre``). ``view`` "fibre" shows the launch to a little past
        the fibre end's foot, as the viewer opens a file; "all" the whole
        acquisition.
        """
        return plot_trace(self, ax, view=view, events=events)

    @cached_property
    def file_link(self) -> FileLink:
        """The file's link summary: its end-to-end loss and ORL, and their markers."""
        link = self._file.link
        orl = link["orl"]
        orl_from, orl_to = link["orl_markers"] if orl is not None else (None, None)
        start, end = link["end_to_end_markers"]
        return FileLink(
            end_to_end_loss_db=level_db(link["end_to_end_loss"]),
            end_to_end_loss_raw=link["end_to_end_loss"],
            end_to_end_from_m=metres(start),
            end_to_end_from_raw=start,
            end_to_end_to_m=metres(end),
            end_to_end_to_raw=end,
            orl_db=level_db(orl),
            orl_raw=orl,
            orl_from_m=metres(orl_from),
            orl_from_raw=orl_from,
            orl_to_m=metres(orl_to),
            orl_to_raw=orl_to,
        )

    # Measurements at markers -----------------------------------------------

    def _marker(self, value: Union[float, int], index: bool) -> Marker:
        """A marker's position: metres, or with ``index`` a relative sample index; ValueError outside the trace."""
        if index:
            position = _measqelm.marker_at_index(self._record, operator.index(value))
            given = f"sample {value}"
        else:
            position = _measqelm.marker_at_metres(self._record, float(value))
            given = f"{value} m"
        if position is None:
            raise ValueError(
                f"marker {given} lies outside the trace ({self.first_m:.2f} m .. {self.last_m:.2f} m, "
                f"samples 0 .. {self.samples - 1})"
            )
        return Marker(metres(position), position, self._index_of(position))

    def _index_of(self, position: int) -> int:
        return _measqelm.index_of_position(self._record, position)

    def _pair(self, a: Union[float, int], b: Union[float, int], index: bool) -> tuple[Marker, Marker]:
        near, far = sorted((self._marker(a, index), self._marker(b, index)), key=lambda m: m.position_raw)
        return near, far

    def loss(
        self, a: Union[float, int], b: Union[float, int], *, method: str = "lsa", index: bool = False
    ) -> SectionLoss:
        """Section loss, loss per km and return loss between two markers, in either order.

        ``method`` is "lsa" (the least-squares line through every sample
        between them) or "two-point" (the line through the two marker
        samples). The loss is the level at the near marker less the level
        at the far one along the line.
        """
        near, far = self._pair(a, b, index)
        r = _measqelm.measure_section(self._record, near.position_raw, far.position_raw, _two_point(method))
        loss, per_km, return_loss = present(r.loss), present(r.loss_per_km), present(r.return_loss)
        return SectionLoss(
            near=near,
            far=far,
            method=method,
            distance_m=metres(r.distance),
            distance_raw=r.distance,
            loss_db=level_db(loss),
            loss_raw=loss,
            loss_per_km_db=level_db(per_km),
            loss_per_km_raw=per_km,
            return_loss_db=level_db(return_loss),
            return_loss_raw=return_loss,
            saturated=_saturated(r.sat_state),
            sat_state=r.sat_state,
            slope_db_per_km=slope_db_per_km(r.slope, self._record.sample_spacing),
            ref_level_db=finite_db(r.ref_level),
            slope_raw=r.slope,
            ref_level_raw=r.ref_level,
        )

    def event(
        self,
        m0: Union[float, int],
        m1: Union[float, int],
        m2: Union[float, int],
        m3: Union[float, int],
        m4: Union[float, int],
        m5: Union[float, int],
        *,
        method: str = "lsa",
        index: bool = False,
    ) -> EventResult:
        """The event measurement: m0 the event, m1..m2 line 1 before it, m3..m4 line 2 after it, m5 the peak's top.

        Splice loss is line 1 less line 2 at the event; reflectance from
        the peak's height above the event; ``saturated`` when the peak
        reached the receiver's saturation.
        """
        markers = tuple(self._marker(m, index) for m in (m0, m1, m2, m3, m4, m5))
        r = _measqelm.measure_event(self._record, [m.position_raw for m in markers], _two_point(method))
        spacing = self._record.sample_spacing
        splice, refl, peak = present(r.splice_loss), present(r.reflectance), present(r.peak_height)
        before, after = present(r.loss_before), present(r.loss_after)
        return EventResult(
            markers=markers,
            method=method,
            splice_loss_db=level_db(splice),
            splice_loss_raw=splice,
            reflectance_db=reflectance_db(refl),
            reflectance_raw=refl,
            saturated=bool(r.saturated),
            peak_height_db=level_db(peak),
            peak_height_raw=peak,
            loss_before_db=level_db(before),
            loss_before_raw=before,
            loss_after_db=level_db(after),
            loss_after_raw=after,
            slope_before_db_per_km=slope_db_per_km(r.slope_before, spacing),
            slope_after_db_per_km=slope_db_per_km(r.slope_after, spacing),
            slope_before_raw=r.slope_before,
            ref_level_before_raw=r.ref_level_before,
            slope_after_raw=r.slope_after,
            ref_level_after_raw=r.ref_level_after,
        )

    def orl(self, a: Union[float, int], b: Union[float, int], *, index: bool = False) -> ReturnLoss:
        """Total return loss of the stretch between two markers, in either order, and its saturation state."""
        near, far = self._pair(a, b, index)
        value, state = _measqelm.measure_return_loss(self._record, near.position_raw, far.position_raw)
        return ReturnLoss(
            near=near,
            far=far,
            return_loss_db=level_db(value),
            return_loss_raw=value,
            saturated=_saturated(state),
            sat_state=state,
        )

    def saturation(self) -> Saturation:
        """The receiver's saturation level, the trace's strongest sample and its samples marked saturated."""
        level, highest, marked = _measqelm.summarise_saturation(self._record)
        return Saturation(
            level_db=level_db(level),
            level_raw=level,
            highest_level_db=level_db(highest),
            highest_level_raw=highest,
            gain_mode=self._record.gain_mode,
            calc_mode=self._record.calc_mode,
            marked_samples=marked,
        )

    def accept(self, limits=None, *, analyse: bool = False, method: str = "lsa") -> Acceptance:
        """The trace judged against ``limits`` (a preset's name, a limits file, Limits; the default preset for None).

        At the events of the file's table measured with ``method``, or with
        ``analyse`` (and for a file without a table) at the events the
        analysis detects; as ``otdrmeas report`` judges each file. Raises
        ``LimitsError`` for limits that cannot be used.
        """
        return acceptance_of(self._file.accept(resolve(limits)._limits, analyse, _two_point(method)))

    def events(self, *, method: str = "lsa", analyse: bool = False, limits=None) -> EventsReport:
        """Every event of the file's table measured at its markers beside the instrument's values, and the link.

        The file's own markers are used where they describe two lines
        within the trace, else the window rule places them (see docs/otdrmeas.md).
        With ``analyse``, a file without an event table is measured at the
        events the automatic analysis finds (at the file's thresholds, at
        the analysis's markers), as ``otdrmeas events --analyse``; the
        report's ``analysed`` says so. With ``limits`` each event carries
        its verdicts and the report the link's ``acceptance``, as
        ``otdrmeas events --limits``.
        """
        compared = self._file.compare(_two_point(method), analyse)
        spacing = self._record.sample_spacing
        accepted = None
        if limits is not None:
            accepted = self.accept(limits, analyse=analyse and not self.file_events, method=method)
        events = tuple(self._compared_event(e, spacing) for e in compared["events"])
        return EventsReport(
            path=self.path,
            method=method,
            analysed=compared["analysed"],
            events=_with_verdicts(ResultTable(events, ComparedEvent), accepted),
            link=_link_summary(compared["link"]),
            largest_loss_difference_db=compared["largest_loss_difference_db"],
            largest_reflectance_difference_db=compared["largest_reflectance_difference_db"],
            acceptance=accepted,
        )

    def analyse(
        self,
        splice_db: Optional[float] = None,
        reflectance_db: Optional[float] = None,
        end_db: Optional[float] = None,
        *,
        limits=None,
    ) -> Analysis:
        """The automatic event analysis: every splice, gain, reflection, echo and the fibre end found on the trace.

        Each event is measured by the library at the markers the analysis
        places, with least-squares lines, and set beside the file's own
        table, as ``otdrmeas analyse`` does. The thresholds are in dB: the
        splice (non-reflective loss or gain) threshold, the reflectance
        threshold (either sign: -65 and 65 are the same) and the
        end-of-fibre threshold; each left None is the file's own, or the
        default where the file stores none (0.05 dB, -65 dB, 3 dB). Raises
        ValueError for a threshold that is 0, not finite, or above 65.535
        dB. With ``limits`` each event carries its verdicts and the result
        the link's ``acceptance``, as ``otdrmeas analyse --limits``.
        Releases the GIL while it analyses.
        """
        judged_by = None if limits is None else resolve(limits)._limits
        fields = self._file.analyse(splice_db, reflectance_db, end_db, judged_by)
        accepted = None if fields["acceptance"] is None else acceptance_of(fields["acceptance"])
        events = _with_verdicts(
            ResultTable((self._analysed_event(k, e) for k, e in enumerate(fields["events"])), AnalysedEvent), accepted
        )
        return Analysis(
            path=self.path,
            events=events,
            comparison=ResultTable((self._event_match(m, events) for m in fields["matches"]), EventMatch),
            link=_link_summary(fields["link"]),
            score=_analysis_score(fields["score"]),
            found=fields["found"],
            found_within_2_samples=fields["found_within_2_samples"],
            missed=fields["missed"],
            below_thresholds=fields["below_thresholds"],
            added_by_hand=fields["added_by_hand"],
            extra=fields["extra"],
            noise_db=fields["noise_db"],
            thresholds=_thresholds(fields),
            acceptance=accepted,
        )

    def _analysed_event(self, k: int, e: dict) -> AnalysedEvent:
        echo_of = e["echo_of"]
        return AnalysedEvent(
            number=k + 1,
            sample=e["index"],
            position_m=metres(e["position"]),
            position_raw=e["position"],
            uncertainty_m=metres(e["uncertainty"]),
            uncertainty_raw=e["uncertainty"],
            kind=e["kind"],
            confidence=e["confidence"],
            splice_loss_db=level_db(e["splice_loss"]),
            splice_loss_raw=e["splice_loss"],
            reflectance_db=reflectance_db(e["reflectance"]),
            reflectance_raw=e["reflectance"],
            saturated=e["saturated"],
            attenuation_before_db_per_km=level_db(e["attenuation_before"]),
            attenuation_before_raw=e["attenuation_before"],
            echo_of=None if echo_of is None else echo_of + 1,
            markers=tuple(Marker(metres(p), p, self._index_of(p)) for p in e["markers"]),
        )

    def _event_match(self, m: dict, events: tuple[AnalysedEvent, ...]) -> EventMatch:
        file = None if m["file_event"] is None else self.file_events[m["file_event"]]
        found = None if m["analysed_event"] is None else events[m["analysed_event"]]
        return EventMatch(
            status=m["status"],
            file_number=file.number if file else None,
            file_position_m=file.position_m if file else None,
            file_position_raw=file.position_raw if file else None,
            number=found.number if found else None,
            position_m=found.position_m if found else None,
            position_raw=found.position_raw if found else None,
            sample_difference=m["index_difference"],
            position_difference_m=metres(m["position_difference"]),
            position_difference_raw=m["position_difference"],
            loss_difference_db=level_db(m["loss_difference"]),
            loss_difference_raw=m["loss_difference"],
            reflectance_difference_db=reflectance_db(m["reflectance_difference"]),
            reflectance_difference_raw=m["reflectance_difference"],
        )

    def _compared_event(self, e: dict, spacing: int) -> ComparedEvent:
        result = e["result"]
        return ComparedEvent(
            number=e["number"],
            position_m=metres(e["position"]),
            position_raw=e["position"],
            kind=e["kind"],
            code=e["code"],
            fibre_end=e["fibre_end"],
            past_end=e["past_end"],
            markers_from_file=e["markers_from_file"],
            marker_source=e["marker_source"],
            markers=tuple(Marker(metres(p), p, self._index_of(p)) for p in e["markers"]),
            splice_loss_db=level_db(e["splice_loss"]),
            splice_loss_raw=e["splice_loss"],
            file_loss_db=level_db(e["file_loss"]),
            file_loss_raw=e["file_loss"],
            loss_difference_db=e["loss_difference_db"],
            reflectance_db=reflectance_db(e["measured_reflectance"]),
            reflectance_raw=e["measured_reflectance"],
            file_reflectance_db=reflectance_db(e["reflectance"]),
            file_reflectance_raw=e["reflectance"],
            reflectance_difference_db=e["reflectance_difference_db"],
            saturated=e["measured_saturated"],
            file_saturated=e["saturated"],
            loss_before_db=level_db(present(result.loss_before)),
            loss_before_raw=present(result.loss_before),
            loss_after_db=level_db(present(result.loss_after)),
            loss_after_raw=present(result.loss_after),
            attenuation_before_db_per_km=level_db(e["attenuation_before"]),
            attenuation_before_raw=e["attenuation_before"],
            file_attenuation_db_per_km=level_db(e["file_attenuation"]),
            file_attenuation_raw=e["file_attenuation"],
            loss_caveats=tuple(e["loss_caveats"]),
            reflectance_caveats=tuple(e["reflectance_caveats"]),
            markers_fallback=e["markers_fallback"],
            in_launch_dead_zone=e["in_launch_dead_zone"],
            pulse_reflectance_db=reflectance_db(e["pulse_reflectance"]),
            pulse_reflectance_raw=e["pulse_reflectance"],
            pulse_reflectance_difference_db=e["pulse_reflectance_difference_db"],
            file_reflectance_beside=e["file_reflectance_beside"],
        )

    # The file itself -------------------------------------------------------

    def to_bytes(self) -> bytes:
        """The trace file's bytes as the file layer writes it (a file read unchanged gives its own bytes back)."""
        return self._file.to_bytes()


def _with_verdicts(events: ResultTable, accepted: Optional[Acceptance]) -> ResultTable:
    """The events, each with its verdicts: the acceptance's events are the same events in the same order."""
    if accepted is None:
        return events
    judged = (dataclasses.replace(e, verdicts=j.verdicts) for e, j in zip(events, accepted.events))
    return ResultTable(judged, events.row_type)


def _thresholds(analysis: dict) -> Thresholds:
    splice, reflectance, end = analysis["thresholds"]
    return Thresholds(
        splice_loss_db=level_db(splice),
        splice_loss_raw=splice,
        reflectance_db=reflectance_db(reflectance),
        reflectance_raw=reflectance,
        end_of_fibre_db=level_db(end),
        end_of_fibre_raw=end,
        text=analysis["thresholds_text"],
    )


def _analysis_score(score: dict) -> AnalysisScore:
    """The binding's scorecard, the median in dB."""
    median = score["median_loss_difference"]
    return AnalysisScore(
        tables=score["tables"],
        required=score["required"],
        found=score["found"],
        extra=score["extra"],
        beyond_end=score["beyond_end"],
        with_end=score["with_end"],
        ends_within=score["ends_within"],
        ends_missing=score["ends_missing"],
        nonreflective_ends=score["nonreflective_ends"],
        nonreflective_ends_within=score["nonreflective_ends_within"],
        median_loss_difference_db=None if median is None else median / 1000.0,
    )


def _link_summary(link: dict) -> LinkSummary:
    """The binding's link summary in the package's units (end-to-end values None without a fibre end)."""
    has_end = link["fibre_end"] is not None
    return LinkSummary(
        fibre_end=link["fibre_end"],
        end_to_end_loss_db=level_db(link["end_to_end_loss"]),
        end_to_end_loss_raw=link["end_to_end_loss"],
        end_to_end_method=link["end_to_end_method"],
        end_to_end_from_m=metres(link["end_to_end_from"]) if has_end else None,
        end_to_end_from_raw=link["end_to_end_from"] if has_end else None,
        end_to_end_to_m=metres(link["end_to_end_to"]) if has_end else None,
        end_to_end_to_raw=link["end_to_end_to"] if has_end else None,
        file_end_to_end_loss_db=level_db(link["file_end_to_end_loss"]),
        file_end_to_end_loss_raw=link["file_end_to_end_loss"],
        end_to_end_difference_db=link["end_to_end_difference_db"],
        events_and_lines_loss_db=level_db(link["events_and_lines_loss"]),
        events_and_lines_loss_raw=link["events_and_lines_loss"],
        events_and_lines_difference_db=link["events_and_lines_difference_db"],
        file_end_to_end_beside=link["file_end_to_end_beside"],
        end_to_end_caveats=tuple(link["end_to_end_caveats"]),
        two_point_loss_db=level_db(link["two_point_loss"]),
        two_point_loss_raw=link["two_point_loss"],
        orl_db=level_db(link["orl"]),
        orl_raw=link["orl"],
        orl_from_m=metres(link["orl_from"]),
        orl_from_raw=link["orl_from"],
        orl_to_m=metres(link["orl_to"]),
        orl_to_raw=link["orl_to"],
        orl_saturated=_saturated(link["orl_sat_state"]),
        end_saturated=link["end_saturated"] if has_end else None,
        whole_trace=link["whole_trace"],
        file_orl_db=level_db(link["file_orl"]),
        file_orl_raw=link["file_orl"],
        orl_difference_db=link["orl_difference_db"],
        orl_caveats=tuple(link["orl_caveats"]),
        end_to_end_fault=link["end_to_end_fault"],
        rejected_end_to_end_loss_db=level_db(link["rejected_end_to_end_loss"]),
        rejected_end_to_end_loss_raw=link["rejected_end_to_end_loss"],
        orl_bound=link["orl_bound"],
        orl_without_end_db=level_db(link["orl_without_end"]),
        orl_without_end_raw=link["orl_without_end"],
        orl_without_end_to_m=metres(link["orl_without_end_to"]) if link["orl_without_end"] is not None else None,
        orl_without_end_to_raw=link["orl_without_end_to"] if link["orl_without_end"] is not None else None,
        orl_without_end_bound=link["orl_without_end_bound"],
        orl_without_end_difference_db=link["orl_without_end_difference_db"],
        file_orl_beside=link["file_orl_beside"],
    )


def read_sor(source: Union[str, os.PathLike, bytes, bytearray, memoryview], name: str = "<bytes>") -> Trace:
    """Reads a trace file (.sor, versions 1 and 2) from a path or from its bytes, and maps its first trace.

    ``name`` names bytes in errors. Raises ``measqelm.SorError`` (with the
    reader's ``block``, ``offset`` and ``message``) for a file that cannot
    be read or measured. Releases the GIL while it reads.
    """
    if isinstance(source, (bytes, bytearray, memoryview)):
        return Trace(_measqelm.read_bytes(bytes(source), name))
    return Trace(_measqelm.read_file(os.fspath(source)))


def write_sor(trace: Trace, path: Union[str, os.PathLike]) -> None:
    """Writes the trace's file to ``path``: a simulated link as an instrument would, a read file unchanged."""
    trace._file.write(os.fspath(path))
