// The window rule for an event's six markers.
#include "otdr/measure/event_windows.h"

#include <algorithm>
#include <cmath>

#include "level_stretch.h"
#include "otdr/measure/reflection.h"
#include "otdr/trace/positions.h"

namespace otdr {
namespace {

constexpr std::int64_t kGuardSamples = 3;
constexpr std::int64_t kDeadZoneSamples = 5;
constexpr std::int64_t kWindowPositions = 100000;  // 1 km
constexpr std::int64_t kWindowSamples = 2000;
// The steepest a fibre falls, level units per 0.01 m: 10 dB/km.
constexpr double kSteepestFibre = 10000.0 / 100000.0;

// Where a receiver's recovery from a reflection has passed, from `from`
// on, no later than `limit`: the trace falls back onto the fibre's line
// slowly, under the backscatter before the event where the event has a
// loss, so it is followed while the median over a window (a pulse, at
// least 8 samples) stands above the next window's by more than a fibre
// falls over it and three times the noise of that difference.
std::int64_t recoveryPassed(const TraceRecord& record, std::int64_t from, std::int64_t limit) {
    const std::int64_t window = std::max<std::int64_t>(pulseSamples(record), 8);
    const double fibreFall = kSteepestFibre * static_cast<double>(window * record.sampleSpacing);
    std::int64_t at = from;
    while (at + 2 * window - 1 <= limit) {
        const double noise =
            sampleNoise(record, at, at + 2 * window - 1) * std::sqrt(2.0 / static_cast<double>(window));
        const double fall =
            medianLevel(record, at, at + window - 1) - medianLevel(record, at + window, at + 2 * window - 1);
        if (fall <= fibreFall + 3.0 * noise) break;
        at += window;
    }
    return at;
}

}  // namespace

EventMarkers placeEventMarkers(const TraceRecord& record, std::int32_t event, std::int32_t previous, std::int32_t next,
                               std::int64_t fibreStart) {
    const std::int64_t last = lastIndex(record);
    const auto clampIndex = [&](std::int64_t index) { return std::clamp<std::int64_t>(index, 0, last); };
    const std::int64_t spacing = record.sampleSpacing;
    // A step has settled a pulse after the event; a reflection's tail is
    // waited for below, as long as the trace shows it.
    const std::int64_t deadZone = pulseSamples(record) + kDeadZoneSamples;
    const std::int64_t window = std::min(kWindowSamples, std::max<std::int64_t>(kWindowPositions / spacing, 10));

    const std::int64_t eventIndex = reflectionFoot(record, clampIndex(indexOfPosition(record, event)));
    const std::int64_t previousIndex = indexOfPosition(record, previous);
    const std::int64_t nextIndex = indexOfPosition(record, next);

    const Reflection reflection = reflectionAt(record, eventIndex, std::max(eventIndex, clampIndex(nextIndex - 1)));
    const std::int64_t line1End = clampIndex(eventIndex - kGuardSamples);
    // Line 1 likewise starts after the previous event's reflection has
    // passed, where that is later than its dead zone.
    // On the trace's first sample no backscatter before it says what rose
    // there (the front panel's reflection, or the launch's own rise onto
    // its fibre); where the caller knows where the fibre starts, that
    // judges it.
    const std::int64_t previousAt = clampIndex(previousIndex);
    const bool judgedByFibreStart = previousAt == 0 && fibreStart > 0;
    const Reflection previousReflection = reflectionAt(record, previousAt, std::max(previousAt, line1End));
    const std::int64_t previousPassed =
        previousReflection.rose && !judgedByFibreStart ? previousReflection.end + kGuardSamples : previousAt;
    const std::int64_t line1Start =
        std::min(line1End, clampIndex(std::max({eventIndex - kGuardSamples - window,
                                                previousIndex + deadZone, previousPassed,
                                                fibreStart})));
    // A reflection longer than the dead zone (a long receiver response)
    // keeps line 2 off until it has passed, while the next event allows.
    const std::int64_t passed = reflection.rose
                                    ? recoveryPassed(record, reflection.end, clampIndex(nextIndex - 1)) + kGuardSamples
                                    : eventIndex + deadZone;
    const std::int64_t line2Start =
        clampIndex(std::max(eventIndex + deadZone, std::min(passed, nextIndex - 2 * kGuardSamples)));
    const std::int64_t line2End =
        std::max(line2Start, clampIndex(std::min(line2Start + window, nextIndex - kGuardSamples)));
    const std::int64_t peak = reflection.top;

    const auto at = [&](std::int64_t index) { return positionOfIndex(record, index); };
    return {at(eventIndex), at(line1Start), at(line1End), at(line2Start), at(line2End), at(peak)};
}

}  // namespace otdr
