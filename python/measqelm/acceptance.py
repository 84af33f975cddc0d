"""Acceptance against limits: presets and limits files, the verdicts of a trace, and a cable's report as PDF.

    >>> limits = measqelm.limits("iec-14763-3")           # a preset, or a TOML limits file's path
    >>> trace.accept(limits).outcome                        # "pass", "fail" or "not judged"
    >>> measqelm.report(["traces/"], "report.pdf", limits=limits).summary.failed

A verdict names the limit it was judged by (``field``, ``limit``,
``origin``); a value absent or not measurable is "not judged" with its
``note``, never a pass; a fibre passes only when every verdict does. The
verdicts and the PDF are those of ``otdrmeas report`` and ``otdrmeas events
--limits``: the same library computes them.
"""

from __future__ import annotations

import os
from dataclasses import dataclass
from typing import Optional, Sequence, Union

from . import _measqelm
from ._measqelm import LimitsError
from .results import level_db, metres, reflectance_db

__all__ = [
    "Acceptance",
    "CableReport",
    "CableSummary",
    "FibreHeader",
    "JudgedEvent",
    "JudgedSection",
    "LimitEntry",
    "Limits",
    "LimitsError",
    "PRESETS",
    "Verdict",
    "limits",
    "parse_limits",
    "preset_text",
    "report",
]

PRESETS: tuple[str, ...] = tuple(_measqelm.presets())
"""The presets compiled into the library: their names, for ``limits()``."""

DEFAULT_PRESET = "tia-568.3-d"


@dataclass(frozen=True, slots=True)
class LimitEntry:
    """One limit set: its field's dotted path ("splice.loss_max"), value, unit and where it was set."""

    field: str
    value: float
    unit: str
    origin: str


class Limits:
    """Limits a link is judged by: a preset's, or a limits file's over the preset it names.

    ``name`` is the preset's or the file's, ``source`` the document the
    values come from, ``layers`` what was applied in order, ``entries``
    every limit with its origin.
    """

    __slots__ = ("_limits",)

    def __init__(self, limits: _measqelm.Limits):
        self._limits = limits

    @property
    def name(self) -> str:
        return self._limits.name

    @property
    def source(self) -> str:
        return self._limits.source

    @property
    def layers(self) -> tuple[str, ...]:
        return tuple(self._limits.layers)

    @property
    def entries(self) -> tuple[LimitEntry, ...]:
        return tuple(LimitEntry(*entry) for entry in self._limits.entries)

    def __repr__(self) -> str:
        return f"Limits({' + '.join(self.layers) or self.name!r})"


def limits(preset_or_file: Union[str, os.PathLike] = DEFAULT_PRESET) -> Limits:
    """A preset by its name (``PRESETS``), else a TOML limits file by its path.

    A file names its ``base`` preset (tia-568.3-d where it names none,
    "none" for no limits) and sets only what it changes. Raises
    ``LimitsError`` (a ValueError) with the file's ``line``, ``column`` and
    ``field`` for limits that cannot be used.
    """
    return Limits(_measqelm.resolve_limits(os.fspath(preset_or_file)))


def parse_limits(text: str, name: str = "<text>", base: Optional[Union[str, Limits]] = DEFAULT_PRESET) -> Limits:
    """Limits from TOML text over ``base`` (a preset's name, Limits, or None for none); errors name ``name``."""
    start = None if base is None else (base if isinstance(base, Limits) else limits(base))._limits
    return Limits(_measqelm.parse_limits(text, name, start))


def preset_text(name: str) -> str:
    """A preset's TOML, as compiled into the library: a start for a limits file of one's own."""
    return _measqelm.preset_text(name)


def resolve(value: Union[None, str, os.PathLike, Limits]) -> Limits:
    """Limits as the functions of the package take them: None for the default preset, a name, a path or Limits."""
    if value is None:
        return limits()
    return value if isinstance(value, Limits) else limits(value)


@dataclass(frozen=True, slots=True)
class Verdict:
    """A value judged against a limit, as ``otdrmeas ... --json`` lists it in ``verdicts``.

    ``quantity`` is what was judged ("loss", "reflectance", "attenuation",
    "end-to-end loss", "ORL", "length"); ``field`` the limit's field, or
    "link.budget" for a budget computed from the link's counts and length;
    ``bound`` "max" or "min"; ``limit`` and ``value`` in ``unit`` (a
    reflectance negative); ``outcome`` "pass", "fail" or "not judged";
    ``note`` why not judged, how a budget was computed, or that a value is
    a floor or ceiling of the true one.
    """

    quantity: str
    field: str
    bound: str
    limit: Optional[float]
    origin: str
    unit: str
    value: Optional[float]
    outcome: str
    note: str


@dataclass(frozen=True, slots=True)
class JudgedEvent:
    """An event of the link with its verdicts: its ``role`` says which limits judge it.

    ``role`` is "splice", "connector", "first connector", "last
    connector", "fibre end", "before the link", "echo" or "past end"; only
    the first four have verdicts. ``loss_missing`` and
    ``reflectance_missing`` say why a value is absent.
    """

    number: int
    position_m: float
    position_raw: int
    role: str
    loss_db: Optional[float]
    loss_raw: Optional[int]
    loss_missing: str
    reflectance_db: Optional[float]
    reflectance_raw: Optional[int]
    reflectance_missing: str
    verdicts: tuple[Verdict, ...]


@dataclass(frozen=True, slots=True)
class JudgedSection:
    """A stretch of fibre between two of the link's events, and the verdict on its attenuation."""

    from_m: float
    from_raw: int
    to_m: float
    to_raw: int
    attenuation_db_per_km: Optional[float]
    attenuation_raw: Optional[int]
    verdict: Verdict


