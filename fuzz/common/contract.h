// The documented rules the fuzz targets check results against, written
// from the public header independently of the library's own code.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "entry_point_results.h"
#include "guarded_trace.h"
#include "measqelm.h"

namespace measfuzz {

constexpr std::int32_t kLossLimit = 99990;
constexpr std::int32_t kLossPerKmLimit = 99990;
constexpr std::int32_t kReturnLossLimit = 99990;
constexpr std::int32_t kSpliceLossLimit = 50000;
constexpr std::int32_t kReflectanceLimit = 99990;
constexpr std::int64_t kNearIndexLimit = 50000;
constexpr std::uint16_t kNeverSaturatedKind = 7;

inline bool selectsLeastSquares(std::uint32_t approxMode) { return (approxMode & 0xFFFFu) == 0; }

// The marker check every marker-based function starts with.
template <std::size_t N>
bool markersPass(const std::array<std::int32_t, N>& markers, const TraceRecord& r) {
    if (r.dataFlag == 0 || r.sampleSpacing <= 0) return false;
    for (const std::int32_t m : markers)
        if (m < r.distStart || m > r.distEnd) return false;
    return true;
}

inline bool within(std::int32_t value, std::int32_t low, std::int32_t high) { return low <= value && value <= high; }

inline std::int32_t wrappedDifference(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// loss / distance * 100000 truncated; no value above the limit, for no
// loss, or where the quotient leaves 32 bits.
inline std::int32_t expectedLossPerKm(std::int32_t loss, std::int32_t distance) {
    if (loss == MEAS_NO_VALUE) return MEAS_NO_VALUE;
    const double perKm = static_cast<double>(loss) / static_cast<double>(distance) * 100000.0;
    if (!(perKm > -2147483649.0 && perKm < 2147483648.0)) return MEAS_NO_VALUE;
    const auto truncated = static_cast<std::int32_t>(perKm);
    return truncated > kLossPerKmLimit ? MEAS_NO_VALUE : truncated;
}

inline LossResult untouchedLossResult() {
    LossResult r{};
    r.slope = r.refLevel = meastest::kUntouchedDouble;
    return r;
}

inline SpliceResult untouchedSpliceResult() {
    SpliceResult r{};
    r.slopeBefore = r.refLevelBefore = r.slopeAfter = r.refLevelAfter = meastest::kUntouchedDouble;
    return r;
}

inline bool untouched(double value) { return meastest::sameBits(value, meastest::kUntouchedDouble); }

}  // namespace measfuzz
