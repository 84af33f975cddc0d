// Where a step of the backscatter starts: the ramp that fits the fall best,
// and the sample where the trace visibly leaves the line before it.
#pragma once

#include <cstdint>

#include "analysis/candidate.h"

namespace otdr::analysis {

struct Knee {
    std::int64_t index = 0;  // the ramp's first sample
    std::int64_t ramp = 1;   // its length, samples
    double height = 0.0;     // the step, level units (negative for a gain)
};

// The ramp start and length that fit the samples around `detected` best,
// within its unmasked run, over the detection's windows (`window` samples
// either side and the pulse's gap) up to `limit`.
Knee locateKnee(const TraceView& trace, const Mask& mask, std::int64_t detected, std::int64_t window,
                std::int64_t limit);

// The event point of a step: where the trace visibly leaves the line
// before it, back from the fitted ramp; the ramp's start where the noise
// does not let a departure show.
std::int64_t visibleKnee(const TraceView& trace, const Mask& mask, const Knee& knee);

}  // namespace otdr::analysis
