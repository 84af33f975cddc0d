"""The package's results: small frozen dataclasses, each value in its unit beside the record's integer.

A value the library cannot give (MEAS_NO_VALUE), or that the file does not
hold, is None in both its unit and its ``_raw`` twin. The ``_raw`` integers
are the record's: positions in 0.01 m, levels and losses in 0.001 dB on the
trace's 5*log10 scale, reflectance and return loss as positive magnitudes in
0.001 dB on the 10*log10 scale, loss per km in 0.001 dB/km. Reflectance in
dB is negative (-45.0), return loss positive; the conversions are the ones
``otdrmeas --json`` prints, so the values are the same to the last bit.
"""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Optional

__all__ = [
    "ComparedEvent",
    "EventResult",
    "EventsReport",
    "FileEvent",
    "FileLink",
    "LinkSummary",
    "Marker",
    "ReturnLoss",
    "Saturation",
    "SectionLoss",
]

NO_VALUE = 0x7FFFFFFF


def present(raw: int) -> Optional[int]:
    """The record's integer, or None for MEAS_NO_VALUE."""
    return None if raw == NO_VALUE else raw


def scaled(raw: Optional[int], factor: float) -> Optional[float]:
    """A record integer in its unit, as the command-line tool converts it."""
    return None if raw is None else raw * factor


def metres(position: Optional[int]) -> Optional[float]:
    """A position (0.01 m) in metres."""
    return scaled(position, 0.01)


def level_db(level: Optional[int]) -> Optional[float]:
    """A level or loss (0.001 dB) in dB."""
    return scaled(level, 0.001)


def reflectance_db(magnitude: Optional[int]) -> Optional[float]:
    """A reflectance magnitude (0.001 dB) as its negative dB value."""
    return scaled(magnitude, -0.001)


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
    loss_db: float
    loss_raw: int
    reflectance_db: Optional[float]
    reflectance_raw: Optional[int]
    attenuation_db_per_km: Optional[float]
    attenuation_raw: Optional[int]


@dataclass(frozen=True, slots=True)
class FileLink:
    """The file's own link summary: end-to-end loss and ORL, with their markers (ORL ones None without an ORL)."""

    end_to_end_loss_db: float
    end_to_end_loss_raw: int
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

    ``markers_from_file`` is True where the file's own five markers were
    used, False where the window rule placed them. The splice loss is None
    at the fibre end and for an event with no line before it; reflectance
    only for reflective events. Differences are measured less the file's,
    in dB (reflectances as their negative dB values).
    """

    number: int
    position_m: float
    position_raw: int
    kind: str
    markers_from_file: bool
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


@dataclass(frozen=True, slots=True)
class LinkSummary:
    """The link measured at the file's own summary markers, beside the file's values.

    End-to-end loss by the two-point line between the file's end-to-end
    markers; return loss between its ORL markers (or the end-to-end ones
    when the file gives no ORL). ``orl_saturated`` is None without a
    return loss.
    """

    end_to_end_loss_db: Optional[float]
    end_to_end_loss_raw: Optional[int]
    file_end_to_end_loss_db: float
    file_end_to_end_loss_raw: int
    orl_db: Optional[float]
    orl_raw: Optional[int]
    orl_saturated: Optional[bool]
    file_orl_db: Optional[float]
    file_orl_raw: Optional[int]
    end_to_end_from_m: float
    end_to_end_to_m: float
    orl_from_m: float
    orl_to_m: float


@dataclass(frozen=True, slots=True)
class EventsReport:
    """Every event of a file's table measured (as ``otdrmeas events`` does), and the link summary.

    The largest differences are over the events that have both values,
    reflectance over the reflective events that neither side found
    saturated.
    """

    path: str
    method: str
    events: tuple[ComparedEvent, ...]
    link: LinkSummary
    largest_loss_difference_db: Optional[float]
    largest_reflectance_difference_db: Optional[float]
