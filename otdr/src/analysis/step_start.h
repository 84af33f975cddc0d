// Where a step of the backscatter starts: the ramp that fits the fall best,
// and the top of the trace's last rise before it.
#pragma once

#include <cstdint>
#include <optional>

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

// The event point of a step: the top of the trace's last rise before the
// fall (the bottom of its last dip before a gain), from the fitted ramp's
// start back half a pulse at most and not before `from`; that start where
// the trace keeps rising so far.
std::int64_t fallStart(const TraceView& trace, std::int64_t from, const Knee& knee);

// A reflection at a step's foot: where the step's start fits better with
// the power a reflection adds over the pulse than without it.
struct FootReflection {
    std::int64_t foot = 0;  // the last sample before the reflection and the step's ramp
    double height = 0.0;    // the reflection's peak over the backscatter at its foot, level units
    double gain = 0.0;      // how much the reflection lowers the residual, squared level units
    double noise = 0.0;     // the noise of a mean over half a pulse on the line before
};

// The best foot for a reflection at the event whose point is `index`, at
// most a pulse before it, within [from, to] (the stretch between the
// events beside it).
std::optional<FootReflection> reflectionAtFoot(const TraceView& trace, std::int64_t index, std::int64_t from,
                                               std::int64_t to);

}  // namespace otdr::analysis
