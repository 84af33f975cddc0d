// Each event of the group measured on each member's trace, at markers placed on that trace.
#pragma once

#include <vector>

#include "group_view.h"
#include "otdr/fibre/fibre_analysis.h"
#include "own_measurements.h"

namespace otdr::fibre {

// Per event, per member (see DirectionalEvent): [event][member].
using DirectionalEvents = std::vector<std::vector<DirectionalEvent>>;

// measureOnEachTrace: every event on every member's trace (DirectionalEvent);
// a member's own events taken from `own` where given, and kept there.
DirectionalEvents measureOnEachTrace(const GroupView& view, const std::vector<FibreEvent>& events, LineKind line,
                                     OwnMeasurements* own = nullptr);

// Where event `k` lies on member `member`'s own axis: its own event's
// position where it holds one, else the group's position brought there.
std::int32_t positionOnTrace(const GroupView& view, const FibreEvent& event, std::size_t member);

// The samples from `near` to `far`, both included.
std::int64_t samplesOf(const TraceRecord& record, std::int32_t near, std::int32_t far);

// Whether an event's line 1 (`after` false) or line 2 holds at least
// kLeastLineSamples.
bool lineHolds(const TraceRecord& record, const EventMeasurement& measured, bool after);

// The standard error, dB, of an event's line 1 (`after` false) or line 2
// at a position (lineNoise); empty for a line of fewer than 3 samples.
std::optional<double> lineStandardErrorDb(const TraceRecord& record, const EventMeasurement& measured, bool after,
                                          std::int32_t position);

// The level of an event's line 1 (`after` false) or line 2 at a position,
// level units.
double lineLevel(const TraceRecord& record, const EventMeasurement& measured, bool after, std::int32_t position);

}  // namespace otdr::fibre
