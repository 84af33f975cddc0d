// The analysis's third stage: each candidate measured by the library at the
// markers placed for it, kept or dropped by the thresholds, and named:
// loss, gain, reflection, the fibre end and what lies past it.
// Assumes noise bursts past the end and backscatter wander under 0.1 dB
// (DESIGN.md: JDSU_MTS6000, the FTBx traces).
#pragma once

#include <vector>

#include "analysis/candidates.h"
#include "analysis/fibre_end.h"
#include "analysis/measured_event.h"

namespace otdr::analysis {

// The kept events in position order, each measured between its kept
// neighbours with `line`: the fibre end `end` found (or, where it found
// none, the first event whose fall reaches the end-of-fibre threshold),
// the events before it kept by the thresholds, past it only reflections
// standing clear of the noise.
std::vector<Event> classify(const NoiseModel& model, const Candidates& candidates, const FibreEnd& end,
                            const AnalysisThresholds& t, LineKind line);

}  // namespace otdr::analysis
