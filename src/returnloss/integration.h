// Integration of the linear backscatter across acquisition segments.
#pragma once

#include <cstdint>

#include "frame/markers.h"
#include "measqelm.h"

namespace meas {

// Rows of the segment table that exist: segCount, but never past the table.
int rowsInUse(const TraceRecord& trace) noexcept;

// Row whose firstIndex is the last at or before `index`: -1 before row 0 (or
// for an empty table), the last row in use at or past its firstIndex.
int segmentOfIndex(const TraceRecord& trace, Index index) noexcept;

// Scale factor that brings the row's raw samples to the common unit; 0 when
// a divisor is 0 (the row then contributes nothing).
std::uint32_t segmentScale(const TraceRecord& trace, const SegmentEntry& row, std::uint8_t linShift) noexcept;

// Sum of the decoded samples start..end (inclusive) in row `row`'s scaling;
// row -1 stands for the last row in use. 0.0 for start > end.
double segmentLinearSum(const TraceRecord& trace, Index start, Index end, int row) noexcept;

// Told of the samples the integration reads, piece by piece in reading
// order, while they are in the first-level cache, so that another pass over
// the same samples costs no second trip to memory.
class ReadAlongside {
public:
    // Samples from..to (inclusive, from <= to) have just been read.
    virtual void read(Index from, Index to) noexcept = 0;

protected:
    ~ReadAlongside() = default;
};

// The decoded linear backscatter of first..last in the common unit: the
// first row from `first` to its lastIndex, every middle row over its whole
// stored range, the last row from its firstIndex to `last`, each clipped to
// the trace's samples 0..lastSampleIndex. 0.0 when the walk has no row
// (first before row 0) or no rows to walk. Requires a positive spacing.
double backscatterIntegral(const TraceRecord& trace, Index first, Index last,
                           ReadAlongside* alongside = nullptr) noexcept;

}  // namespace meas