@dataclass(frozen=True, slots=True)
class FibreHeader:
    """What a report's header says of a trace, from its file; texts the file leaves out are empty.

    ``date`` is "YYYY-MM-DD HH:MM UTC" (``date_raw`` the seconds since
    1970), None where the file gives none.
    """

    cable_id: str
    fibre_id: str
    location_a: str
    location_b: str
    operator: str
    comment: str
    date: Optional[str]
    date_raw: Optional[int]
    instrument: str
    module: str
    wavelength_nm: float
    pulse_ns: int
    range_km: Optional[float]
    averages: int
    averaging_time_s: Optional[float]


@dataclass(frozen=True, slots=True)
class Acceptance:
    """A trace judged against limits: its events, sections and link with their verdicts, and the outcome.

    ``outcome`` is "fail" where a verdict fails, "pass" where every
    verdict passes, else "not judged". ``link`` holds the end-to-end loss,
    ORL and length verdicts, and a first or last connector the limits judge
    but the trace cannot show. ``worst`` is the event verdict nearest its
    limit or furthest beyond it (relative to the limit), with its event.
    ``analysed`` says the events are the analysis's, not the file's table.
    """

    path: str
    name: str
    header: FibreHeader
    analysed: bool
    wavelength_nm: float
    outcome: str
    passed: int
    failed: int
    not_judged: int
    events: tuple[JudgedEvent, ...]
    sections: tuple[JudgedSection, ...]
    link: tuple[Verdict, ...]
    worst: Optional[tuple[JudgedEvent, Verdict]]


@dataclass(frozen=True, slots=True)
class CableSummary:
    """A cable's fibres in sum: by outcome, the files not read, the events judged and the verdicts by outcome."""

    fibres: int
    passed: int
    failed: int
    not_judged: int
    unreadable: int
    events: int
    verdicts_passed: int
    verdicts_failed: int
    verdicts_not_judged: int


@dataclass(frozen=True, slots=True)
class CableReport:
    """A cable's report: the limits, the sum, every fibre's acceptance, the files not read (path, why), the PDF."""

    limits: Limits
    summary: CableSummary
    fibres: tuple[Acceptance, ...]
    unreadable: tuple[tuple[str, str], ...]
    output: Optional[str]


def _verdict(v: dict) -> Verdict:
    return Verdict(**v)


def _event(e: dict) -> JudgedEvent:
    return JudgedEvent(
        number=e["number"],
        position_m=metres(e["position"]),
        position_raw=e["position"],
        role=e["role"],
        loss_db=level_db(e["loss"]),
        loss_raw=e["loss"],
        loss_missing=e["loss_missing"],
        reflectance_db=reflectance_db(e["reflectance"]),
        reflectance_raw=e["reflectance"],
        reflectance_missing=e["reflectance_missing"],
        verdicts=tuple(_verdict(v) for v in e["verdicts"]),
    )


def _section(s: dict) -> JudgedSection:
    return JudgedSection(
        from_m=metres(s["from"]),
        from_raw=s["from"],
        to_m=metres(s["to"]),
        to_raw=s["to"],
        attenuation_db_per_km=level_db(s["attenuation"]),
        attenuation_raw=s["attenuation"],
        verdict=_verdict(s["verdict"]),
    )


def acceptance_of(fields: dict) -> Acceptance:
    """The binding's acceptance as the package's dataclasses."""
    events = tuple(_event(e) for e in fields["events"])
    worst = fields["worst"]
    return Acceptance(
        path=fields["path"],
        name=fields["name"],
        header=FibreHeader(**fields["header"]),
        analysed=fields["analysed"],
        wavelength_nm=fields["wavelength_nm"],
        outcome=fields["outcome"],
        passed=fields["passed"],
        failed=fields["failed"],
        not_judged=fields["not_judged"],
        events=events,
        sections=tuple(_section(s) for s in fields["sections"]),
        link=tuple(_verdict(v) for v in fields["link"]),
        worst=None if worst is None else (events[worst[0]], events[worst[0]].verdicts[worst[1]]),
    )


def report(
    paths: Union[str, os.PathLike, Sequence[Union[str, os.PathLike]]],
    output: Optional[Union[str, os.PathLike]] = None,
    *,
    limits: Union[None, str, os.PathLike, Limits] = None,
    analyse: bool = False,
    jobs: int = 0,
) -> CableReport:
    """The acceptance report of trace files and folders (searched for .sor files), as ``otdrmeas report``.

    Each file is judged against ``limits`` (the default preset when None;
    a preset's name, a limits file's path, or Limits) at its table's
    events, or with ``analyse`` at the events the analysis detects, on
    ``jobs`` threads (0: one per core), the GIL released; with ``output``
    the PDF is written there, the very PDF otdrmeas writes. A file that
    cannot be read is listed in ``unreadable``, not raised.
    """
    from .batch import expand_paths  # batch reads traces: imported once the package is whole

    if isinstance(paths, (str, os.PathLike)):
        paths = [paths]
    files = expand_paths([os.fspath(p) for p in paths])
    judged_by = resolve(limits)
    target = None if output is None else os.fspath(output)
    fields = _measqelm.report(files, judged_by._limits, target, analyse, jobs)
    return CableReport(
        limits=judged_by,
        summary=CableSummary(**fields["summary"]),
        fibres=tuple(acceptance_of(f) for f in fields["fibres"]),
        unreadable=tuple(tuple(u) for u in fields["unreadable"]),
        output=target,
    )
