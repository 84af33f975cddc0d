// Event reflectance from the level of the reflection peak over the backscatter.
#include "reflectance.h"

#include "frame/arith.h"
#include "platform/levelconv.h"
#include "saturation.h"

namespace meas {
namespace {

// The companion converts levels up to 48165, the level of 2^32. Higher peaks
// lower both levels by the level of 2^8 or 2^11 (12041, 16557), or, above
// 48165 + 16557, by exactly what brings the peak down to 48165.
constexpr std::int32_t kTopLevel = 48165;
constexpr std::int32_t kShift8Bits = 12041;
constexpr std::int32_t kShift11Bits = 16557;

std::int32_t levelShiftOf(std::int32_t peak) noexcept {
    if (peak <= kTopLevel) return 0;
    if (peak <= kTopLevel + kShift8Bits) return kShift8Bits;
    if (peak <= kTopLevel + kShift11Bits) return kShift11Bits;
    return peak - kTopLevel;
}

// Level of the power the reflection adds on top of the backscatter:
// about 5000*log10(10^(peak/5000) - 10^(event/5000)). A shifted event level
// at or below the shift would be linear 1 or less and counts as nothing.
std::uint16_t addedPowerLevel(std::int32_t peak, std::int32_t event) noexcept {
    const std::int32_t shift = levelShiftOf(peak);
    const std::uint32_t peakLinear = linearOfLevel(static_cast<std::uint16_t>(peak - shift));
    const std::uint32_t eventLinear =
        shift == 0 || event > shift ? linearOfLevel(static_cast<std::uint16_t>(event - shift)) : 0u;
    const std::uint32_t difference = peakLinear - eventLinear;
    return static_cast<std::uint16_t>(levelOfLinear(difference) + shift);
}

std::int32_t reflectanceOf(std::int32_t peak, std::int32_t event, const TraceRecord& trace) noexcept {
    if (peak <= event) return MEAS_NO_VALUE;
    const std::int32_t added = addedPowerLevel(peak, event);
    const std::int32_t value = wrapToInt32(static_cast<std::int64_t>(trace.bscLevel) + 2 * (event - added));
    return value >= 0 && value <= kReflectanceLimit ? value : MEAS_NO_VALUE;
}

std::int32_t peakHeightOf(std::int32_t peak, std::int32_t event, const TraceRecord& trace) noexcept {
    const std::int32_t height = peak - event;
    return trace.dataFlag == 1 && height >= 0 ? height : MEAS_NO_VALUE;
}

bool peakSaturated(Index peakIndex, std::uint16_t peak, const TraceRecord& trace) noexcept {
    if (neverSaturates(trace)) return false;
    if (usesLinearMark(trace)) return carriesSaturationMark(trace.linear[peakIndex]);
    return reaches(peak, levelOfSaturationTest(trace));
}

}  // namespace

std::uint16_t eventReflectance(Index eventIndex, Index peakIndex, std::int32_t& reflectance, std::int32_t& peakHeight,
                               const TraceRecord& trace) noexcept {
    const std::uint16_t event = trace.levels[eventIndex];
    const std::uint16_t peak = trace.levels[peakIndex];
    const bool saturated = peakSaturated(peakIndex, peak, trace);
    reflectance = reflectanceOf(peak, event, trace);
    peakHeight = peakHeightOf(peak, event, trace);
    return saturated ? 1 : 0;
}

}  // namespace meas
