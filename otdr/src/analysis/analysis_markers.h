// Where the analysis puts an event's six markers.
#pragma once

#include <cstdint>

#include "analysis/candidate.h"
#include "measqelm.h"
#include "otdr/measure/measurements.h"

namespace otdr::analysis {

// The markers of `event` between its neighbours, with s the sample spacing:
// line 1 ends 2 samples before the event point and reaches back 1 km (at
// most 2000 samples), not into the previous event's dead zone
// (`previousEnd`, -1 for none); with fewer than 3 samples it collapses onto
// the event point, and the event has no line before it. Line 2 starts 2
// samples after the event's dead zone and runs 1 km, ending 2 samples
// before the next event point (`nextIndex`, past the trace for none). The
// peak marker is a reflection's highest sample, else the highest sample
// within a pulse and 5 samples after the event point.
// The position of a sample for a marker: positionOfIndex, but at most
// distEnd, which the last sample's position passes on a record whose
// distStart is no multiple of its spacing (the same sample either way).
std::int32_t markerAt(const TraceRecord& record, std::int64_t index);

EventMarkers placeMarkers(const TraceRecord& record, const TraceView& trace, const Candidate& event,
                          std::int64_t previousEnd, std::int64_t nextIndex);

}  // namespace otdr::analysis
