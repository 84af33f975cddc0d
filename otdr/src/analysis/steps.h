// Steps of the backscatter: splices, bends and gains, over several scales.
#pragma once

#include <optional>
#include <vector>

#include "analysis/candidate.h"

namespace otdr::analysis {

// Where steps are sought on a trace that enters the receiver's noise.
struct StepRange {
    std::int64_t limit = 0;       // the last sample a step's windows reach
    std::int64_t noiseLimit = 0;  // the last sample whose statistic the noise is estimated from
    std::int64_t noiseStart = 0;  // past it the trace lies in the noise: no event point there
    std::optional<double> floor;  // the level taken for the noise there, level units; none where the trace
                                  // does not enter the noise
};

// Every step of at least `minimumStep` level units (either way) within
// `range`, clear of its statistic's noise and of the reflections (whose
// samples `mask` excludes), in position order.
std::vector<Candidate> findSteps(const TraceView& trace, const Mask& mask, const std::vector<Candidate>& reflections,
                                 const StepRange& range, double minimumStep);

}  // namespace otdr::analysis
