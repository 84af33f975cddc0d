"""The package's results: small frozen dataclasses, each value in its unit beside the record's integer.

A value the library cannot give (MEAS_NO_VALUE), or that the file does not
hold, is None in both its unit and its ``_raw`` twin. The ``_raw`` integers
are the record's: positions in 0.01 m, levels and losses in 0.001 dB on the
trace's 5*log10 scale, reflectance and return loss as positive magnitudes in
0.001 dB on the 10*log10 scale, loss per km in 0.001 dB/km. Reflectance in
dB is negative (-45.0), return loss positive. A value is its integer
divided by the units per unit (the double nearest the decimal: 1504 is
1.504), as ``otdrmeas --json`` prints it, so the values are the same to the
last bit.
"""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import TYPE_CHECKING, Optional

if TYPE_CHECKING:
    from .acceptance import Acceptance, Verdict

from .frames import ResultTable

__all__ = [
    "AnalysedEvent",
    "Analysis",
    "ComparedEvent",
    "EventMatch",
    "EventResult",
    "EventsReport",
    "FibreSpan",
    "FileEvent",
    "FileLink",
    "LinkSummary",
    "Marker",
    "ReturnLoss",
    "Saturation",
    "SectionLoss",
    "Thresholds",
    "TimeOrigin",
]

NO_VALUE = 0x7FFFFFFF


def present(raw: int) -> Optional[int]:
    """The record's integer, or None for MEAS_NO_VALUE."""
    return None if raw == NO_VALUE else raw


def scaled(raw: Optional[int], per_unit: float, sign: float = 1.0) -> Optional[float]:
    """A record integer in its unit, as the command-line tool converts it."""
    return None if raw is None else sign * raw / per_unit


def metres(position: Optional[int]) -> Optional[float]:
    """A position (0.01 m) in metres."""
    return scaled(position, 100.0)


def level_db(level: Optional[int]) -> Optional[float]:
    """A level, loss, return loss (0.001 dB) or loss per km (0.001 dB/km) in its unit."""
    return scaled(level, 1000.0)


def reflectance_db(magnitude: Optional[int]) -> Optional[float]:
    """A reflectance magnitude (0.001 dB) as its negative dB value."""
    return scaled(magnitude, 1000.0, -1.0)


def slope_db_per_km(slope_per_sample: float, sample_spacing: int) -> Optional[float]:
    """A line's slope (level units per sample) as a fall in dB/km; None when not a number."""
    if not math.isfinite(slope_per_sample):
        return None
    return -slope_per_sample / sample_spacing * 100000.0 / 1000.0


def finite_db(level: float) -> Optional[float]:
    """A double in level units as dB; None when not a number."""
    return level / 1000.0 if math.isfinite(level) else None


@dataclass(frozen=True, slots=True)
class Marker:
    """A marker on the trace: its position and its relative sample index."""

    position_m: float
    position_raw: int
    index: int


@dataclass(frozen=True, slots=True)
class SectionLoss:
    """Section loss, loss per km and return loss between two markers (MeasLossTORL).

    ``near`` is the nearer marker; ``distance`` is far less near.
    ``saturated`` is None when there is no return loss. The slope is the
    fitted line's fall in dB/km (None when the pair lies on one sample);
    ``slope_raw`` and ``ref_level_raw`` are the library's doubles (level
    units per sample; the line's level at relative index 0 for least
    squares, the near sample's level for the two-point line).
    """

    near: Marker
    far: Marker
    method: str
    distance_m: float
    distance_raw: int
    loss_db: Optional[float]
    loss_raw: Optional[int]
    loss_per_km_db: Optional[float]
    loss_per_km_raw: Optional[int]
    return_loss_db: Optional[float]
    return_loss_raw: Optional[int]
    saturated: Optional[bool]
    sat_state: int
    slope_db_per_km: Optional[float]
    ref_level_db: Optional[float]
    slope_raw: float
    ref_level_raw: float


@dataclass(frozen=True, slots=True)
class EventResult:
    """The event measurement from six markers (MeasSpliceReturn).

    ``markers`` in the library's order: event point, line 1's two ends,
    line 2's two ends, top of the peak. Line 1 lies before the event, line
    2 after it; their slopes are falls in dB/km.
    """

    markers: tuple[Marker, ...]
    method: str
    splice_loss_db: Optional[float]
    splice_loss_raw: Optional[int]
    reflectance_db: Optional[float]
    reflectance_raw: Optional[int]
    saturated: bool
    peak_height_db: Optional[float]
    peak_height_raw: Optional[int]
    loss_before_db: Optional[float]
    loss_before_raw: Optional[int]
    loss_after_db: Optional[float]
    loss_after_raw: Optional[int]
    slope_before_db_per_km: Optional[float]
    slope_after_db_per_km: Optional[float]
    slope_before_raw: float
    ref_level_before_raw: float
    slope_after_raw: float
    ref_level_after_raw: float


