// The analysis's marker placement.
#include "analysis/analysis_markers.h"

#include <algorithm>

#include "otdr/trace/positions.h"

namespace otdr::analysis {
namespace {

constexpr std::int64_t kGuardSamples = 2;
constexpr std::int64_t kLeastLineSamples = 3;
constexpr std::int64_t kWindowPositions = 100000;  // 1 km
constexpr std::int64_t kWindowSamples = 2000;

}  // namespace

std::int32_t markerAt(const TraceRecord& record, std::int64_t index) {
    return std::min(positionOfIndex(record, index), record.distEnd);
}

EventMarkers placeMarkers(const TraceRecord& record, const TraceView& trace, const Candidate& event,
                          std::int64_t previousEnd, std::int64_t nextIndex) {
    const std::int64_t last = trace.count - 1;
    const std::int64_t window =
        std::min(kWindowSamples, std::max<std::int64_t>(kWindowPositions / record.sampleSpacing, 10));
    std::int64_t line1To = event.index - kGuardSamples;
    std::int64_t line1From = std::max(previousEnd + 1 + kGuardSamples, line1To - window);
    if (line1To - line1From + 1 < kLeastLineSamples) line1From = line1To = event.index;

    const std::int64_t line2From = std::min(last, std::max(event.extentEnd, event.index) + kGuardSamples);
    const std::int64_t line2To = std::clamp(std::min(nextIndex - kGuardSamples, line2From + window), line2From, last);

    std::int64_t peak = event.top;
    if (event.shape == Shape::step) {
        peak = event.index;
        for (std::int64_t j = event.index; j <= std::min(last, event.index + trace.pulse + 5); ++j)
            if (trace.sums.level(j) > trace.sums.level(peak)) peak = j;
    }
    const auto at = [&](std::int64_t index) { return markerAt(record, index); };
    return {at(event.index), at(line1From), at(line1To), at(line2From), at(line2To), at(peak)};
}

}  // namespace otdr::analysis
