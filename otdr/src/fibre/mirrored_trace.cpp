// A member's samples on the group's axis, reversed where its trace runs from the far end.
#include "otdr/fibre/mirrored_trace.h"

#include <algorithm>

#include "otdr/trace/positions.h"

namespace otdr {

AxisTrace traceOnAxis(const FibreTrace& trace, const Alignment& alignment) {
    const TraceRecord& record = trace.record();
    const std::int64_t last = lastIndex(record);
    AxisTrace out;
    out.spacing = record.sampleSpacing;
    out.levels.assign(record.levels, record.levels + last + 1);
    if (alignment.mirrored) {
        std::reverse(out.levels.begin(), out.levels.end());
        out.firstPosition = alignment.toReference(positionOfIndex(record, last));
    } else {
        out.firstPosition = alignment.toReference(record.distStart);
    }
    return out;
}

}  // namespace otdr
