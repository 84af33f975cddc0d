// Least-squares and two-point lines over level samples.
#include "linefit.h"

#include <algorithm>
#include <bit>

#include "frame/arith.h"
#include "platform/lanes.h"

namespace meas {
namespace {

// 65535 samples of at most 65535 keep a block's s1 below 2^32 and its s2
// below 2^47, so a block is summed in plain 64-bit integers.
constexpr std::uint64_t kBlockSamples = 65535;

struct BlockSums {
    std::uint64_t s1;
    std::uint64_t s2;
};

// A step takes 16 samples as two vectors of four lanes, two samples a lane.
// For each lane half, `run` adds its sample of every step and `prefix` adds
// `run` after every step. After C steps, with y_c the half's sample of step
// c, run = sum of y_c and prefix = sum of (C - c) * y_c, so the weighted sum
// of c * y_c is C * run - prefix: no multiplication per sample, and each
// lane adds once a step where one running sum would wait on every sample.
constexpr std::uint64_t kStepSamples = 16;

// prefix reaches at most 65535 * C * (C + 1) / 2, below 2^32 for C up to
// 361: a group of 256 steps keeps every lane within 32 bits.
constexpr std::uint64_t kGroupSteps = 256;

// Where in its step the sample in a lane's lower half lies: the byte order
// decides which of a lane's two samples that is.
constexpr std::uint64_t kLowerHalfOffset = std::endian::native == std::endian::little ? 0 : 1;

// One vector's lanes: the runs and prefixes of the samples in their lower
// and upper halves.
struct StepLanes {
    U32x4 lowerRun;
    U32x4 upperRun;
    U32x4 lowerPrefix;
    U32x4 upperPrefix;

    void add(U32x4 pairs) noexcept {
        lowerRun += pairs & 0xFFFFu;
        upperRun += pairs >> 16;
        lowerPrefix += lowerRun;
        upperPrefix += upperRun;
    }
};

// One lane half's share of a group's sums; `offset` is its sample's place in
// the step.
void addHalf(BlockSums& sums, std::uint64_t steps, std::uint32_t run, std::uint32_t prefix,
             std::uint64_t offset) noexcept {
    sums.s1 += run;
    sums.s2 += kStepSamples * (steps * run - prefix) + offset * run;
}

// The shares of a vector whose first sample sits `first` into the step.
void addLanes(BlockSums& sums, std::uint64_t steps, const StepLanes& lanes, std::uint64_t first) noexcept {
    for (int lane = 0; lane < 4; ++lane) {
        const std::uint64_t pair = first + 2 * static_cast<std::uint64_t>(lane);
        addHalf(sums, steps, lanes.lowerRun[lane], lanes.lowerPrefix[lane], pair + kLowerHalfOffset);
        addHalf(sums, steps, lanes.upperRun[lane], lanes.upperPrefix[lane], pair + 1 - kLowerHalfOffset);
    }
}

// Sums over steps * 16 samples, `steps` at most kGroupSteps.
BlockSums groupSums(std::uint64_t steps, const std::uint16_t* samples) noexcept {
    StepLanes first{};
    StepLanes second{};
    for (std::uint64_t step = 0; step < steps; ++step) {
        first.add(loadLanes(samples + step * kStepSamples));
        second.add(loadLanes(samples + step * kStepSamples + 8));
    }
    BlockSums sums{0, 0};
    addLanes(sums, steps, first, 0);
    addLanes(sums, steps, second, 8);
    return sums;
}

BlockSums blockSums(std::uint64_t count, const std::uint16_t* samples) noexcept {
    BlockSums sums{0, 0};
    std::uint64_t i = 0;
    while (count - i >= kStepSamples) {
        const std::uint64_t steps = std::min(kGroupSteps, (count - i) / kStepSamples);
        const BlockSums group = groupSums(steps, samples + i);
        sums.s1 += group.s1;
        sums.s2 += group.s2 + i * group.s1;
        i += steps * kStepSamples;
    }
    for (; i < count; ++i) {
        sums.s1 += samples[i];
        sums.s2 += i * samples[i];
    }
    return sums;
}

void addTo(LevelSums& sums, std::uint64_t addend) noexcept {
    const std::uint64_t low = sums.s2Low + addend;
    sums.s2High += low < addend ? 1 : 0;
    sums.s2Low = low;
}

// The value s2High * 2^64 + s2Low; exact while s2High is 0 and the value is
// below 2^53, which holds for every range of up to 65535 samples.
double s2AsDouble(const LevelSums& sums) noexcept {
    return toDouble(sums.s2High) * 18446744073709551616.0 + toDouble(sums.s2Low);
}

}  // namespace

LevelSums levelSums(std::uint64_t count, const std::uint16_t* samples) noexcept {
    LevelSums sums{0, 0, 0};
    for (std::uint64_t offset = 0; offset < count; offset += kBlockSamples) {
        const BlockSums block = blockSums(std::min(kBlockSamples, count - offset), samples + offset);
        sums.s1 += block.s1;
        addTo(sums, block.s2);
        // The block's samples sit `offset` further on: add offset * s1. Both
        // factors are below 2^32, so the product fits 64 bits.
        addTo(sums, offset * block.s1);
    }
    return sums;
}

Line fitLine(Index first, Index last, const std::uint16_t* levels) noexcept {
    const Index low = std::min(first, last);
    const Index high = std::max(first, last);
    const LevelSums sums = levelSums(static_cast<std::uint64_t>(high - low) + 1, levels + low);

    // The classic fit in double precision, each operation rounded in this
    // order; for ranges of up to 65535 samples every intermediate but the
    // two final quotients is exact.
    const double n = toDouble(static_cast<std::uint64_t>(high - low) + 1);
    const double m = n - 1.0;
    const double s1 = toDouble(sums.s1);
    const double s2 = s2AsDouble(sums);
    const double h = m * 0.5;
    const double sixth = 0x1.5555555555555p-3;  // the double nearest 1/6
    const double a = (((n + n) - 1.0) * m) * n * sixth;
    const double b = a - (h * h) * n;
    const double slope = (s2 - h * s1) / b;
    const double intercept = ((a * s1) / n - h * s2) / b - toDouble(low) * slope;
    return {slope, intercept};
}

Line pointLine(Index first, Index second, const std::uint16_t* levels) noexcept {
    const double firstLevel = levels[first];
    const double slope = (static_cast<double>(levels[second]) - firstLevel) / toDouble(second - first);
    return {slope, firstLevel - toDouble(first) * slope};
}

}  // namespace meas
