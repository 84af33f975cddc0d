// Section loss through MeasLossLsa2pa and MeasLossTORL's loss half.
#include <gtest/gtest.h>

#include <cmath>

#include "loss/linefit.h"
#include "loss/sectionloss.h"
#include "measqelm.h"
#include "trace_fixture.h"

namespace {

using meastest::Trace;

// y = 60000 - 7i, spacing 100, distStart 0, distEnd 19900.
Trace straightTrace() {
    // Levels run from 60000 down to 60000 - 7 * 199 = 58607, so they all fit the 16-bit samples.
    Trace trace(200);
    trace.fillLevels([](std::int64_t i) { return 60000 - 7 * i; });
    return trace;
}

// Runs sectionLoss on a result pre-filled with values no case expects, so a field that is left
// unwritten can be told from one that is computed. The marker array takes the far position first,
// then the near one.
LossResult sectionOf(std::uint32_t mode, std::int32_t far, std::int32_t near, Trace& trace) {
    LossResult result{};
    result.slope = -123.0;
    result.refLevel = -456.0;
    result.satState = 77;
    result.returnLoss = 88;
    const std::int32_t markers[2] = {far, near};
    meas::sectionLoss(mode, markers, *trace.get(), result);
    return result;
}

// The expected distance is far - near with its sign. The loss changes sign with it, so lossPerKm,
// their quotient, does not.
struct StraightCase {
    const char* name;
    std::uint32_t mode;
    std::int32_t far, near;
    std::int32_t distance, loss, lossPerKm;
    double slope, refLevel;
};

class StraightTrace : public testing::TestWithParam<StraightCase> {};

// Google Test appends this to the test's name, so the names in the table must be unique and hold
// only letters, digits or underscores.
std::string caseName(const testing::TestParamInfo<StraightCase>& param) { return param.param.name; }

TEST_P(StraightTrace, GivesTheLineOfTheSamples) {
    const StraightCase c = GetParam();
    Trace trace = straightTrace();
    const LossResult r = sectionOf(c.mode, c.far, c.near, trace);
    EXPECT_EQ(r.distance, c.distance);
    EXPECT_EQ(r.loss, c.loss);
    EXPECT_EQ(r.lossPerKm, c.lossPerKm);
    // Exact comparison of doubles holds because the samples lie on a line with integer
    // coefficients; a small rounding error in the fit would fail here.
    EXPECT_EQ(r.slope, c.slope);
    EXPECT_EQ(r.refLevel, c.refLevel);
    EXPECT_EQ(r.satState, 77) << "the section loss never touches the return-loss fields";
    EXPECT_EQ(r.returnLoss, 88);
    const std::int32_t markers[2] = {c.far, c.near};
    EXPECT_EQ(MeasLossLsa2pa(c.mode, markers, trace.get()), c.loss);
}

// Markers 5000 and 1000 fall on samples 50 and 10, giving a loss of 40 * 7 = 280 and, per km, 280
// / 4000 * 100000 = 7000. The least squares refLevel is the line's value at sample 0. The
// two-point refLevel is the level at the near marker: 60000 - 70 = 59930, or 60000 - 350 = 59650
// when swapped.
INSTANTIATE_TEST_SUITE_P(Table, StraightTrace, testing::Values(
    StraightCase{"LeastSquares", 0, 5000, 1000, 4000, 280, 7000, -7.0, 60000.0},
    StraightCase{"ModeWithLowHalfZeroIsLeastSquares", 0x10000, 5000, 1000, 4000, 280, 7000, -7.0, 60000.0},
    StraightCase{"TwoPoint", 1, 5000, 1000, 4000, 280, 7000, -7.0, 59930.0},
    StraightCase{"TwoPointAllOnes", 0xFFFFFFFF, 5000, 1000, 4000, 280, 7000, -7.0, 59930.0},
    StraightCase{"TwoPointSwapped", 1, 1000, 5000, -4000, -280, 7000, -7.0, 59650.0},
    // swapped least squares fits the same samples: the same line, negated loss
    StraightCase{"LeastSquaresSwapped", 0, 1000, 5000, -4000, -280, 7000, -7.0, 60000.0},
    StraightCase{"WholeTraceAtBothBounds", 0, 19900, 0, 19900, 1393, 7000, -7.0, 60000.0}),
    caseName);

// Samples that are not collinear separate the two methods. The fit has means 1.5 and 82.5 and
// slope -65 / 5 = -13, so it starts at 82.5 + 19.5 = 102 and loses 3 * 13 = 39. The two-point line
// sees only 100 and 60.
TEST(SectionLoss, FourSamplesByBothLines) {
    Trace trace(4);
    trace.levels = {100, 90, 80, 60};
    const LossResult fit = sectionOf(0, 300, 0, trace);
    EXPECT_EQ(fit.slope, -13.0);
    EXPECT_EQ(fit.refLevel, 102.0);
    EXPECT_EQ(fit.loss, 39);
    const LossResult points = sectionOf(1, 300, 0, trace);
    EXPECT_EQ(points.loss, 40);
    EXPECT_EQ(points.slope, -13.333333333333334);
    EXPECT_EQ(points.refLevel, 100.0);
}

// Positions 1000 and 1040 both map to sample 10, so the slope is 0 / 0. In the fit the NaN carries
// into refLevel, while the two-point refLevel is still that sample's level.
TEST(SectionLoss, DistinctPositionsOnOneSampleGiveZeroAndNaNSlope) {
    for (std::uint32_t mode : {0u, 1u}) {
        Trace trace = straightTrace();
        const LossResult r = sectionOf(mode, 1040, 1000, trace);
        EXPECT_EQ(r.distance, 40);
        EXPECT_EQ(r.loss, 0);
        EXPECT_EQ(r.lossPerKm, 0);
        EXPECT_TRUE(std::isnan(r.slope));
        if (mode == 0)
            EXPECT_TRUE(std::isnan(r.refLevel));
        else
            EXPECT_EQ(r.refLevel, 59930.0);
    }
}

// Each case breaks one precondition, the marker bounds by a single position. The distance is still
// far - near, both losses become MEAS_NO_VALUE, and slope and refLevel keep what the caller had
// put there.
TEST(SectionLoss, FailedCheckKeepsSlopeAndRefLevelAndWritesDistance) {
    struct Case {
        const char* why;
        std::int32_t far, near;
        std::uint16_t dataFlag;
        std::int32_t spacing;
    };
    for (const Case c : {Case{"equal positions", 1000, 1000, 1, 100}, Case{"no data", 5000, 1000, 0, 100},
                         Case{"far above distEnd", 19901, 1000, 1, 100}, Case{"near below distStart", 5000, -1, 1, 100},
                         Case{"zero spacing", 5000, 1000, 1, 0}, Case{"negative spacing", 5000, 1000, 1, -100}}) {
        Trace trace = straightTrace();
        trace.record.dataFlag = c.dataFlag;
        trace.record.sampleSpacing = c.spacing;
        const LossResult r = sectionOf(0, c.far, c.near, trace);
        EXPECT_EQ(r.distance, c.far - c.near) << c.why;
        EXPECT_EQ(r.loss, MEAS_NO_VALUE) << c.why;
        EXPECT_EQ(r.lossPerKm, MEAS_NO_VALUE) << c.why;
        EXPECT_EQ(r.slope, -123.0) << c.why;
        EXPECT_EQ(r.refLevel, -456.0) << c.why;
        const std::int32_t markers[2] = {c.far, c.near};
        // Mode 1 here, against mode 0 above, shows that the checks apply to both methods.
        EXPECT_EQ(MeasLossLsa2pa(1, markers, trace.get()), MEAS_NO_VALUE) << c.why;
    }
}

// The far marker is one position short of the fifth sample, yet the loss is 500 - 100 = 400, so
// positions round to the nearest sample; truncation would pick sample 3 and give 300. The distance
// 2^32 - 1 wraps to -1, hence 400 / -1 * 100000.
TEST(SectionLoss, DistanceWrapsIn32Bits) {
    // Five samples 2^30 positions apart span the whole 32-bit position range.
    Trace trace(5, 1 << 30, INT32_MIN);
    // The fifth sample would sit at 2^31, one more than 32 bits can hold, so the end is set to the
    // largest position there is.
    trace.record.distEnd = INT32_MAX;
    trace.levels = {500, 400, 300, 200, 100};
    const LossResult r = sectionOf(1, INT32_MAX, INT32_MIN, trace);
    EXPECT_EQ(r.distance, -1);
    EXPECT_EQ(r.loss, 400);
    EXPECT_EQ(r.lossPerKm, -40000000);  // the wrapped distance's sign, and no lower limit
}

// Per-km values from two-point losses set by the samples, over distances
// set by the markers on a spacing of 1.
struct PerKmCase {
    std::int32_t loss, distance, lossPerKm;
};

class LossPerKm : public testing::TestWithParam<PerKmCase> {};

// The order of operations shows in the result: 9 / 1000 * 100000 ends just under 900 and truncates
// to 899, where multiplying first would give 900. A loss of 20000 over distance 1 gives 2e9, which
// fits 32 bits but exceeds the upper limit.
TEST_P(LossPerKm, DividesThenScalesThenTruncates) {
    const PerKmCase c = GetParam();
    // Spacing 1 puts marker distance d on sample d; the two-point loss is
    // levels[0] - levels[d].
    Trace trace(static_cast<std::size_t>(std::abs(c.distance)) + 1, 1);
    // Levels are unsigned, so a negative loss needs a raised start: for -1000 the first level is
    // 1000 and the last 2000.
    const std::int32_t base = c.loss < 0 ? 1000 : 0;
    trace.levels.front() = static_cast<std::uint16_t>(base + (c.loss < 0 ? 0 : c.loss));
    trace.levels.back() = static_cast<std::uint16_t>(c.loss < 0 ? base - c.loss : 0);
    const LossResult r = sectionOf(1, c.distance, 0, trace);
    EXPECT_EQ(r.loss, c.loss);
    EXPECT_EQ(r.lossPerKm, c.lossPerKm);
}

INSTANTIATE_TEST_SUITE_P(Table, LossPerKm, testing::Values(
    PerKmCase{9, 1000, 899},          // 0.009 rounds below its value, the product truncates
    PerKmCase{290, 1000, 28999},
    PerKmCase{49995, 50000, 99990},   // the limit is a value
    PerKmCase{49996, 50000, MEAS_NO_VALUE},  // 99992
    PerKmCase{-1000, 1000000, -100},  // negative values are kept
    PerKmCase{-30000, 1, MEAS_NO_VALUE},     // -3e9 does not fit 32 bits
    PerKmCase{20000, 1, MEAS_NO_VALUE}));

TEST(SectionLoss, LeastSquaresFitsRangesLongerThan65535Samples) {
    // A level falling by one unit every four samples over 200000 samples:
    // far beyond the 16-bit count, the fit still follows the trace.
    Trace trace(200001, 1);
    // Integer division makes a staircase from 60000 down to 10000, so the forward slope and loss
    // are compared with a tolerance.
    trace.fillLevels([](std::int64_t i) { return 60000 - i / 4; });
    const LossResult forward = sectionOf(0, 200000, 0, trace);
    EXPECT_NEAR(forward.slope, -0.25, 1e-9);
    EXPECT_NEAR(forward.loss, 50000, 1);
    // Swapping the markers must fit the same samples in the same order, so these comparisons are
    // exact apart from the loss's sign.
    const LossResult swapped = sectionOf(0, 0, 200000, trace);
    EXPECT_EQ(swapped.loss, -forward.loss);
    EXPECT_EQ(swapped.slope, forward.slope);
    EXPECT_EQ(swapped.refLevel, forward.refLevel);
}

// s2 weights each sample by its index from the start of the whole range, so a block that begins at
// index b must contribute b times its plain sum on top of its own weighted sum.
TEST(LevelSums, BlocksAddUpToTheDirectSums) {
    // Ranges around the 65535-sample block size, with the largest samples,
    // where s2 first needs more than 64 bits only for far longer ranges.
    std::vector<std::uint16_t> samples(300000);
    // A fixed seed keeps the samples the same in each run. The upper half of the state is used
    // because the low bits of such a generator repeat after short periods.
    std::uint32_t state = 12345;
    for (auto& s : samples) {
        state = state * 1103515245u + 12345u;
        s = static_cast<std::uint16_t>(state >> 16);
    }
    // The counts sit just below, at and just above one block, one past two blocks, and well into a
    // fifth.
    for (std::uint64_t count : {1ull, 2ull, 65534ull, 65535ull, 65536ull, 131071ull, 300000ull}) {
        std::uint64_t s1 = 0;
        meastest::Uint128 s2 = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            s1 += samples[i];
            s2 += static_cast<meastest::Uint128>(i) * samples[i];
        }
        const meas::LevelSums sums = meas::levelSums(count, samples.data());
        EXPECT_EQ(sums.s1, s1) << count;
        EXPECT_EQ(sums.s2Low, static_cast<std::uint64_t>(s2)) << count;
        // Even 300000 samples keep s2 below about 3e15, so the high word is 0 throughout this
        // test.
        EXPECT_EQ(sums.s2High, static_cast<std::uint64_t>(s2 >> 64)) << count;
    }
}

// With this count s2 is about 1.125 * 2^64, so the high word becomes 1; 2^24 samples would reach
// only about 2^63.
TEST(LevelSums, CarriesIntoTheHighWord) {
    // 3 * 2^23 samples of 65535 take s2 past 2^64 (about 65535 * n^2 / 2).
    const std::uint64_t count = 3ull << 23;
    std::vector<std::uint16_t> samples(count, 65535);
    const meas::LevelSums sums = meas::levelSums(count, samples.data());
    // The closed form uses 0 + 1 + ... + (n - 1) = n(n - 1) / 2. The cast comes first so that the
    // whole product is formed in 128 bits, as it passes 2^64 before the halving.
    const meastest::Uint128 expected = static_cast<meastest::Uint128>(65535) * count * (count - 1) / 2;
    EXPECT_EQ(sums.s2High, static_cast<std::uint64_t>(expected >> 64));
    EXPECT_EQ(sums.s2Low, static_cast<std::uint64_t>(expected));
    // Guards the test itself: with a smaller count the comparisons above could pass without a
    // carry.
    EXPECT_GT(sums.s2High, 0u);
}

}  // namespace
