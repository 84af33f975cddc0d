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

// Whether any of the `count` samples from `samples` satisfies `test`. A
// block of 256 samples is folded, 16 bytes a step without a branch, into
// one vector (`fold`, from `start`), which shows whether a sample of the
// block did (`found`); the scan ends at the first block that did, and it
// never reads past the last sample.
template <class Sample, class Fold, class Found, class Test>
bool anyOf(const Sample* samples, Index count, I16x8 start, Fold fold, Found found, Test test) noexcept {
    constexpr Index kBlock = 256;
    constexpr Index kStep = 16 / sizeof(Sample);
    Index i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        I16x8 folded = start;
        for (Index j = 0; j < kBlock; j += kStep) folded = fold(folded, loadLanes(samples + i + j));
        if (found(folded)) return true;
    }
    for (; i < count; ++i)
        if (test(samples[i])) return true;
    return false;
}

// The greatest level with its sign bit flipped, a signed 16-bit maximum,
// which SSE2 has (the unsigned one it has not): two operations a vector.
bool anyLevelReaches(const std::uint16_t* levels, Index count, std::uint16_t threshold) noexcept {
    const auto flipped = static_cast<std::int16_t>(threshold ^ 0x8000u);
    return anyOf(
        levels, count, I16x8{} + std::int16_t{INT16_MIN},
        [](I16x8 greatest, U32x4 lanes) {
            const I16x8 level = bitCast<I16x8>(lanes ^ 0x80008000u);
            return level > greatest ? level : greatest;
        },
        [flipped](I16x8 greatest) {
            const auto reached = bitCast<U32x4>(greatest >= flipped);
            return (reached[0] | reached[1] | reached[2] | reached[3]) != 0;
        },
        [threshold](std::uint16_t level) { return level >= threshold; });
}

// The least upper half of the words taken XOR 0x7FFE0000: a marked word's
// upper half, 0xFFFE, goes to 0x8000, the least signed 16-bit value, and no
// other does. The lower halves share the lanes and are left out by reading
// the lanes back as 32-bit words, whose upper 16 bits are the upper halves'
// whatever the byte order.
bool anyWordMarked(const std::uint32_t* words, Index count) noexcept {
    return anyOf(
        words, count, I16x8{} + std::int16_t{INT16_MAX},
        [](I16x8 least, U32x4 lanes) {
            const I16x8 half = bitCast<I16x8>(lanes ^ 0x7FFE0000u);
            return half < least ? half : least;
        },
        [](I16x8 least) {
            const U32x4 upper = bitCast<U32x4>(least) >> 16;
            const auto marked = bitCast<U32x4>(upper == 0x8000u);
            return (marked[0] | marked[1] | marked[2] | marked[3]) != 0;
        },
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