@dataclass(frozen=True, slots=True)
class ReturnLoss:
    """Total return loss between two markers (MeasTotalReturnLoss).

    ``sat_state`` is the library's 0 (no value), 1 (not saturated) or 2
    (the range reaches saturation); ``saturated`` is None for 0.
    """

    near: Marker
    far: Marker
    return_loss_db: Optional[float]
    return_loss_raw: Optional[int]
    saturated: Optional[bool]
    sat_state: int


@dataclass(frozen=True, slots=True)
class Saturation:
    """The receiver's saturation level (MeasSaturation with the record's mode) beside what the trace reached.

    ``marked_samples`` counts the linear words that carry the saturation
    mark; a trace with gain mode not 0 and calculation mode 1 is tested by
    that mark, not by the level.
    """

    level_db: Optional[float]
    level_raw: Optional[int]
    highest_level_db: float
    highest_level_raw: int
    gain_mode: int
    calc_mode: int
    marked_samples: int


@dataclass(frozen=True, slots=True)
class FileEvent:
    """One event of the file's own table, as the instrument wrote it.

    ``kind`` is "end", "reflective" or "non-reflective"; ``saturated``
    says the instrument found the reflection saturated. ``code`` and the
    lead-in attenuation are None where the file's table has no row for a
    mapped event.
    """

    number: int
    position_m: float
    position_raw: int
    index: int
    code: Optional[str]
    kind: str
    reflective: bool
    saturated: bool
    end_of_fibre: bool
    loss_db: Optional[float]
    loss_raw: Optional[int]
    reflectance_db: Optional[float]
    reflectance_raw: Optional[int]
    attenuation_db_per_km: Optional[float]
    attenuation_raw: Optional[int]


@dataclass(frozen=True, slots=True)
class FileLink:
    """The file's own link summary: end-to-end loss and ORL (None where the file gives none) and their markers."""

    end_to_end_loss_db: Optional[float]
    end_to_end_loss_raw: Optional[int]
    end_to_end_from_m: float
    end_to_end_from_raw: int
    end_to_end_to_m: float
    end_to_end_to_raw: int
    orl_db: Optional[float]
    orl_raw: Optional[int]
    orl_from_m: Optional[float]
    orl_from_raw: Optional[int]
    orl_to_m: Optional[float]
    orl_to_raw: Optional[int]


@dataclass(frozen=True, slots=True)
class ComparedEvent:
    """An event of the file's table measured at its markers, beside the instrument's values.

    ``kind`` is "past end", "end", "refl, sat" (the file codes the
    reflection saturated), "reflective" or "splice", as ``otdrmeas events``
    names it; ``fibre_end`` marks the link's end, ``past_end`` an event
    after it (a ghost, or a reflection beyond a break). ``markers_from_file``
    is True where the file's own markers were used, False where the window
    rule placed them; ``marker_source`` says the same as ``otdrmeas events``
    does: "file", "rule", or "analysis" where the file has no table and the
    events are the automatic analysis's (``Trace.events(analyse=True)``).
    The splice loss is None at the fibre end, past it and
    for an event with no line before it; reflectance only for reflective
    events. Differences are measured less the file's, in dB (reflectances
    as their negative dB values). The caveats say, in words, why a measured
    value may not stand beside the instrument's. ``markers_fallback`` says
    why the window rule placed markers the file gives (the origin does not
    fit; a file line with an attenuation no fibre has), None otherwise;
    ``in_launch_dead_zone`` marks an event inside the front panel's dead
    zone, which has no splice loss nor reflectance. Reflectance is read two
    ways: ``reflectance_db`` from the highest sample, ``pulse_reflectance_db``
    as a pulse of the written width; ``file_reflectance_beside`` names the
    one the file's value stands beside within 1 dB ("peak of the samples",
    "pulse of the written width"), "neither", or None with nothing to
    compare. ``verdicts`` are the
    event's against the limits asked for (``Trace.events(limits=...)``),
    empty without them.
    """

    number: int
    position_m: float
    position_raw: int
    kind: str
    code: str
    fibre_end: bool
    past_end: bool
    markers_from_file: bool
    marker_source: str
    markers: tuple[Marker, ...]
    splice_loss_db: Optional[float]
    splice_loss_raw: Optional[int]
    file_loss_db: Optional[float]
    file_loss_raw: Optional[int]
    loss_difference_db: Optional[float]
    reflectance_db: Optional[float]
    reflectance_raw: Optional[int]
    file_reflectance_db: Optional[float]
    file_reflectance_raw: Optional[int]
    reflectance_difference_db: Optional[float]
    saturated: bool
    file_saturated: bool
    loss_before_db: Optional[float]
    loss_before_raw: Optional[int]
    loss_after_db: Optional[float]
    loss_after_raw: Optional[int]
    attenuation_before_db_per_km: Optional[float]
    attenuation_before_raw: Optional[int]
    file_attenuation_db_per_km: float
    file_attenuation_raw: int
    loss_caveats: tuple[str, ...]
    reflectance_caveats: tuple[str, ...]
    markers_fallback: Optional[str]
    in_launch_dead_zone: bool
    pulse_reflectance_db: Optional[float]
    pulse_reflectance_raw: Optional[int]
    pulse_reflectance_difference_db: Optional[float]
    file_reflectance_beside: Optional[str]
    verdicts: tuple[Verdict, ...] = ()


