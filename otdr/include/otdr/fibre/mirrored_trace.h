// A group member's trace laid on the group's axis: the far end's trace mirrored, for showing beside the near end's.
#pragma once

#include <cstdint>
#include <vector>

#include "otdr/fibre/fibre_trace.h"
#include "otdr/fibre/trace_alignment.h"

namespace otdr {

// The samples of a trace in the order of the group's axis: sample k lies
// at firstPosition + k * spacing (0.01 m); a mirrored trace's first sample
// is its last, at offset - distEnd. Levels as the record's (level units);
// a mirrored trace's noise thus lies before its fibre's far end, on the
// left, and its launch fibre on the right.
struct AxisTrace {
    std::int32_t firstPosition = 0;
    std::int32_t spacing = 0;
    std::vector<std::uint16_t> levels;
};

// traceOnAxis: `trace` as `alignment` lays it on the group's axis
// (GroupMember::alignment), every sample from its first to that of distEnd.
AxisTrace traceOnAxis(const FibreTrace& trace, const Alignment& alignment);

}  // namespace otdr
