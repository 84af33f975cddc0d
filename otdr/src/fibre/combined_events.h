// Every member's events laid on the group's axis and matched into one list.
#pragma once

#include <vector>

#include "group_view.h"
#include "otdr/fibre/fibre_analysis.h"

namespace otdr::fibre {

// combinedEvents: each member's events up to its fibre end (those past it
// are ghosts or reflections beyond a break), brought onto the group's axis
// and matched, member by member in the group's order, to the events
// already listed: nearest first, within the tolerance, one event of a
// member to one listed event. An event left unmatched is listed anew at
// its own position. Kind: fibreEnd where a member's fibre end is among
// them, else reflective where a member's event reflects; role: link. In
// position order; wavelengths left empty.
std::vector<FibreEvent> combinedEvents(const GroupView& view);

// Whether a member's own event among those of `event` reflects.
bool anyReflective(const GroupView& view, const FibreEvent& event);

}  // namespace otdr::fibre
