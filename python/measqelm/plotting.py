"""A trace drawn with matplotlib: its levels over distance, the file's events, markers A and B on the fibre.

matplotlib is imported only when a trace is drawn; without it,
``Trace.plot()`` raises ImportError naming the Debian package.
"""

from __future__ import annotations

import os

VIEWS = ("fibre", "all")


def _pyplot():
    try:
        import matplotlib.pyplot as pyplot
    except ImportError as error:
        raise ImportError("Trace.plot() needs matplotlib (Debian: apt-get install python3-matplotlib)") from error
    return pyplot


def plot_trace(trace, ax=None, *, view: str = "fibre", events: bool = True):
    """Draws `trace` on `ax` (a new figure's axes when None) and returns the axes; see ``Trace.plot``."""
    if view not in VIEWS:
        raise ValueError(f"view is 'fibre' or 'all', not {view!r}")
    if ax is None:
        _, ax = _pyplot().subplots(figsize=(10, 4), layout="constrained")
    fibre = trace.fibre
    first, last = (fibre.view_from_sample, fibre.view_to_sample) if view == "fibre" else (0, len(trace.levels_raw) - 1)
    distance = trace.distance_m[first : last + 1]
    levels = trace.levels_db[first : last + 1]
    ax.plot(distance, levels, linewidth=0.8, color="#1f4e9c", label=os.path.basename(trace.path))
    if events:
        for event in trace.file_events:
            if distance[0] <= event.position_m <= distance[-1]:
                ax.axvline(event.position_m, linestyle=":", linewidth=0.8, color="#777777")
                ax.annotate(str(event.number), (event.position_m, 1.0), xycoords=("data", "axes fraction"),
                            xytext=(2, -12), textcoords="offset points", fontsize=8, color="#555555")
    for name, position, colour in (("A", fibre.from_m, "#c62828"), ("B", fibre.to_m, "#6a1b9a")):
        ax.axvline(position, linewidth=1.0, color=colour)
        ax.annotate(name, (position, 0.0), xycoords=("data", "axes fraction"), xytext=(2, 4),
                    textcoords="offset points", fontsize=9, color=colour, fontweight="bold")
    ax.set_xlim(distance[0], distance[-1])
    ax.set_xlabel("distance (m)")
    ax.set_ylabel("level (dB)")
    ax.set_title(f"{os.path.basename(trace.path)}: {trace.wavelength_nm:g} nm, {trace.pulse_ns} ns")
    return ax
