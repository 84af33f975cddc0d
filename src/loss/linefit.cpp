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

// One vector's lanes. `run` adds the two samples of each lane as one 32-bit
// word (lower + upper * 2^16, modulo 2^32) and `upperRun` the upper one
// alone; `prefix` and `upperPrefix` add those after every step. The lower
// half's run and prefix are then run - upperRun * 2^16 and prefix -
// upperPrefix * 2^16 modulo 2^32: exact, as both stay below 2^32. Five
// operations a vector where separate halves take six.
struct StepLanes {
    U32x4 run;
    U32x4 upperRun;
    U32x4 prefix;
    U32x4 upperPrefix;

    void add(U32x4 pairs) noexcept {
        run += pairs;
        upperRun += pairs >> 16;
        prefix += run;
        upperPrefix += upperRun;
    }

    U32x4 lowerRun() const noexcept { return run - (upperRun << 16); }
    U32x4 lowerPrefix() const noexcept { return prefix - (upperPrefix << 16); }
};

// Sums over steps * 16 samples, `steps` at most kGroupSteps. Sample j of a
// step (0..15) sits in vector j / 8, lane (j % 8) / 2, the lower half for an
// even j on a little-endian target. Over the group's 16 half-lanes of runs
// and prefixes: s1 = the sum of the runs and s2 = 16 * (steps * s1 - the sum
// of the prefixes) + the sum of each run times its sample's place j. A
// half-lane's run stays below 2^24, so the runs of a lane and their places
// (at most 15 times the run each) sum below 2^29, and their totals over the
// four lanes below 2^32. The prefixes, which may reach 2^32, are summed as
// their lower and upper halves.
BlockSums groupSums(std::uint64_t steps, const std::uint16_t* samples) noexcept {
    StepLanes first{};
    StepLanes second{};
    for (std::uint64_t step = 0; step < steps; ++step) {
        first.add(loadLanes(samples + step * kStepSamples));
        second.add(loadLanes(samples + step * kStepSamples + 8));
    }
    const U32x4 runs = first.lowerRun() + first.upperRun + second.lowerRun() + second.upperRun;
    // Place j = 2 * lane + (0 or 1 by half and byte order) + (8 in the second vector).
    const U32x4 oddPlaces =
        kLowerHalfOffset == 0 ? first.upperRun + second.upperRun : first.lowerRun() + second.lowerRun();
    const U32x4 byLane = (runs & U32x4{0, ~0u, 0, ~0u}) + ((runs << 1) & U32x4{0, 0, ~0u, ~0u});
    const U32x4 places = (byLane << 1) + oddPlaces + ((second.lowerRun() + second.upperRun) << 3);
    U32x4 prefixLowerHalves{};
    U32x4 prefixUpperHalves{};
    for (const U32x4 prefix : {first.lowerPrefix(), first.upperPrefix, second.lowerPrefix(), second.upperPrefix}) {
        prefixLowerHalves += prefix & 0xFFFFu;
        prefixUpperHalves += prefix >> 16;
    }
    const U32x4 sums = laneSums(runs, places, prefixLowerHalves, prefixUpperHalves);
    const std::uint64_t s1 = sums[0];
    const std::uint64_t prefixSum = std::uint64_t{sums[3]} * 65536 + sums[2];
    return {s1, kStepSamples * (steps * s1 - prefixSum) + sums[1]};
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
// below 2^53, which holds for every range of up to 65535 samples. With
// s2High 0 the product is 0 and the sum s2Low, so the conversion alone
// gives the same double.
double s2AsDouble(const LevelSums& sums) noexcept {
    if (sums.s2High == 0) return toDouble(sums.s2Low);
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

IndexMoments indexMoments(std::uint64_t count) noexcept {
    if (count <= kBlockSamples) {
        // A = (N-1) N (2N-1) / 6 and 4B = (N-1) N (N+1) / 3, below 2^49.
        const std::uint64_t a = (count - 1) * count * (2 * count - 1) / 6;
        const std::uint64_t fourB = (count - 1) * count * (count + 1) / 3;
        return {toDouble(a), toDouble(fourB) * 0.25};
    }
    const double n = toDouble(count);
    const double m = n - 1.0;
    const double h = m * 0.5;
    const double sixth = 0x1.5555555555555p-3;  // the double nearest 1/6
    const double a = (((n + n) - 1.0) * m) * n * sixth;
    return {a, a - (h * h) * n};
}

namespace {

// The fit's operands, each operation rounded in the order the fit gives; for
// ranges of up to 65535 samples every one of them is exact.
struct FitTerms {
    double n;
    double h;  // the mean in-range index
    IndexMoments moments;
    double s1;
    double s2;
    Index low;
};

FitTerms fitTerms(Index first, Index last, const std::uint16_t* levels) noexcept {
    const Index low = std::min(first, last);
    const Index high = std::max(first, last);
    const auto count = static_cast<std::uint64_t>(high - low) + 1;
    const LevelSums sums = levelSums(count, levels + low);
    const double n = toDouble(count);
    return {n, (n - 1.0) * 0.5, indexMoments(count), toDouble(sums.s1), s2AsDouble(sums), low};
}

double slopeOf(const FitTerms& t) noexcept { return (t.s2 - t.h * t.s1) / t.moments.b; }

}  // namespace

Line fitLine(Index first, Index last, const std::uint16_t* levels) noexcept {
    const FitTerms t = fitTerms(first, last, levels);
    const double slope = slopeOf(t);
    const double intercept = ((t.moments.a * t.s1) / t.n - t.h * t.s2) / t.moments.b - toDouble(t.low) * slope;
    return {slope, intercept};
}

double fitSlope(Index first, Index last, const std::uint16_t* levels) noexcept {
    return slopeOf(fitTerms(first, last, levels));
}

Line pointLine(Index first, Index second, const std::uint16_t* levels) noexcept {
    const double firstLevel = levels[first];
    const double slope = (static_cast<double>(levels[second]) - firstLevel) / toDouble(second - first);
    return {slope, firstLevel - toDouble(first) * slope};
}

}  // namespace meas
