"""One fibre's several traces analysed together, as ``otdrmeas link`` does, with the same fields.

    >>> links = measqelm.link(["a-end.sor", "b-end.sor"])
    >>> group = links.groups[0]
    >>> [(f.path, f.direction) for f in group.files]     # which end each trace was measured from
    >>> [(e.position, e.loss_ab, e.loss_ba, e.loss) for e in group.events]
    >>> links.alone                                      # the traces that joined no group, and why

The traces of a folder are grouped into fibres by their evidence (the far
end's events mirrored onto the near end's, the lengths, the reflections, the
averages a passive joint allows; the files' fibre identifiers decide only
between traces the evidence fits equally), or paired by hand; each event is
measured from both ends and averaged, wavelengths are set side by side and
bends flagged, launch and receive fibres kept out of the span. See
docs/bidirectional.md for every rule. Values are in m, dB and dB/km, None
where a value is absent, and equal to ``otdrmeas link --json``'s.
"""

from __future__ import annotations

import os
from dataclasses import dataclass
from typing import Iterable, Optional, Sequence, Union

from . import _measqelm
from .batch import expand_paths
from .trace import _two_point

__all__ = ["FibreEvent", "FibreFile", "FibreGroup", "FibreLink", "FibreLinks", "FibreSection", "EndFibres",
           "LoneTrace", "UnreadFile", "link"]

PathLike = Union[str, os.PathLike]


@dataclass(frozen=True)
class FibreFile:
    """A member of a group: the end its trace was measured from ("A->B" or "B->A")."""

    path: str
    direction: str
    wavelength: int  #: nm, nominal
    events: str  #: "table" (the file's own) or "analysis"
    fibre_length: Optional[float]  #: m, the trace's fibre end from its position 0


@dataclass(frozen=True)
class FibreEvent:
    """One event at one wavelength, from both ends: ``loss`` their average, ``asymmetry`` half their difference."""

    number: int  #: the event's number in the combined table (1-based), the same at every wavelength
    position: float  #: m, on end A's axis
    kind: str  #: "splice", "reflective" or "end"
    role: str  #: "link", "launch connector", "receive connector", "launch fibre" or "receive fibre"
    wavelength: int
    loss_ab: Optional[float]  #: dB, from end A, where A sees it
    loss_ba: Optional[float]
    loss: Optional[float]  #: the average, or the one end's value where one alone sees it (``seen_from``)
    asymmetry: Optional[float]  #: half A->B less B->A, where both see it
    reflectance_ab: Optional[float]  #: dB, negative
    reflectance_ba: Optional[float]
    seen_from: str  #: "both", "A", "B" or "neither"
    loss_difference: Optional[float]  #: the longest wavelength's loss less the shortest's, on the longest's row
    bend: bool  #: loss_difference above the bend threshold


@dataclass(frozen=True)
class FibreSection:
    """The fibre between two neighbouring events at one wavelength."""

    from_event: int  #: the events' numbers
    to_event: int
    role: str
    length: float  #: m
    wavelength: int
    attenuation_ab: Optional[float]  #: dB/km
    attenuation_ba: Optional[float]
    attenuation: Optional[float]
    attenuation_ratio: Optional[float]  #: longest wavelength's over shortest's, on the longest's row
    bend: bool


@dataclass(frozen=True)
class FibreLink:
    """The span between the launch and receive fibres at one wavelength, from each end and averaged."""

    wavelength: int
    end_to_end_ab: Optional[float]  #: dB
    end_to_end_ba: Optional[float]
    end_to_end: Optional[float]
    orl_ab: Optional[float]  #: dB
    orl_ba: Optional[float]
    length_ab: Optional[float]  #: m
    length_ba: Optional[float]
    length: Optional[float]
    fibre_length_ab: Optional[float]  #: m, each trace's own fibre
    fibre_length_ba: Optional[float]
    first_connector_loss: Optional[float]  #: dB, the launch connector's loss
    last_connector_loss: Optional[float]


