// Whether two traces fit as one fibre's, and how well: the grouping's evidence.
#pragma once

#include <span>

#include "otdr/fibre/trace_grouping.h"
#include "own_measurements.h"

namespace otdr::fibre {

// Whether two traces could be one fibre's at all, before they are fitted:
// for directions, at one wavelength and with lengths (first sample to fibre
// end) within 10 km plus the tolerance (a launch and a receive fibre of up
// to 5 km each); for wavelengths, not at one wavelength and with fibre
// ends within the tolerance plus 10 km likewise.
bool mayFit(const FibreTrace& a, const FibreTrace& b, TraceRelation relation);

// fitPair: fitTraces, the traces' own events measured through `own` where
// given.
TraceFit fitPair(std::span<const FibreTrace> traces, std::size_t first, std::size_t second, TraceRelation relation,
                 OwnMeasurements* own);

// The witness of two traces (TraceFit::witness).
int witnessOf(const FibreTrace& a, const FibreTrace& b);

}  // namespace otdr::fibre