@dataclass(frozen=True, slots=True)
class LinkSummary:
    """The link's end-to-end loss and optical return loss as the instruments give them, beside the file's values.

    The end-to-end loss runs from the launch point to the fibre end by
    ``end_to_end_method`` ("backscatter lines", or "sum of events and
    sections" where the lines are too short); it, its method and its range
    are None without a fibre end (``fibre_end`` is the index of that event
    in ``EventsReport.events``). The other reading instruments store,
    ``events_and_lines_loss_db``, sums the events' losses and their lines'
    (line 1 of each event from the first the lines start at to the fibre
    end), the fibre between the lines left out; ``file_end_to_end_beside``
    names the one the file's end-to-end loss stands beside within 0.5 dB
    ("the whole link", "events and lines"), "neither", or None without a
    stored one. ``two_point_loss`` is what the raw samples
    at the same two positions say. The ORL integrates from the end of the
    launch's dead zone through the fibre end's reflection (the whole trace
    where there is no fibre end: ``whole_trace``); ``orl_saturated`` is
    None without a return loss, ``end_saturated`` None without a fibre end.
    ``orl_bound`` is True where the range holds a reflection that saturated
    the receiver: the link's true ORL is at most ``orl_db``. The ORL without
    the end's reflection (``orl_without_end_db``, to the end's foot; None
    without a fibre end) is the other figure instruments store;
    ``file_orl_beside`` names the one the file's ORL stands beside within
    1 dB ("with the end's reflection", "without the end's reflection"),
    "neither", or None without a stored ORL. An end-to-end loss below 0 or
    beyond the trace's whole fall is no value: ``end_to_end_fault`` says
    which, ``rejected_end_to_end_loss_db`` what it came out as.
    Differences are ours less the file's, in dB.
    """

    fibre_end: Optional[int]
    end_to_end_loss_db: Optional[float]
    end_to_end_loss_raw: Optional[int]
    end_to_end_method: Optional[str]
    end_to_end_from_m: Optional[float]
    end_to_end_from_raw: Optional[int]
    end_to_end_to_m: Optional[float]
    end_to_end_to_raw: Optional[int]
    file_end_to_end_loss_db: Optional[float]
    file_end_to_end_loss_raw: Optional[int]
    end_to_end_difference_db: Optional[float]
    events_and_lines_loss_db: Optional[float]
    events_and_lines_loss_raw: Optional[int]
    events_and_lines_difference_db: Optional[float]
    file_end_to_end_beside: Optional[str]
    end_to_end_caveats: tuple[str, ...]
    two_point_loss_db: Optional[float]
    two_point_loss_raw: Optional[int]
    orl_db: Optional[float]
    orl_raw: Optional[int]
    orl_from_m: float
    orl_from_raw: int
    orl_to_m: float
    orl_to_raw: int
    orl_saturated: Optional[bool]
    end_saturated: Optional[bool]
    whole_trace: bool
    file_orl_db: Optional[float]
    file_orl_raw: Optional[int]
    orl_difference_db: Optional[float]
    orl_caveats: tuple[str, ...]
    end_to_end_fault: Optional[str]
    rejected_end_to_end_loss_db: Optional[float]
    rejected_end_to_end_loss_raw: Optional[int]
    orl_bound: bool
    orl_without_end_db: Optional[float]
    orl_without_end_raw: Optional[int]
    orl_without_end_to_m: Optional[float]
    orl_without_end_to_raw: Optional[int]
    orl_without_end_bound: bool
    orl_without_end_difference_db: Optional[float]
    file_orl_beside: Optional[str]


