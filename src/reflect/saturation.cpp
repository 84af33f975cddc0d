// Saturation level, gain offset and saturation test.
#include "saturation.h"

#include <algorithm>

#include "frame/arith.h"
#include "platform/bit_cast.h"
#include "platform/lanes.h"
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

// Whether any of the `count` samples from `samples` satisfies `test`, which
// `vectorTest` applies to the samples of a vector at once (a lane not 0
// where it holds). Blocks of 64 samples are tested without a branch, 16
// bytes a step; the scan still ends at the first block with a hit, and it
// never reads past the last sample.
template <class Lanes, class Sample, class VectorTest, class Test>
bool anyOf(const Sample* samples, Index count, VectorTest vectorTest, Test test) noexcept {
    constexpr Index kBlock = 64;
    constexpr Index kStep = sizeof(Lanes) / sizeof(Sample);
    Index i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        Lanes hits{};
        for (Index j = 0; j < kBlock; j += kStep) hits |= vectorTest(bitCast<Lanes>(loadLanes(samples + i + j)));
        const auto words = bitCast<U32x4>(hits);
        if ((words[0] | words[1] | words[2] | words[3]) != 0) return true;
    }
    for (; i < count; ++i)
        if (test(samples[i])) return true;
    return false;
}

bool anyLevelReaches(const std::uint16_t* levels, Index count, std::uint16_t threshold) noexcept {
    return anyOf<U16x8>(
        levels, count, [threshold](U16x8 lanes) { return bitCast<U16x8>(lanes >= threshold); },
        [threshold](std::uint16_t level) { return level >= threshold; });
}

bool anyWordMarked(const std::uint32_t* words, Index count) noexcept {
    return anyOf<U32x4>(
        words, count, [](U32x4 lanes) { return bitCast<U32x4>((lanes & 0xFFFF0000u) == 0xFFFE0000u); },
        carriesSaturationMark);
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

SaturationScan::SaturationScan(const TraceRecord& trace, Index nearIndex, Index farIndex) noexcept
    : trace_(trace), next_(nearIndex), far_(farIndex) {
    if (neverSaturates(trace)) {
        next_ = far_ + 1;
    } else if (usesLinearMark(trace)) {
        linearMark_ = true;
    } else if (const SaturationLevel saturation = levelOfSaturationTest(trace); !saturation || *saturation > 65535) {
        next_ = far_ + 1;
    } else if (*saturation <= 0) {
        saturated_ = nearIndex <= farIndex;
    } else {
        // Now a 16-bit threshold, so the comparison stays in 16-bit lanes.
        threshold_ = static_cast<std::uint16_t>(*saturation);
    }
}

bool SaturationScan::anySaturated(Index from, Index to) const noexcept {
    const Index count = to - from + 1;
    return linearMark_ ? anyWordMarked(trace_.linear + from, count)
                       : anyLevelReaches(trace_.levels + from, count, threshold_);
}

void SaturationScan::test(Index from, Index to) noexcept {
    if (saturated_ || from > next_ || to < next_ || next_ > far_) return;
    const Index end = std::min(to, far_);
    saturated_ = anySaturated(next_, end);
    next_ = end + 1;
}

std::int32_t SaturationScan::result() noexcept {
    test(next_, far_);
    return saturated_ ? 2 : 1;
}

std::int32_t saturationTest(const TraceRecord& trace, Index nearIndex, Index farIndex) noexcept {
    return SaturationScan(trace, nearIndex, farIndex).result();
}

}  // namespace meas
