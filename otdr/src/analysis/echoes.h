// Echoes: reflections without loss where light that bounced between
// stronger reflectors arrives.
#pragma once

#include <cstdint>
#include <vector>

#include "otdr/analysis/event_analysis.h"

namespace otdr::analysis {

// Marks as echoes the reflective and past-the-end events without a loss of
// `spliceLoss` or more that lie, within `tolerance` (0.01 m) and twice the
// positions' uncertainties, at 2 or 3 times the distance of a stronger
// reflector, at the sum of the distances of two, or at 2b - a for two
// reflectors a < b. Distances count from `origin` (0.01 m), where the light
// enters the fibre and bounces back into it; a reflector is stronger when
// its reflectance magnitude is at most the event's, or unknown (a saturated
// or launch reflection).
void flagEchoes(std::vector<AnalysedEvent>& events, std::int32_t origin, std::int32_t tolerance,
                std::int32_t spliceLoss);

}  // namespace otdr::analysis
