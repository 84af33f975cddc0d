// Saturation level, gain offset and saturation test.
#include "reflect/saturation.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fileqelm.h"
#include "measqelm.h"
#include "trace_fixture.h"

namespace {

using meastest::plainRow;
using meastest::Trace;

// A row of accumulation count 64 (countA 4, countB 4, countC 4), no baseline.
SegmentEntry row64() {
    SegmentEntry row = plainRow();
    row.countA = 4;
    row.countB = 4;
    row.countC = 4;
    return row;
}

std::int32_t level(std::uint32_t mode, const Trace& trace) { return MeasSaturation(mode, &trace.record); }

TEST(SaturationLevel, ZeroBaselineGivesFullScaleLessTheMargin) {
    Trace trace(10);
    trace.record.segments[0] = row64();
    // e_log(16384) + e_log(262144) - 100: 21072 + 27093 - 100.
    EXPECT_EQ(level(0, trace), 48065);
    trace.record.segments[0].baseline = 1000;  // A = 15384: about 137 lower
    EXPECT_EQ(level(0, trace), static_cast<std::int32_t>(e_log(15384) + e_log(262144)) - 100);
    EXPECT_NEAR(level(0, trace), 48065 - 137, 1);
}

TEST(SaturationLevel, ModeFourLeavesCountCOutAndAddsTheOffset) {
    Trace trace(10);
    trace.record.segments[0] = row64();
    trace.record.segments[0].countC = 1;
    trace.record.segments[0].levelOffset = 250;
    EXPECT_EQ(level(4, trace), level(0, trace) + 250);
    EXPECT_EQ(level(0x00010004, trace), level(4, trace)) << "only the low 16 bits of the mode count";
    trace.record.segments[0].countC = 0x00010002;  // counts as 2 here
    trace.record.segments[0].levelOffset = 0;
    SegmentEntry two = row64();
    two.countC = 2;
    EXPECT_EQ(level(0, trace), *meas::saturationLevelFixed(0, two));
}

TEST(SaturationLevel, ShiftedFormWithEightBitShiftIsTheFixedFormLessTheGain) {
    Trace trace(10);
    trace.record.segments[0] = row64();
    const std::int32_t fixed = level(0, trace);
    trace.record.linShift = 12;
    trace.record.segments[0].scaleShift = 4;
    trace.record.gainMode = 1;
    EXPECT_EQ(level(0, trace), fixed - 10000);
    for (std::uint32_t mode : {1u, 4u, 0xFFFFu}) EXPECT_EQ(level(mode, trace), fixed - 10000) << mode;
    for (int gain : {2, 3, 32767, -1}) {
        trace.record.gainMode = static_cast<std::int16_t>(gain);
        EXPECT_EQ(level(0, trace), fixed - 15000) << gain;
    }
    // Shift differences of 40 and -24 act as 8.
    trace.record.gainMode = 2;
    trace.record.linShift = 44;
    EXPECT_EQ(level(0, trace), fixed - 15000);
    trace.record.linShift = 0;
    trace.record.segments[0].scaleShift = 24;
    EXPECT_EQ(level(0, trace), fixed - 15000);
}

TEST(SaturationLevel, EqualShiftsGiveNoShiftAndAUnitNormaliser) {
    Trace trace(10);
    trace.record.gainMode = 2;
    trace.record.linShift = 3;
    trace.record.segments[0] = plainRow();
    trace.record.segments[0].scaleShift = 3;
    // N = 1: A = 1, B = (1 + 0) / 1 = 1.
    EXPECT_EQ(level(0, trace), static_cast<std::int32_t>(e_log(1) + e_log(1)) - 100 - 15000);
    trace.record.segments[0] = row64();
    trace.record.segments[0].scaleShift = 3;
    // N = 64: A = 64, B = (1 + 32) / 64 = 0, whose level is 0.
    EXPECT_EQ(level(0, trace), static_cast<std::int32_t>(e_log(64)) - 100 - 15000);
}

TEST(SaturationLevel, ReadsRowZeroWhateverSegCountOrCalcMode) {
    Trace trace(10);
    trace.record.segments[0] = row64();
    const std::int32_t expected = level(0, trace);
    trace.record.segCount = 0;
    trace.record.calcMode = 4;
    trace.record.segments[1].countA = 0;
    EXPECT_EQ(level(0, trace), expected);
}

TEST(SaturationLevel, ZeroAccumulationCountHasNoLevel) {
    struct Case {
        const char* why;
        std::int16_t countA;
        std::uint32_t countC;
        std::uint32_t mode;
        std::int16_t gainMode;
    };
    for (const Case c : {Case{"countA 0", 0, 1, 0, 0}, Case{"low half of countC 0", 1, 0x10000, 0, 0},
                         Case{"shifted form, countC 0", 1, 0, 0, 1}, Case{"mode 4, countA 0", 0, 5, 4, 0}}) {
        Trace trace(10);
        trace.record.gainMode = c.gainMode;
        trace.record.segments[0] = plainRow();
        trace.record.segments[0].countA = c.countA;
        trace.record.segments[0].countC = c.countC;
        EXPECT_EQ(level(c.mode, trace), MEAS_NO_VALUE) << c.why;
    }
    // 2^16 * 2^16 wraps the 32-bit count to 0 even with all factors positive.
    Trace wrap(10);
    wrap.record.segments[0] = plainRow();
    wrap.record.segments[0].countA = 16384;
    wrap.record.segments[0].countB = 4;
    wrap.record.segments[0].countC = 0x8000;  // 2^14 * 2^2 * 2^15 = 2^31, not 0
    EXPECT_NE(level(0, wrap), MEAS_NO_VALUE);
    wrap.record.segments[0].countB = 8;  // 2^32: wraps to 0
    EXPECT_EQ(level(0, wrap), MEAS_NO_VALUE);
}

TEST(GainOffset, ByGainMode) {
    Trace trace(1);
    for (auto [gain, offset] : {std::pair{0, 0}, {1, 10000}, {2, 15000}, {3, 15000}, {32767, 15000}, {-1, 15000},
                                {-32768, 15000}}) {
        trace.record.gainMode = static_cast<std::int16_t>(gain);
        EXPECT_EQ(meas::gainOffset(trace.record), offset) << gain;
    }
}

// The saturation test on a trace whose last row has count 64 (level 48065).
class SaturationTest : public testing::Test {
protected:
    Trace trace{20};
    void SetUp() override {
        trace.record.segments[0] = row64();
        trace.sync();
    }
    std::int32_t test(meas::Index near, meas::Index far) { return meas::saturationTest(*trace.get(), near, far); }
};

TEST_F(SaturationTest, ALevelEqualToTheSaturationLevelIsSaturated) {
    trace.levels[5] = 48065;
    EXPECT_EQ(test(0, 10), 2);
    trace.levels[5] = 48064;
    EXPECT_EQ(test(0, 10), 1);
}

TEST_F(SaturationTest, ExaminesExactlyNearToFar) {
    trace.levels[10] = 60000;
    EXPECT_EQ(test(0, 9), 1) << "the sample after farIndex is not examined";
    EXPECT_EQ(test(10, 11), 2);
    EXPECT_EQ(test(0, 10), 2);
    EXPECT_EQ(test(11, 19), 1);
}

TEST(SaturationTestBlocks, FindsEverySaturatedSampleOfLongRangesAndNoneOutside) {
    // The scan tests blocks of samples at a time: a hit anywhere inside the
    // range, and none just outside it, whatever the range's alignment.
    // Blocks of 256 samples, then one at a time.
    constexpr std::size_t kSamples = 700;
    for (const bool linearMark : {false, true}) {
        Trace trace(kSamples);
        trace.record.segments[0] = row64();
        if (linearMark) {
            trace.record.gainMode = 1;
            trace.record.calcMode = 1;
        }
        for (const auto& [near, far] : {std::pair<meas::Index, meas::Index>{0, 699},
                                        {1, 128},
                                        {63, 127},
                                        {64, 200},
                                        {1, 513},
                                        {255, 511},
                                        {256, 699}}) {
            for (meas::Index hit = 0; hit < static_cast<meas::Index>(kSamples); ++hit) {
                trace.levels.assign(kSamples, 0);
                trace.linear.assign(kSamples, 0);
                trace.levels[static_cast<std::size_t>(hit)] = 60000;
                trace.linear[static_cast<std::size_t>(hit)] = 0xFFFE0000u;
                const std::int32_t expected = near <= hit && hit <= far ? 2 : 1;
                ASSERT_EQ(meas::saturationTest(*trace.get(), near, far), expected)
                    << (linearMark ? "mark" : "level") << " at " << hit << " in " << near << ".." << far;
            }
        }
    }
}

TEST(SaturationTestBlocks, NearMissesInWholeBlocksAreNotSaturated) {
    // Every sample one step short of saturation, in blocks as the scan folds
    // them: the level one below the saturation level on either side of
    // 0x8000 (where the scan flips the sign bit), words next to the mark.
    constexpr std::size_t kSamples = 600;
    Trace trace(kSamples);
    trace.record.calcMode = 4;  // row 1: 48165 - 100 + levelOffset for a count of 1
    trace.record.segCount = 2;
    trace.record.segments[1] = plainRow();
    for (const std::int16_t levelOffset : {std::int16_t{0}, std::int16_t{-20000}}) {
        trace.record.segments[1].levelOffset = levelOffset;
        const auto threshold = static_cast<std::uint16_t>(48065 + levelOffset);
        trace.levels.assign(kSamples, static_cast<std::uint16_t>(threshold - 1));
        EXPECT_EQ(meas::saturationTest(*trace.get(), 0, kSamples - 1), 1) << threshold;
        trace.levels[300] = threshold;
        EXPECT_EQ(meas::saturationTest(*trace.get(), 0, kSamples - 1), 2) << threshold;
    }
    trace.record.gainMode = 1;
    trace.record.calcMode = 1;
    for (const std::uint32_t nearMiss : {0xFFFF0000u, 0xFFFDFFFFu, 0x7FFE0000u, 0xFFFF8000u, 0x0000FFFEu}) {
        trace.linear.assign(kSamples, nearMiss);
        EXPECT_EQ(meas::saturationTest(*trace.get(), 0, kSamples - 1), 1) << std::hex << nearMiss;
        trace.linear[300] = 0xFFFE8000u;
        EXPECT_EQ(meas::saturationTest(*trace.get(), 0, kSamples - 1), 2) << std::hex << nearMiss;
    }
}

TEST(SaturationScan, PiecesInAnyOrderTestExactlyTheRange) {
    // The return loss feeds the scan the pieces its integration reads: in
    // order, overlapping, with gaps, reaching outside the range or lying
    // wholly outside it. Whatever the pieces, the result is the test of
    // near..far, a hit in a gap or in an untouched tail included.
    using Pieces = std::vector<std::pair<meas::Index, meas::Index>>;
    const Pieces orders[] = {
        {{40, 99}, {100, 159}, {160, 220}},  // a table that tiles the range
        {{0, 80}, {60, 150}, {140, 250}},    // overlapping, reaching outside
        {{40, 70}, {90, 220}},               // a gap the end fills
        {{100, 220}, {40, 99}},              // out of order
        {{0, 30}, {230, 260}},               // wholly outside
        {},                                  // none
    };
    Trace trace(300);
    trace.record.segments[0] = row64();
    for (const Pieces& pieces : orders)
        for (const meas::Index hit : {0, 39, 40, 80, 99, 100, 150, 219, 220, 221, 299}) {
            trace.levels.assign(300, 0);
            trace.levels[static_cast<std::size_t>(hit)] = 60000;
            meas::SaturationScan scan(*trace.get(), 40, 220);
            for (const auto& [from, to] : pieces) scan.test(from, to);
            ASSERT_EQ(scan.result(), meas::saturationTest(*trace.get(), 40, 220))
                << "hit at " << hit << ", " << pieces.size() << " pieces from "
                << (pieces.empty() ? 0 : pieces[0].first);
        }
}

TEST_F(SaturationTest, TraceKindSevenIsNeverSaturated) {
    trace.levels.assign(20, 65535);
    trace.record.traceKind = 7;
    EXPECT_EQ(test(0, 19), 1);
}

TEST_F(SaturationTest, LevelsOfZeroOrBelowSaturateEverythingAboveNothing) {
    // Mode 4 on row 1: N = 16, so the level is 48165 - 100 + levelOffset.
    trace.record.calcMode = 4;
    trace.record.segCount = 2;
    trace.record.segments[1] = row64();
    trace.record.segments[1].countC = 1;
    trace.record.segments[1].baseline = 4095;  // A = 1, level 0: 30103 - 100 - 32768
    trace.record.segments[1].levelOffset = -32768;
    trace.levels.assign(20, 0);
    EXPECT_EQ(test(0, 2), 2) << "a level below 0 makes the first sample saturated";
    trace.record.segments[1].baseline = 0;
    trace.record.segments[1].levelOffset = 20000;  // level 68065
    trace.levels.assign(20, 65535);
    EXPECT_EQ(test(0, 19), 1) << "a level above 65535 is never reached";
}

TEST_F(SaturationTest, RowSelection) {
    // Row 1 for gain 0 with calcMode 4; the last row in use otherwise.
    trace.record.segCount = 3;
    trace.record.segments[1] = row64();
    trace.record.segments[1].countC = 1;        // mode 4 drops countC anyway
    trace.record.segments[1].levelOffset = 2000;  // row 1's level: 48065 + 2000
    trace.record.segments[2] = row64();
    trace.record.segments[2].levelOffset = -5000;  // ignored unless mode 4
    trace.levels[4] = 49000;
    trace.record.calcMode = 4;
    EXPECT_EQ(test(0, 19), 1) << "row 1 at 50065";
    trace.record.calcMode = 0;
    EXPECT_EQ(test(0, 19), 2) << "last row at 48065";
    // Gain 1 with calcMode 4 uses the last row in the shifted form.
    trace.record.gainMode = 1;
    trace.record.calcMode = 4;
    trace.record.linShift = 8;
    trace.levels[4] = 48065 - 5000 - 10000;
    EXPECT_EQ(test(0, 19), 2);
    trace.levels[4] = 48065 - 5000 - 10000 - 1;
    EXPECT_EQ(test(0, 19), 1);
}

TEST_F(SaturationTest, RowsOutsideTheTableGiveNoLevel) {
    trace.levels.assign(20, 65535);
    for (int segCount : {0, -1, -32768, 21, 32767}) {
        trace.record.segCount = static_cast<std::int16_t>(segCount);
        EXPECT_EQ(test(0, 19), 1) << segCount;
    }
    trace.record.segCount = 1;
    trace.record.calcMode = 4;  // row 1 with only one row in use
    EXPECT_EQ(test(0, 19), 1);
    trace.record.segCount = 2;
    trace.record.segments[1] = row64();
    EXPECT_EQ(test(0, 19), 2);
    trace.record.segments[1].countA = 0;
    EXPECT_EQ(test(0, 19), 1) << "a zero count has no level";
}

TEST_F(SaturationTest, LinearMarkTestReadsOnlyTheMark) {
    trace.record.gainMode = 1;
    trace.record.calcMode = 1;
    trace.levels.assign(20, 65535);
    for (std::uint32_t word : {0xFFFF0000u, 0xFFFD0000u, 0x0000FFFEu, 0xFF00FFFEu}) {
        trace.linear[7] = word;
        EXPECT_EQ(test(0, 19), 1) << std::hex << word;
    }
    for (std::uint32_t word : {0xFFFE0000u, 0xFFFEFFFFu, 0xFFFE1234u}) {
        trace.linear[7] = word;
        EXPECT_EQ(test(0, 19), 2) << std::hex << word;
        EXPECT_EQ(test(0, 6), 1);
        EXPECT_EQ(test(7, 7), 2);
    }
    // Gain 0 with calcMode 1 is a level test: the mark is not read.
    trace.record.gainMode = 0;
    trace.levels.assign(20, 0);
    EXPECT_EQ(test(0, 19), 1);
}

}  // namespace
