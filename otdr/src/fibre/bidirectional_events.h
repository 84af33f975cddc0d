// Each event at each wavelength: the two ends' measurements combined.
#pragma once

#include <vector>

#include "directional_events.h"
#include "group_view.h"
#include "otdr/fibre/fibre_analysis.h"

namespace otdr::fibre {

// combineDirections: every event's EventAtWavelength, one per group
// wavelength in ascending order, from the A->B and B->A members at it.
std::vector<FibreEvent> combineDirections(const GroupView& view, std::vector<FibreEvent> events,
                                          const DirectionalEvents& measured);

}  // namespace otdr::fibre
