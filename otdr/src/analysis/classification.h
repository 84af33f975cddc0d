// The analysis's third stage: each candidate measured by the library at the
// markers placed for it, kept or dropped by the thresholds, and named:
// loss, gain, reflection, the fibre end and what lies past it.
#pragma once

#include <vector>

#include "analysis/candidates.h"
#include "analysis/measured_event.h"

namespace otdr::analysis {

// The kept events in position order, each measured between its kept
// neighbours with `line`.
std::vector<Event> classify(const NoiseModel& model, const Candidates& candidates, const AnalysisThresholds& t,
                            LineKind line);

}  // namespace otdr::analysis
