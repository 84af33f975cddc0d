// The marker check shared by the marker-based measurements, and position to
// sample index conversion.
#pragma once

#include <cstdint>

#include "measqelm.h"

namespace meas {

// Relative sample indices are 64-bit so that no conversion wraps: with a
// spacing of 1 the positions of a record span up to 2^32 samples.
using Index = std::int64_t;

// Relative indices of positions on one record, with the index of distStart
// formed once for all of them. Requires a positive sampleSpacing; see
// hasUsableSpacing.
class PositionIndexer {
public:
    explicit PositionIndexer(const TraceRecord& trace) noexcept;

    // Relative index of `position` (0 is the sample of distStart).
    Index operator()(std::int32_t position) const noexcept;

private:
    std::int32_t spacing_;
    Index start_;
};

// Relative index of `position` (0 is the sample of distStart). Requires a
// positive sampleSpacing; see hasUsableSpacing.
Index positionToIndex(std::int32_t position, const TraceRecord& trace) noexcept;

inline bool hasUsableSpacing(const TraceRecord& trace) noexcept { return trace.sampleSpacing > 0; }

// Index of distEnd: the last sample the caller supplies in levels and linear.
// Requires a positive sampleSpacing.
inline Index lastSampleIndex(const TraceRecord& trace) noexcept { return positionToIndex(trace.distEnd, trace); }

inline bool hasData(const TraceRecord& trace) noexcept { return trace.dataFlag != 0; }

inline bool inRange(std::int32_t position, const TraceRecord& trace) noexcept {
    return trace.distStart <= position && position <= trace.distEnd;
}

// dataFlag set, spacing usable, and markers[0..count) all within
// distStart..distEnd: the checks every marker-based measurement starts with.
bool markersMeasurable(const std::int32_t* markers, int count, const TraceRecord& trace) noexcept;

}  // namespace meas
