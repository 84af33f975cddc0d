// A group's events, the analysis's first half: laid on the group's axis, measured on each trace, combined.
#pragma once

#include <vector>

#include "directional_events.h"
#include "group_view.h"
#include "otdr/fibre/fibre_analysis.h"
#include "own_measurements.h"

namespace otdr::fibre {

struct GroupEvents {
    std::vector<FibreEvent> events;  // combined per wavelength and across wavelengths
    DirectionalEvents measured;      // each event on each member's trace
    EndFibre launch, receive;
};

// groupEvents: the events of analyseFibre, stage by stage (a member's own
// events measured through `own` where given).
GroupEvents groupEvents(const GroupView& view, const FibreOptions& options, OwnMeasurements* own = nullptr);

}  // namespace otdr::fibre
