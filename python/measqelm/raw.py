"""The five exported functions as the C header declares them, on a record built from numpy arrays.

For users who bring their own traces. Units are the record's (see
``include/measqelm.h``): positions 0.01 m, levels 0.001 dB on the 5*log10
scale; results are the library's integers, ``NO_VALUE`` (0x7FFFFFFF) where
it has none. Markers are ``[far, near]`` for the two-marker functions and
six positions for ``splice_return``, as in C. A record whose arrays do not
reach the index of ``dist_end`` is refused with ValueError rather than read
out of bounds. Every call releases the GIL; do not change a record while
another thread measures it.

    levels = np.asarray(my_levels, dtype=np.uint16)
    linear = np.asarray(my_words, dtype=np.uint32)
    record = raw.Record(levels, linear, sample_spacing=100, pulse_width=100, bsc_level=51500,
                        segments=[raw.Segment(count_a=4096, count_b=4096, last_index=len(levels) - 1)])
    loss = raw.loss_lsa2pa(0, [5000, 1000], record)
"""

from ._measqelm import (
    NO_VALUE,
    LossResult,
    Record,
    Segment,
    SpliceResult,
    loss_lsa2pa,
    loss_torl,
    saturation,
    splice_return,
    total_return_loss,
)

__all__ = [
    "NO_VALUE",
    "LossResult",
    "Record",
    "Segment",
    "SpliceResult",
    "loss_lsa2pa",
    "loss_torl",
    "saturation",
    "splice_return",
    "total_return_loss",
]
