// Saturation level, gain offset and saturation test.
#include "saturation.h"

#include "frame/arith.h"
#include "platform/levelconv.h"

namespace meas {
namespace {

constexpr std::int32_t kMargin = 100;
constexpr std::uint32_t kModeReducedCount = 4;

std::uint32_t lowHalf(std::uint32_t slot) noexcept { return slot & 0xFFFFu; }

// Accumulation count countA * countB [* low half of countC], modulo 2^32.
std::uint32_t accumulationCount(const SegmentEntry& row, bool withCountC) noexcept {
    const auto ab = static_cast<std::uint32_t>(static_cast<std::int32_t>(row.countA) * row.countB);
    return withCountC ? ab * lowHalf(row.countC) : ab;
}

// numerator / count rounded to nearest, halves up. Numerators are at most
// 2^31 and half the count below 2^31, so the sum stays within 32 bits.
std::uint32_t roundedQuotient(std::uint32_t numerator, std::uint32_t count) noexcept {
    return (numerator + count / 2) / count;
}

// Level of fullScale * count - baseline plus level of 2^(32-s)/count:
// about the level of 2^32 less what the baseline takes away.
std::int32_t fullScaleLevel(std::uint32_t countScaled, std::uint32_t normaliser, const SegmentEntry& row) noexcept {
    const std::uint32_t top = countScaled - static_cast<std::uint32_t>(row.baseline);
    return static_cast<std::int32_t>(levelOfLinear(top)) + levelOfLinear(normaliser);
}

// The row that the saturation test reads: row 1 for mode 4 under gain mode
// 0, else the last row in use (segCount - 1, formed in 16 bits).
const SegmentEntry* rowOfSaturationTest(const TraceRecord& trace) noexcept {
    const bool rowOne = trace.gainMode == 0 && trace.calcMode == kModeReducedCount;
    const int row = rowOne ? 1 : static_cast<std::int16_t>(trace.segCount - 1);
    const bool inTable = row >= 0 && row < MEAS_SEGMENT_CAPACITY && row < trace.segCount;
    return inTable ? &trace.segments[row] : nullptr;
}

// Whether any of the `count` samples from `samples` satisfies `test`. Blocks
// of 64 are tested without a branch per sample, which the compiler turns
// into vector compares; the scan still ends at the first block with a hit,
// and it never reads past the last sample.
template <class Sample, class Test>
bool anyOf(const Sample* samples, Index count, Test test) noexcept {
    constexpr Index kBlock = 64;
    Index i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        unsigned hits = 0;
        for (Index j = 0; j < kBlock; ++j) hits |= test(samples[i + j]) ? 1u : 0u;
        if (hits != 0) return true;
    }
    for (; i < count; ++i)
        if (test(samples[i])) return true;
    return false;
}

}  // namespace

std::uint16_t gainOffset(const TraceRecord& trace) noexcept {
    switch (trace.gainMode) {
        case 0: return 0;
        case 1: return 10000;
        default: return 15000;
    }
}

SaturationLevel saturationLevelFixed(std::uint32_t mode, const SegmentEntry& row) noexcept {
    const bool reduced = lowHalf(mode) == kModeReducedCount;
    const std::uint32_t count = accumulationCount(row, !reduced);
    if (count == 0) return std::nullopt;
    const std::int32_t level = fullScaleLevel(256u * count, roundedQuotient(16777216u, count), row) - kMargin;
    return reduced ? level + row.levelOffset : level;
}

SaturationLevel saturationLevelShifted(const TraceRecord& trace, const SegmentEntry& row) noexcept {
    const std::uint32_t count = accumulationCount(row, true);
    if (count == 0) return std::nullopt;
    const std::uint32_t up = static_cast<std::uint32_t>(trace.linShift - row.scaleShift) & 31u;
    const std::uint32_t down = static_cast<std::uint32_t>(row.scaleShift - trace.linShift) & 31u;
    const std::int32_t level = row.levelOffset + fullScaleLevel(count << up, roundedQuotient(1u << down, count), row);
    return level - kMargin - static_cast<std::int32_t>(gainOffset(trace));
}

SaturationLevel levelOfSaturationTest(const TraceRecord& trace) noexcept {
    const SegmentEntry* row = rowOfSaturationTest(trace);
    if (row == nullptr) return std::nullopt;
    return trace.gainMode == 0 ? saturationLevelFixed(trace.calcMode, *row) : saturationLevelShifted(trace, *row);
}

std::int32_t saturationTest(const TraceRecord& trace, Index nearIndex, Index farIndex) noexcept {
    if (neverSaturates(trace)) return 1;
    const Index count = farIndex - nearIndex + 1;
    if (usesLinearMark(trace)) return anyOf(trace.linear + nearIndex, count, carriesSaturationMark) ? 2 : 1;
    const SaturationLevel saturation = levelOfSaturationTest(trace);
    if (!saturation || *saturation > 65535) return 1;
    if (*saturation <= 0) return count > 0 ? 2 : 1;
    // Now a 16-bit threshold, so the comparison stays in 16-bit lanes.
    const auto threshold = static_cast<std::uint16_t>(*saturation);
    return anyOf(trace.levels + nearIndex, count, [threshold](std::uint16_t level) { return level >= threshold; })
               ? 2
               : 1;
}

}  // namespace meas