@dataclass(frozen=True)
class EndFibres:
    """How the launch and receive fibres were decided: their connectors' event numbers and lengths."""

    launch_connector: Optional[int]
    launch_length: Optional[float]  #: m
    launch: str  #: found, set, or why none
    receive_connector: Optional[int]
    receive_length: Optional[float]
    receive: str


@dataclass(frozen=True)
class FibreGroup:
    files: tuple[FibreFile, ...]
    events: tuple[FibreEvent, ...]  #: one per event and wavelength
    sections: tuple[FibreSection, ...]
    link: tuple[FibreLink, ...]  #: one per wavelength
    fibres: EndFibres
    why: str  #: how the group formed, one line per fit
    tolerance: float  #: m: events of different traces within this are one


@dataclass(frozen=True)
class LoneTrace:
    path: str
    why: str


@dataclass(frozen=True)
class UnreadFile:
    path: str
    error: str  #: the reader's message, as measqelm.SorError gives it


@dataclass(frozen=True)
class FibreLinks:
    groups: tuple[FibreGroup, ...]  #: those paired by hand first, then those grouped by evidence
    alone: tuple[LoneTrace, ...]
    unread: tuple[UnreadFile, ...]


def _group(fields: dict) -> FibreGroup:
    return FibreGroup(
        files=tuple(FibreFile(**f) for f in fields["files"]),
        events=tuple(FibreEvent(**e) for e in fields["events"]),
        sections=tuple(FibreSection(**s) for s in fields["sections"]),
        link=tuple(FibreLink(**l) for l in fields["link"]),
        fibres=EndFibres(**fields["fibres"]),
        why=fields["why"],
        tolerance=fields["tolerance"],
    )


def _setting(value: Union[str, int], name: str) -> str:
    if isinstance(value, bool) or not isinstance(value, (str, int)):
        raise TypeError(f"{name} is 'auto', 'none', an event number or a length such as '1000m'")
    return str(value)


def link(
    paths: Iterable[PathLike],
    *,
    pairs: Sequence[tuple[PathLike, PathLike]] = (),
    launch: Union[str, int] = "auto",
    receive: Union[str, int] = "auto",
    bend_threshold_db: float = 0.5,
    analyse: bool = False,
    method: str = "lsa",
) -> FibreLinks:
    """Groups the traces of each fibre and analyses each group, as ``otdrmeas link``.

    ``paths`` are files and directories (searched for .sor files, any case,
    recursively). ``pairs`` (near, far) are grouped by hand, near from end
    A; their files need not be among ``paths``. ``launch`` and ``receive``
    are "auto" (found), "none", an event number of the combined table, or a
    length such as "1000m" or "1km" (the receive fibre's from the far end).
    ``analyse`` takes every file's events from the automatic analysis (a
    file without a table always does); ``method`` "lsa" or "two-point" as
    everywhere. A file that cannot be read is listed in ``unread``. Raises
    ValueError for a setting it cannot read, a negative threshold or a file
    in two pairs. Releases the GIL while it reads and analyses.
    """
    files: list[str] = []
    index: dict[str, int] = {}  # each file once, by where it really lies
    for file in expand_paths([os.fspath(p) for p in paths]):
        if os.path.realpath(file) not in index:
            index[os.path.realpath(file)] = len(files)
            files.append(file)
    pair_indices = []
    for near, far in pairs:
        ends = []
        for file in (os.fspath(near), os.fspath(far)):
            key = os.path.realpath(file)
            if key not in index:
                index[key] = len(files)
                files.append(file)
            ends.append(index[key])
        pair_indices.append(tuple(ends))
    taken = [end for pair in pair_indices for end in pair]
    if len(taken) != len(set(taken)):
        raise ValueError("a file goes in one pair only")
    found = _measqelm.link(files, pair_indices, _setting(launch, "launch"), _setting(receive, "receive"),
                           float(bend_threshold_db), bool(analyse), _two_point(method))
    return FibreLinks(
        groups=tuple(_group(g) for g in found["groups"]),
        alone=tuple(LoneTrace(**a) for a in found["alone"]),
        unread=tuple(UnreadFile(**u) for u in found["unread"]),
    )
