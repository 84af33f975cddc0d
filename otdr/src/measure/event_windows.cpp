// The window rule for an event's six markers.
#include "otdr/measure/event_windows.h"

#include <algorithm>

#include "otdr/trace/positions.h"
#include "otdr/measure/reflection.h"

namespace otdr {
namespace {

constexpr std::int64_t kGuardSamples = 3;
constexpr std::int64_t kDeadZoneSamples = 5;
constexpr std::int64_t kWindowPositions = 100000;  // 1 km
constexpr std::int64_t kWindowSamples = 2000;

}  // namespace

EventMarkers placeEventMarkers(const TraceRecord& record, std::int32_t event, std::int32_t previous,
                               std::int32_t next) {
    const std::int64_t last = lastIndex(record);
    const auto clampIndex = [&](std::int64_t index) { return std::clamp<std::int64_t>(index, 0, last); };
    const std::int64_t spacing = record.sampleSpacing;
    const std::int64_t deadZone = 2 * pulseSamples(record) + kDeadZoneSamples;
    const std::int64_t window = std::min(kWindowSamples, std::max<std::int64_t>(kWindowPositions / spacing, 10));

    const std::int64_t eventIndex = reflectionFoot(record, clampIndex(indexOfPosition(record, event)));
    const std::int64_t previousIndex = indexOfPosition(record, previous);
    const std::int64_t nextIndex = indexOfPosition(record, next);

    const std::int64_t line1End = clampIndex(eventIndex - kGuardSamples);
    const std::int64_t line1Start =
        std::min(line1End, clampIndex(std::max(eventIndex - kGuardSamples - window, previousIndex + deadZone)));
    const std::int64_t line2Start = clampIndex(eventIndex + deadZone);
    const std::int64_t line2End =
        std::max(line2Start, clampIndex(std::min(eventIndex + deadZone + window, nextIndex - kGuardSamples)));
    const std::int64_t peak = reflectionAt(record, eventIndex, std::max(eventIndex, clampIndex(nextIndex - 1))).top;

    const auto at = [&](std::int64_t index) { return positionOfIndex(record, index); };
    return {at(eventIndex), at(line1Start), at(line1End), at(line2Start), at(line2End), at(peak)};
}

}  // namespace otdr
