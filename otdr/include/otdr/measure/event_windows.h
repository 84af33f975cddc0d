// Where the six markers of an event go when the file does not say.
#pragma once

#include <cstdint>

#include "measqelm.h"
#include "otdr/measure/measurements.h"

namespace otdr {

// The rule, with s the sample spacing and p the pulse's length on the trace
// (pulseWidth * 0.1 m):
//   - the event point is the event's own position, moved back to the foot
//     of its reflection where the trace there already rises out of the
//     backscatter (reflectionFoot);
//   - an event's dead zone is p + 5s (a step has settled a pulse after
//     it); a reflection's tail is waited for as long as the trace shows it
//     (below);
//   - line 1 ends 3 samples before the event and starts 1 km (at most 2000
//     samples) earlier, but not before the previous event plus its dead
//     zone, nor before 3 samples after the previous event's
//     reflection has passed (reflectionAt, up to line 1's end), nor before
//     `fibreStart` (a relative index: the first sample of fibre after the
//     front panel's reflection, sor::MappedTrace::launchStretch; 0 where
//     the caller has none), nor before the trace; a previous on the
//     trace's first sample, where no backscatter before it says what rose
//     there (the front panel's reflection, or the launch's own rise onto a
//     patch cord), is judged by `fibreStart` alone where the caller gives
//     one;
//   - line 2 starts one dead zone after the event, or 3 samples after the
//     event's reflection has passed (reflectionAt) and the receiver's
//     recovery from it with it (while the median over a window of a pulse,
//     at least 8 samples, stands above the next window's by more than a
//     fibre of 10 dB/km falls over it and three times the noise of that
//     difference: the trace falls back onto the fibre's line slowly, under
//     the backscatter before the event where the event has a loss) where
//     that is later, but no later than 6 samples before the next event; it
//     runs 1 km (at most 2000 samples), ending 3 samples before the next
//     event at the latest;
//   - the peak marker is the top of the reflection that starts at the
//     event, followed until the trace falls back to the backscatter, over
//     at most 3p + 10s and before the next event (reflectionAt).
// `previous` and `next` are the neighbouring events' positions, or the
// trace's ends.
EventMarkers placeEventMarkers(const TraceRecord& record, std::int32_t event, std::int32_t previous, std::int32_t next,
                               std::int64_t fibreStart = 0);

}  // namespace otdr
