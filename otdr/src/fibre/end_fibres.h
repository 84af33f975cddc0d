// The launch and receive fibres: found on the traces, or set by the user.
#pragma once

#include <vector>

#include "group_view.h"
#include "otdr/fibre/fibre_analysis.h"

namespace otdr::fibre {

struct PlacedEvents {
    std::vector<FibreEvent> events;  // roles set; a point set by length where no event lies added
    EndFibre launch, receive;
};

// The fibre's two ends on the group's axis: its near end, the first
// A->B member's first sample (or the first B->A member's fibre end where
// the group has no A->B trace), and its far end, the first B->A member's
// first sample (or the first A->B member's fibre end).
std::int32_t nearEndOf(const GroupView& view);
std::int32_t farEndOf(const GroupView& view);

// placeEndFibres: the launch and receive connectors as `options` decide
// them (EndFibreSetting) and every event's role.
//
// Found: where the group has both directions, the launch connector is the
// first event, and the receive connector the last, that reflects on a
// member's trace, lies 0.05 to 5 km from the near (far) end, and is held by
// a member of each direction (a connector matched across directions; the
// receive connector lies after the launch connector). One end's traces
// alone show neither fibre as such: the launch connector is then the
// reflection at the near member's position 0 where its file gives a user
// offset (the instrument was told a launch fibre ends there), and no
// receive fibre is found. Event numbers count the
// events as combinedEvents lists them; a length is measured from the
// near (far) end, and a point is added at it where no event lies within
// the tolerance.
PlacedEvents placeEndFibres(const GroupView& view, std::vector<FibreEvent> events, const FibreOptions& options);

}  // namespace otdr::fibre
