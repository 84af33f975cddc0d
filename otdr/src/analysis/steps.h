// Steps of the backscatter: splices, bends and gains, over several scales.
#pragma once

#include <vector>

#include "analysis/candidate.h"

namespace otdr::analysis {

// Every step of at least `minimumStep` level units (either way) up to
// sample `limit`, clear of its statistic's noise and of the reflections
// (whose samples `mask` excludes), in position order.
// `noiseLimit` (at most `limit`) is the last sample whose statistic the
// noise is estimated from: past it the trace lies in the receiver's noise.
std::vector<Candidate> findSteps(const TraceView& trace, const Mask& mask, const std::vector<Candidate>& reflections,
                                 std::int64_t limit, std::int64_t noiseLimit, double minimumStep);

}  // namespace otdr::analysis
