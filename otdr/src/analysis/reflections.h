// Reflections: rising edges of the trace, each with its event point, peak
// and dead zone.
#pragma once

#include <vector>

#include "analysis/candidate.h"

namespace otdr::analysis {

// Every reflection at least `minimumHeight` level units above the line
// before it (and clear of the edge statistic's noise), in position order,
// their dead zones not overlapping.
std::vector<Candidate> findReflections(const TraceView& trace, double minimumHeight);

}  // namespace otdr::analysis
