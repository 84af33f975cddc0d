// Marker check and position-to-index conversion.
#include "markers.h"

namespace meas {
namespace {

// Absolute sample index: the quotient, plus one when the remainder reaches
// half the spacing. Division truncates toward zero, so a negative position
// never rounds up (its remainder is 0 or negative).
Index absoluteIndex(std::int32_t position, std::int32_t spacing) noexcept {
    const std::int32_t half = spacing / 2;
    const std::int32_t quotient = position / spacing;
    const std::int32_t remainder = position - quotient * spacing;
    return static_cast<Index>(quotient) + (remainder >= half ? 1 : 0);
}

}  // namespace

PositionIndexer::PositionIndexer(const TraceRecord& trace) noexcept
    : spacing_(trace.sampleSpacing), start_(absoluteIndex(trace.distStart, trace.sampleSpacing)) {}

Index PositionIndexer::operator()(std::int32_t position) const noexcept {
    return absoluteIndex(position, spacing_) - start_;
}

Index positionToIndex(std::int32_t position, const TraceRecord& trace) noexcept {
    return PositionIndexer(trace)(position);
}

bool markersMeasurable(const std::int32_t* markers, int count, const TraceRecord& trace) noexcept {
    if (!hasData(trace)) return false;
    for (int i = 0; i < count; ++i)
        if (!inRange(markers[i], trace)) return false;
    return hasUsableSpacing(trace);
}

}  // namespace meas
