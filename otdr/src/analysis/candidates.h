// The analysis's second stage: the candidate events, every reflection and
// step the detectors find on the trace, each with its event point and
// extent, and where the trace enters the receiver's noise.
// Assumes a wandering backscatter, and steps that fall as a straight ramp
// of a pulse, placed at the trace's last top before it (DESIGN.md: the 500
// and 2500 ns FTBx traces, groupfusion__j-otdr__test).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/noise_model.h"
#include "analysis/steps.h"

namespace otdr::analysis {

struct Candidates {
    std::vector<Candidate> events;  // reflections and steps in position order, at most one per sample
    StepRange range;                // where steps were sought and where the trace lies in the noise
    // The front panel reflection's foot, where the trace opens on one.
    std::optional<std::int64_t> launchFoot;
    // The last sample of the front panel's dead zone where it lies before
    // the fibre's start and so is no event (no candidate); -1 otherwise.
    std::int64_t frontPanelEnd = -1;
};

Candidates findCandidates(const NoiseModel& model, const AnalysisThresholds& thresholds);

}  // namespace otdr::analysis
