"""Simulated links with known truth: the trace an OTDR would acquire, as the file it would write."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Optional, Sequence, Union

from . import _measqelm
from .trace import Trace


@dataclass(frozen=True, slots=True)
class Splice:
    """A non-reflective event: a step of ``loss_db`` (one-way dB) at ``position_m``."""

    position_m: float
    loss_db: float


@dataclass(frozen=True, slots=True)
class Connector:
    """A reflective event: a step of ``loss_db`` and a reflection of ``reflectance_db`` (a magnitude: 45.0 is -45 dB)."""

    position_m: float
    loss_db: float
    reflectance_db: float


@dataclass(frozen=True, slots=True)
class TrueEvent:
    """One event of a simulated link as it truly is; ``kind`` is "splice", "connector" or "fibre end"."""

    kind: str
    position_m: float
    loss_db: float
    reflectance_db: Optional[float]


class LinkTruth:
    """What a simulated link truly is: its model, its events (the fibre end last) and its true return loss."""

    def __init__(self, link: _measqelm.SimulatedLink):
        self._link = link
        #: the link's model: the demonstration link's values with the caller's changes
        self.model: dict = link.model
        self.events: tuple[TrueEvent, ...] = tuple(TrueEvent(*event) for event in link.events)

    def return_loss_db(self, near_m: float, far_m: float) -> float:
        """The true total return loss in dB between two positions: backscatter and every reflection in the range."""
        return self._link.true_return_loss_db(near_m, far_m)

    def level_db(self, position_m: float) -> float:
        """The noise-free backscatter level in dB just before a position."""
        return self._link.ideal_level_db(position_m)


class SimulatedTrace(Trace):
    """A simulated link's trace, read back from the file it was written as, with its ``truth``."""

    def __init__(self, file: _measqelm.TraceFile, link: _measqelm.SimulatedLink):
        super().__init__(file)
        self.truth = LinkTruth(link)


def _event_tuple(event: Union[Splice, Connector]) -> tuple:
    if isinstance(event, Connector):
        return ("connector", event.position_m, event.loss_db, event.reflectance_db)
    if isinstance(event, Splice):
        return ("splice", event.position_m, event.loss_db, None)
    raise TypeError(f"an event is a measqelm.Splice or a measqelm.Connector, not {type(event).__name__}")


def simulate(
    *,
    events: Optional[Sequence[Union[Splice, Connector]]] = None,
    fibre_end_m: Optional[float] = None,
    range_m: Optional[float] = None,
    spacing_m: Optional[float] = None,
    pulse_ns: Optional[int] = None,
    attenuation_db_per_km: Optional[float] = None,
    start_level_db: Optional[float] = None,
    noise_level_db: Optional[float] = None,
    backscatter_db: Optional[float] = None,
    fibre_end_reflectance_db: Optional[float] = None,
    wavelength_nm: Optional[int] = None,
    seed: Optional[int] = None,
    event_table: bool = True,
    far_end: bool = False,
) -> SimulatedTrace:
    """A simulated link written as a trace file and read back, with its truth (as ``otdrmeas simulate`` writes it).

    Every value left None is the demonstration link's (``demo_link_model()``):
    20 km of fibre in a 25 km range at 1 m spacing, a 100 ns pulse, 0.35
    dB/km, splices at 3, 12 and 16 km and a reflective connector at 7.5 km,
    and a fibre end whose reflection saturates the receiver. ``events``
    replaces the demonstration's events (the fibre end is always added);
    levels are on the trace's 5*log10 scale in dB. Raises ValueError for a
    model the simulator refuses (an event past the fibre end, too many
    samples, ...). The same model and seed give the same trace everywhere.
    With ``event_table`` False the file holds no event table, as a
    monitoring unit's trace (``otdrmeas simulate --no-event-table``): the
    truth stays in ``truth``, and ``analyse()`` has the events to find.
    With ``far_end`` the link is measured from its far end (``otdrmeas
    simulate --far-end``): each event at the fibre length less its position,
    the trace of one fibre's other end for ``measqelm.link``.
    """
    changes = {
        name: value
        for name, value in (
            ("fibre_end_m", fibre_end_m),
            ("range_m", range_m),
            ("spacing_m", spacing_m),
            ("pulse_ns", pulse_ns),
            ("attenuation_db_per_km", attenuation_db_per_km),
            ("start_level_db", start_level_db),
            ("noise_level_db", noise_level_db),
            ("backscatter_db", backscatter_db),
            ("fibre_end_reflectance_db", fibre_end_reflectance_db),
            ("wavelength_nm", wavelength_nm),
            ("seed", seed),
        )
        if value is not None
    }
    if events is not None:
        changes["events"] = [_event_tuple(event) for event in events]
    file, link = _measqelm.simulate(changes, event_table, far_end)
    return SimulatedTrace(file, link)


def demo_link_model() -> dict:
    """The demonstration link's model: every default of ``simulate``, its events as (kind, position_m, loss_db, reflectance_db)."""
    return _measqelm.demo_link_model()
