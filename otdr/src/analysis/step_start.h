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
// over the detection's windows (`window` samples either side and the
// pulse's gap), within [from, to]: the stretch between the events beside it.
Knee locateKnee(const TraceView& trace, std::int64_t detected, std::int64_t window, std::int64_t from, std::int64_t to);

// The event point of a step: where the trace visibly leaves the line
// before it (drawn from `from` on at most), near the fitted ramp's start;
// that start where the noise does not let a departure show.
std::int64_t visibleKnee(const TraceView& trace, std::int64_t from, const Knee& knee);

}  // namespace otdr::analysis