@dataclass(frozen=True, slots=True)
class TimeOrigin:
    """Where the file's event times count from, chosen from how its events sit on the trace.

    ``name`` says how the file's offsets form it ("-front panel - user
    offset", ...); ``first_sample_time`` is the first sample's time from
    that origin (100 ps steps), ``first_sample_m`` its position. ``fits``
    is None when no event decided (the format's reading was kept), else
    whether the origin puts at least half the deciding events on their
    features; ``explanation`` says all this in one line. ``fits_text`` is
    what ``otdrmeas`` prints: "yes", "undecided", or "no: measured by the
    window rule" (an origin the trace contradicts: every event is measured
    at the rule's markers, not the file's).
    """

    name: str
    first_sample_time: int
    first_sample_m: float
    first_sample_raw: int
    evidential_events: int
    score: float
    fits: Optional[bool]
    fits_text: str
    explanation: str


@dataclass(frozen=True, slots=True)
class EventsReport:
    """Every event of a file's table measured (as ``otdrmeas events`` does), and the link summary.

    ``analysed`` is True where the file has no table and the events are
    those the automatic analysis found (as ``otdrmeas events --analyse``).
    The largest differences are over the events that have both values,
    reflectance over the reflective events that neither side found
    saturated. ``acceptance`` is the link judged against the limits asked
    for (``Trace.events(limits=...)``), None without them.
    """

    path: str
    method: str
    analysed: bool
    events: ResultTable  # of ComparedEvent
    link: LinkSummary
    largest_loss_difference_db: Optional[float]
    largest_reflectance_difference_db: Optional[float]
    acceptance: Optional[Acceptance] = None

    def to_pandas(self):
        """The events as a pandas DataFrame, a row per event (``ResultTable.to_pandas``); needs pandas."""
        return self.events.to_pandas()


@dataclass(frozen=True, slots=True)
class AnalysedEvent:
    """An event the automatic analysis found on the trace, measured by the library at the markers it placed.

    The fields are those of ``otdrmeas analyse --json`` with their units
    added. ``kind`` is "loss" (non-reflective, with a loss), "gain",
    "reflective" (above the reflectance threshold), "end" (the fibre end:
    the first event whose loss reaches the end-of-fibre threshold), "echo"
    (a reflection without loss where light bounced between stronger
    reflectors arrives; ``echo_of`` is the number of its nearest explaining
    reflector) or "past end". ``sample`` is the event point's relative
    sample index; ``uncertainty`` one standard deviation of its position;
    ``confidence`` the detection's statistic over its noise's standard
    deviation (both estimated on the trace; >= 0, the larger the surer).
    ``markers`` are the six the analysis placed, in the library's order
    (event point, line 1's two ends, line 2's two ends, the peak's top).
    The splice loss is None at and past the fibre end, for an echo, and
    for an event without a line before it; the reflectance is given for
    reflections with a line before them. ``attenuation_before`` is line 1's
    loss per km. ``verdicts`` are the event's against the limits asked for
    (``Trace.analyse(limits=...)``), empty without them.
    """

    number: int
    sample: int
    position_m: float
    position_raw: int
    uncertainty_m: float
    uncertainty_raw: int
    kind: str
    confidence: float
    splice_loss_db: Optional[float]
    splice_loss_raw: Optional[int]
    reflectance_db: Optional[float]
    reflectance_raw: Optional[int]
    saturated: bool
    attenuation_before_db_per_km: Optional[float]
    attenuation_before_raw: Optional[int]
    echo_of: Optional[int]
    markers: tuple[Marker, ...]
    verdicts: tuple[Verdict, ...] = ()


@dataclass(frozen=True, slots=True)
class EventMatch:
    """A row of the analysis beside the file's table, as ``otdrmeas analyse`` lists them in position order.

    ``status`` is "found" (a file event and the analysed event nearest it,
    within 2 samples or half the pulse), "missed", "below the file's
    thresholds" or "added by hand" (file events the analysis need not find,
    as the file's values and codes show), or "extra" (an analysed event the
    file does not have). ``file_number`` is the file event's number,
    ``number`` the analysed event's (None where the row has none).
    Differences are analysed less file; the reflectance's as the dB values
    (-45.1 beside the file's -45.0 is -0.1), its ``_raw`` as the magnitudes.
    """

    status: str
    file_number: Optional[int]
    file_position_m: Optional[float]
    file_position_raw: Optional[int]
    number: Optional[int]
    position_m: Optional[float]
    position_raw: Optional[int]
    sample_difference: Optional[int]
    position_difference_m: Optional[float]
    position_difference_raw: Optional[int]
    loss_difference_db: Optional[float]
    loss_difference_raw: Optional[int]
    reflectance_difference_db: Optional[float]
    reflectance_difference_raw: Optional[int]


@dataclass(frozen=True, slots=True)
class Thresholds:
    """The thresholds an analysis applied: the file's own (FxdParams) where it stores them, else 0.05 dB, -65 dB, 3 dB.

    A non-reflective event is reported when its loss or gain reaches the
    splice threshold, a reflection when it lies above the reflectance
    threshold; the first event whose loss reaches the end-of-fibre
    threshold ends the fibre. ``text`` is how ``otdrmeas analyse`` prints
    them.
    """

    splice_loss_db: float
    splice_loss_raw: int
    reflectance_db: float
    reflectance_raw: int
    end_of_fibre_db: float
    end_of_fibre_raw: int
    text: str


@dataclass(frozen=True, slots=True)
class AnalysisScore:
    """The analysis scored against the file's table, as ``otdrmeas analyse`` counts it (its ``score`` table).

    ``required`` instrument events lie at or before the instrument's end,
    away from the launch, and are the end, a reflection or a loss of 0.1 dB
    or more (not an event coded out of range, where the range ended on the
    fibre); ``found`` of them have a detected event within max(2 samples,
    1 m), or 0.15 of the pulse's length for non-reflective events.
    ``extra`` detected losses, gains and reflections before the
    instrument's end have no instrument event within their tolerance;
    ``beyond_end`` lie past it. ``ends_within`` of the ``with_end`` tables
    with an end have the analysis's end within max(2 samples, 1 m) of it
    (half a pulse for a non-reflective end); ``ends_missing`` have none.
    ``median_loss_difference_db`` is the median |loss difference| of what
    was found, None where nothing found has both losses. All 0 (``tables``
    0) for a file without a table.
    """

    tables: int
    required: int
    found: int
    extra: int
    beyond_end: int
    with_end: int
    ends_within: int
    ends_missing: int
    nonreflective_ends: int
    nonreflective_ends_within: int
    median_loss_difference_db: Optional[float]


@dataclass(frozen=True, slots=True)
class Analysis:
    """The automatic event analysis of a trace (``otdrmeas analyse``): the events found, beside the file's own.

    ``events`` are in position order; ``comparison`` matches them with the
    file's table and is empty when the file has none, as are the counts.
    ``link`` is the link summary over the analysed events (end-to-end loss
    and ORL as the instruments give them, beside the file's values).
    ``noise_db`` is the rms of the level's noise at the start of the fibre,
    estimated on the trace. ``score`` is the analysis scored against the
    file's table. ``acceptance`` is the
    link of the detected events judged against the limits asked for, None
    without them.
    """

    path: str
    events: ResultTable  # of AnalysedEvent
    comparison: ResultTable  # of EventMatch
    link: LinkSummary
    score: AnalysisScore
    found: int
    found_within_2_samples: int
    missed: int
    below_thresholds: int
    added_by_hand: int
    extra: int
    noise_db: float
    thresholds: Thresholds
    acceptance: Optional[Acceptance] = None

    def to_pandas(self, table: str = "events"):
        """The detected ``events``, or the ``comparison`` with the file's table, as a pandas DataFrame; needs pandas."""
        if table not in ("events", "comparison"):
            raise ValueError(f"table is 'events' or 'comparison', not {table!r}")
        return getattr(self, table).to_pandas()


@dataclass(frozen=True, slots=True)
class FibreSpan:
    """Where the fibre lies on the trace, as ``otdrmeas info``'s table ``fibre`` gives it.

    ``from`` is the end of the launch's dead zone (marker A), ``to`` the
    fibre end's foot (marker B), each as a position and a relative sample
    index; ``source`` says where the end came from: "file's event table",
    "analysis" (the file's table has none) or "no fibre end" (``to`` is
    then the last sample). ``view_from_sample`` .. ``view_to_sample`` are
    the samples a first view shows: the launch to a little past the end.
    """

    from_m: float
    from_raw: int
    from_sample: int
    to_m: float
    to_raw: int
    to_sample: int
    source: str
    view_from_sample: int
    view_to_sample: int
