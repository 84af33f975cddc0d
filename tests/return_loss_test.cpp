// Backscatter integration and total return loss.
#include <gtest/gtest.h>

#include <cmath>

#include "measqelm.h"
#include "returnloss/integration.h"
#include "returnloss/returnloss.h"
#include "trace_fixture.h"

namespace {

using meastest::plainRow;
using meastest::Trace;

// Small traces with known words, levels and segment rows are built in memory and followed up
// through the calculation. A sample index selects a row, the row gives a scale, its words are
// decoded and summed, the sums of the rows are weighted and scaled into one integral, and the
// integral gives the return loss. The inputs are chosen so that the sums are exact in doubles,
// which lets the tests compare for equality. The last tests also call the exported functions and
// require them to agree with the internal ones.
TEST(SegmentOfIndex, UsesFirstIndexOnly) {
    Trace trace(100);
    trace.record.segCount = 3;
    trace.record.segments[0] = plainRow(10, 19);
    trace.record.segments[1] = plainRow(20, 29);
    trace.record.segments[2] = plainRow(30, 35);
    const TraceRecord& r = *trace.get();
    EXPECT_EQ(meas::segmentOfIndex(r, 9), -1) << "before row 0";
    EXPECT_EQ(meas::segmentOfIndex(r, 10), 0);
    EXPECT_EQ(meas::segmentOfIndex(r, 19), 0);
    EXPECT_EQ(meas::segmentOfIndex(r, 20), 1);
    EXPECT_EQ(meas::segmentOfIndex(r, 36), 2) << "past the last row's lastIndex";
    trace.record.segCount = 0;
    EXPECT_EQ(meas::segmentOfIndex(*trace.get(), 50), -1) << "empty table";
    trace.record.segCount = 100;  // more than the table holds: only its rows are read
    // The added rows start at 1000 + i in rising order, so index 5000 lies past them all and must
    // give the last row the table can hold.
    for (int i = 3; i < MEAS_SEGMENT_CAPACITY; ++i) trace.record.segments[i] = plainRow(1000 + i, 1000 + i);
    EXPECT_EQ(meas::segmentOfIndex(*trace.get(), 5000), MEAS_SEGMENT_CAPACITY - 1);
}

TEST(SegmentScale, BothForms) {
    Trace trace(1);
    SegmentEntry row = plainRow();
    row.scaleShift = 3;
    trace.record.gainMode = 3;  // shift form from 2^((3 - 5) mod 32) = 2^30
    EXPECT_EQ(meas::segmentScale(trace.record, row, 5), 1u << 30);
    row.countA = 2;
    row.countB = 4;
    row.countD = 2;
    row.countC = 8;
    // The start value is divided by countA, by countB and by the product countC * countD: 2^30 / 2
    // / 4 / 16 = 2^23.
    EXPECT_EQ(meas::segmentScale(trace.record, row, 5), (1u << 30) / 2 / 4 / 16);
    // The divisor is far larger than 2^30, so the whole-number quotient is 0.
    row.countA = -1;  // sign-extended: divides by 0xFFFFFFFF
    EXPECT_EQ(meas::segmentScale(trace.record, row, 5), 0u);
    // With these gain modes scaleShift has no effect and the start value is fixed at 2^24, so the
    // shift of 3 set below must not show in the result.
    for (std::int16_t gain : {std::int16_t{2}, std::int16_t{0}, std::int16_t{-1}}) {
        trace.record.gainMode = gain;
        row = plainRow();
        row.scaleShift = 3;
        EXPECT_EQ(meas::segmentScale(trace.record, row, 5), 16777216u) << gain;
        // Here countA divides as a signed number, unlike in the shift form: 2^24 / -2 = -8388608,
        // which reads as 4286578688 unsigned. In the shift form a negative countA gives 0.
        row.countA = -2;  // signed division, read back unsigned
        EXPECT_EQ(meas::segmentScale(trace.record, row, 5), static_cast<std::uint32_t>(-8388608)) << gain;
    }
    // Zero divisors give a zero scale: the row contributes nothing.
    row = plainRow();
    // Each pass sets one count to zero in a fresh copy, so the zeros are tested one at a time.
    // gainMode is still -1 from the loop above, so the fixed start value applies.
    for (auto zero : {&SegmentEntry::countA, &SegmentEntry::countB, &SegmentEntry::countD}) {
        SegmentEntry z = row;
        z.*zero = 0;
        EXPECT_EQ(meas::segmentScale(trace.record, z, 0), 0u);
    }
    row.countC = 0;
    EXPECT_EQ(meas::segmentScale(trace.record, row, 0), 0u);
    row.countC = 0x80000000u;
    // 0x80000000 * 2 is 2^32, which is 0 in 32 bits, so two non-zero counts end up as a zero
    // divisor.
    row.countD = 2;  // the product wraps to 0
    EXPECT_EQ(meas::segmentScale(trace.record, row, 0), 0u);
}

// One sample per case in a one-row trace, gain 0 and counts 1 (scale 2^24,
// scale level 36123, so the decode exponent is k - 36123).
struct WordCase {
    const char* why;
    std::uint32_t word;
    // Stored signed but compared with the word as unsigned: -1 becomes 4294967295, and a raw word
    // of 5 then lies below it and counts 0.
    std::int32_t baseline;
    // The expected sum, which for a range of one sample is the decoded word itself.
    double x;
};

class SegmentSumWord : public testing::TestWithParam<WordCase> {};

TEST_P(SegmentSumWord, DecodesByKind) {
    const WordCase c = GetParam();
    Trace trace(1);
    trace.linear[0] = c.word;
    trace.record.segments[0].baseline = c.baseline;
    EXPECT_EQ(meas::segmentLinearSum(*trace.get(), 0, 0, 0), c.x) << c.why;
}

// For k = 40000 the exponent is 40000 - 36123 = 3877, and 10^(3877 * 0.0002) is about 5.96,
// truncated to 5. For k + g = 1 the power is about 1.0005 and truncates to 1, the same value as at
// exponent 0. Words from 0xFF000000 up are level-coded, so 0xFEFFFFFF is the last raw one.
INSTANTIATE_TEST_SUITE_P(Table, SegmentSumWord, testing::Values(
    WordCase{"largest raw word", 0xFEFFFFFFu, 0, 4278190079.0},
    WordCase{"raw word equal to the baseline", 1000, 1000, 0.0},
    WordCase{"raw word below the baseline", 999, 1000, 0.0},
    WordCase{"raw word above the baseline", 1001, 1000, 1.0},
    WordCase{"negative baseline compares unsigned", 5, -1, 0.0},
    WordCase{"level-coded k = 0", 0xFF000000u, 0, 1.0},
    WordCase{"k + g = 0", 0xFF000000u + 36123, 0, 1.0},
    WordCase{"k + g = 1", 0xFF000000u + 36124, 0, 1.0},
    WordCase{"k = 40000", 0xFF000000u + 40000, 0, 5.0},
    WordCase{"bits 16 to 23 are ignored", 0xFFFE0000u + 40000, 0, 5.0},
    WordCase{"level-coded ignores the baseline", 0xFF000000u + 40000, 2000000000, 5.0}));

TEST(SegmentSum, DecodedValuesPast32BitsKeepTheirValue) {
    // Gain 2 (G = 15000) with levelOffset -32768: g = 15000 + 32768 - 36123,
    // so k = 65535 decodes at exponent 77180, about 10^15.4.
    Trace trace(1);
    trace.record.gainMode = 2;
    trace.record.segments[0].levelOffset = -32768;
    trace.linear[0] = 0xFFFFFFFFu;
    const double x = meas::segmentLinearSum(*trace.get(), 0, 0, 0);
    EXPECT_EQ(x, std::trunc(std::pow(10.0, 77180 * 0.0002)));
    // The value is about 2.7e15, well past 2^32 but below 2^53, so a double still holds the
    // truncated whole number exactly.
    EXPECT_GT(x, 4294967296.0);
}

TEST(SegmentSum, EmptyRangeAndLastRowStandIn) {
    Trace trace(4);
    trace.linear = {1, 2, 3, 4};
    // A range whose end lies before its start is empty and sums to 0.
    EXPECT_EQ(meas::segmentLinearSum(*trace.get(), 2, 1, 0), 0.0);
    trace.record.segCount = 2;
    trace.record.segments[1] = plainRow();
    // The baseline of 1 turns the words 1 to 4 into 0, 1, 2 and 3, so the sum of 6 shows that row
    // 1 supplied it.
    trace.record.segments[1].baseline = 1;
    EXPECT_EQ(meas::segmentLinearSum(*trace.get(), 0, 3, -1), 0.0 + 1 + 2 + 3) << "row -1 is the last row in use";
    trace.record.segCount = 0;
    EXPECT_EQ(meas::segmentLinearSum(*trace.get(), 0, 3, -1), 0.0) << "no row in use";
}

TEST(BackscatterIntegral, OneRowIsItsSumTimesWeightAndScale) {
    Trace trace(10);
    trace.linear.assign(10, 0xFF000000u + 40000);  // 5 each
    // 3 samples, scale 2^24, weight 10^0 = 1.
    EXPECT_EQ(meas::backscatterIntegral(*trace.get(), 2, 4), 15.0 * 16777216.0);
    trace.linear.assign(10, 0xFF000000u);
    // The neighbours decode to 1 and only this word to 5, so 5 * 2^24 = 83886080 proves that the
    // range 5..5 takes in exactly one sample.
    trace.linear[5] = 0xFF000000u + 40000;
    EXPECT_EQ(meas::backscatterIntegral(*trace.get(), 5, 5), 83886080.0);
}

TEST(BackscatterIntegral, AcrossThreeRowsTheMiddleRowCountsWhole) {
    Trace trace(30);
    for (std::size_t i = 0; i < 30; ++i) trace.linear[i] = static_cast<std::uint32_t>(i + 1);
    trace.record.segCount = 3;
    trace.record.segments[0] = plainRow(0, 9);
    trace.record.segments[1] = plainRow(10, 19);
    trace.record.segments[2] = plainRow(20, 29);
    // The weight is 10^(levelOffset / 5000), so an offset of 5000 gives 10.
    trace.record.segments[1].levelOffset = 5000;  // weight 10
    trace.record.segments[2].countA = 2;          // scale 2^23
    // Word i holds i + 1. Row 0 is cut at the start to indices 4..9, row 1 counts whole with 11 +
    // ... + 20 = 155, and row 2 is cut at the end to indices 20..22.
    const double expected = (5.0 + 6 + 7 + 8 + 9 + 10) * 16777216.0 + (155.0 * 10.0) * 16777216.0 +
                            (21.0 + 22 + 23) * 8388608.0;
    EXPECT_EQ(meas::backscatterIntegral(*trace.get(), 4, 22), expected);
}

TEST(BackscatterIntegral, AnOverlappingTableInsideTheTraceIsWalkedAsStored) {
    // Rows that overlap, reach past `last` and before `first`, all inside
    // the trace: the first row runs from `first` to its lastIndex, each
    // middle row over its whole stored range, the last from its firstIndex
    // to `last`, samples outside first..last included. Raw words i + 1 and
    // a zero baseline, scales 2^24 / countA, weights 1: every sum is exact.
    Trace trace(80);
    for (std::size_t i = 0; i < trace.linear.size(); ++i) trace.linear[i] = static_cast<std::uint32_t>(i + 1);
    trace.record.segCount = 4;
    trace.record.segments[0] = plainRow(0, 29);   // past the next row's start
    trace.record.segments[1] = plainRow(20, 70);  // past `last`
    trace.record.segments[2] = plainRow(5, 44);   // out of order, from before `first`
    trace.record.segments[3] = plainRow(50, 79);
    // The counts 1, 2, 4 and 8 give each row a scale of its own, from 2^24 down to 2^21, so a sum
    // credited to the wrong row changes the total.
    for (int row = 0; row < 4; ++row) trace.record.segments[row].countA = static_cast<std::int16_t>(1 << row);
    const auto wordsSum = [](std::int64_t from, std::int64_t to) {
        double sum = 0.0;
        for (std::int64_t i = from; i <= to; ++i) sum += static_cast<double>(i + 1);
        return sum;
    };
    // Index 10 must resolve to row 0, although row 2 also starts before it, and index 60 to row 3.
    // The rows between are then walked in table order.
    const double expected = wordsSum(10, 29) * 16777216.0 + wordsSum(20, 70) * 8388608.0 + wordsSum(5, 44) * 4194304.0 +
                            wordsSum(50, 60) * 2097152.0;
    EXPECT_EQ(meas::backscatterIntegral(*trace.get(), 10, 60), expected);
    trace.record.segments[2].lastIndex = 4;
    EXPECT_EQ(meas::backscatterIntegral(*trace.get(), 10, 60), expected - wordsSum(5, 44) * 4194304.0)
        << "a row that ends before it starts contributes nothing";
}

TEST(BackscatterIntegral, FirstBeforeRowZeroHasNoRow) {
    Trace trace(10);
    trace.linear.assign(10, 100);
    trace.record.segments[0] = plainRow(3, 9);
    // Index 1 lies before row 0 starts at 3, so the whole integral is 0, even though samples 3 to
    // 8 do have a row.
    EXPECT_EQ(meas::backscatterIntegral(*trace.get(), 1, 8), 0.0);
}

// The worked example: spacing 200, pulse 200, bsc 80000, gain 0, near level
// 20000, integral 2e8: 80000 - 3010 + 13010 + 40000 - 83010 = 46990. Counts
// 4096 * 4096 make the scale 1, so one raw word of 2e8 is the integral.
class ReturnLoss : public testing::Test {
protected:
    Trace trace{60000, 200};
    void SetUp() override {
        trace.record.pulseWidth = 200;
        trace.record.bscLevel = 80000;
        trace.record.segments[0].countA = 4096;
        trace.record.segments[0].countB = 4096;
    }
    // Puts the near level and the integral's word at `near`.
    LossResult run(std::int64_t near = 10, std::int64_t far = 11, std::uint32_t word = 200000000u) {
        trace.levels[static_cast<std::size_t>(near)] = 20000;
        trace.linear[static_cast<std::size_t>(near)] = word;
        // The section fields get distinct values beforehand, so that a write to any of them by the
        // return loss shows up below.
        LossResult r{};
        r.distance = 11;
        r.loss = 22;
        r.lossPerKm = 33;
        r.slope = 44.0;
        r.refLevel = 55.0;
        // The far marker comes first and the near one second.
        const std::int32_t markers[2] = {trace.at(far), trace.at(near)};
        meas::totalReturnLoss(markers, *trace.get(), r);
        EXPECT_EQ(r.distance, 11) << "the return loss writes no section field";
        EXPECT_EQ(r.loss, 22);
        EXPECT_EQ(r.lossPerKm, 33);
        EXPECT_EQ(r.slope, 44.0);
        EXPECT_EQ(r.refLevel, 55.0);
        // The exported function gets the same input and must give the same value and state, so
        // each call of this helper checks both entry points.
        std::int32_t exported = 0;
        const std::uint16_t state = MeasTotalReturnLoss(markers, trace.get(), &exported);
        EXPECT_EQ(exported, r.returnLoss);
        EXPECT_EQ(state, r.satState);
        // A state of 0 and a missing value must come together: neither may occur without the
        // other.
        EXPECT_EQ(state == 0, exported == MEAS_NO_VALUE);
        return r;
    }
};

TEST_F(ReturnLoss, WorkedExample) {
    // The near level counts twice, 2 * 20000 = 40000, and the last term is 10000 * log10(2e8) =
    // 83010.
    EXPECT_EQ(run().returnLoss, 46990);
}

TEST_F(ReturnLoss, GainOffsetIsRemovedFromTheIntegral) {
    // G = 10000 and a hundred times the integral (weight 10^(10000/5000)).
    trace.record.gainMode = 1;
    // The weight of 100 raises the logarithm term by 20000, from 83010 to 103010. The result stays
    // at 46990 only if that same amount is added back.
    trace.record.segments[0].levelOffset = 10000;
    EXPECT_EQ(run().returnLoss, 46990);
}

TEST_F(ReturnLoss, EmptyIntegralTakesNoLogarithmAndExceedsTheLimit) {
    const LossResult r = run(10, 11, 0);
    // With no logarithm term the sum is 80000 - 3010 + 13010 + 40000 = 130000, which lies above
    // the limit of 99990.
    EXPECT_EQ(r.returnLoss, MEAS_NO_VALUE);  // 130000
    EXPECT_EQ(r.satState, 0);
}

TEST_F(ReturnLoss, NearIndexZeroTakesStartLevel) {
    trace.record.startLevel = 20500;
    LossResult r = run(0, 1);
    // The near level counts twice, so 500 more in startLevel adds 1000. The helper still writes
    // 20000 to levels[0], which must have no effect here.
    EXPECT_EQ(r.returnLoss, 46990 + 1000) << "startLevel, not levels[0]";
    trace.record.startLevel = 1500000000;  // 2 * startLevel wraps negative in 32 bits
    r = run(0, 1);
    // The sum is 3000006990, which wraps to -1294960306. It is returned as it stands, since the
    // limit applies only at the top.
    EXPECT_EQ(r.returnLoss, static_cast<std::int32_t>(static_cast<std::uint32_t>(46990 - 40000 + 3000000000LL)));
    EXPECT_LT(r.returnLoss, 0);
}

TEST_F(ReturnLoss, NearIndexLimitAndOrder) {
    // 50000 is the last near index that gives a value. The far index is not held to that limit, as
    // 59999 shows.
    EXPECT_NE(run(50000, 59999).returnLoss, MEAS_NO_VALUE);
    EXPECT_NE(run(50000, 50001).returnLoss, MEAS_NO_VALUE);
    EXPECT_EQ(run(50001, 59999).returnLoss, MEAS_NO_VALUE);
    EXPECT_EQ(run(20, 20).returnLoss, MEAS_NO_VALUE) << "both on one sample";
    EXPECT_EQ(run(20, 19).returnLoss, MEAS_NO_VALUE) << "near farther than far";
    EXPECT_NE(run(0, 59999).returnLoss, MEAS_NO_VALUE) << "far marker at distEnd";
}

TEST_F(ReturnLoss, ResultLimitHasNoLowerBound) {
    // This base level of 133000 puts the result exactly on the limit, which still counts as a
    // value; one more does not.
    trace.record.bscLevel = 80000 + 99990 - 46990;
    EXPECT_EQ(run().returnLoss, 99990);
    trace.record.bscLevel += 1;
    EXPECT_EQ(run().returnLoss, MEAS_NO_VALUE);
    trace.record.bscLevel = -500000;
    EXPECT_EQ(run().returnLoss, 46990 - 80000 - 500000);
    // INT32_MIN - 33010 wraps to 2147450638, so a very low base level ends up above the limit.
    trace.record.bscLevel = INT32_MIN;  // the sum wraps past the top: above the limit
    EXPECT_EQ(run().returnLoss, MEAS_NO_VALUE);
}

TEST_F(ReturnLoss, RecordsWithoutAReturnLoss) {
    struct Case {
        const char* why;
        void (*spoil)(TraceRecord&);
    };
    for (const Case c : {Case{"dataFlag 0", [](TraceRecord& t) { t.dataFlag = 0; }},
                         Case{"pulse width 0", [](TraceRecord& t) { t.pulseWidth = 0; }},
                         Case{"negative pulse width", [](TraceRecord& t) { t.pulseWidth = -200; }},
                         Case{"spacing 0", [](TraceRecord& t) { t.sampleSpacing = 0; }},
                         Case{"negative spacing", [](TraceRecord& t) { t.sampleSpacing = -200; }},
                         Case{"near before row 0", [](TraceRecord& t) { t.segments[0].firstIndex = 11; }},
                         Case{"empty table", [](TraceRecord& t) { t.segCount = 0; }},
                         Case{"far beyond distEnd", [](TraceRecord& t) { t.distEnd = 11 * 200 - 1; }},
                         Case{"near below distStart", [](TraceRecord& t) { t.distStart = 11 * 200; }}}) {
        SetUp();
        c.spoil(trace.record);
        const LossResult r = run();
        EXPECT_EQ(r.returnLoss, MEAS_NO_VALUE) << c.why;
        EXPECT_EQ(r.satState, 0) << c.why;
    }
}

TEST_F(ReturnLoss, SaturationStateOfTheRange) {
    // Counts 4096 * 4096 put the saturation level at -100: everything saturates.
    EXPECT_EQ(run().satState, 2);
    // A row of count 64 has the level 48065 (its scale is 2^18, so a word of
    // 763 keeps the result in range).
    SegmentEntry& row = trace.record.segments[0];
    row.countA = row.countB = 4;
    // The counts multiply to 4 * 4 * 4 = 64, and 763 * 2^18 is about 2e8, close to the integral of
    // the worked example.
    row.countC = 4;
    EXPECT_EQ(run(10, 20, 763).satState, 1);
    // A level equal to the saturation level already counts as saturated.
    trace.levels[20] = 48065;
    EXPECT_EQ(run(10, 20, 763).satState, 2) << "the far sample is in the range";
    EXPECT_EQ(run(10, 19, 763).satState, 1);
    // Sample 20 still holds 48065, but for this trace kind it no longer makes the range saturated.
    trace.record.traceKind = 7;
    EXPECT_EQ(run(10, 20, 763).satState, 1);
}

TEST(LossTORL, HalvesFailIndependently) {
    Trace trace(60000, 200);
    // The level falls by 1 every 10 samples, which makes the expected losses easy to work out by
    // hand.
    trace.fillLevels([](std::int64_t i) { return 60000 - i / 10; });
    trace.record.pulseWidth = 200;
    for (std::size_t i = 0; i < trace.linear.size(); ++i) trace.linear[i] = 1000;
    const std::int32_t markers[2] = {trace.at(55000), trace.at(50001)};
    LossResult r{};
    // The call returns 0 although the near marker is one index too far for a return loss; the
    // section half is still filled in.
    EXPECT_EQ(MeasLossTORL(0, markers, trace.get(), &r), 0);
    // The markers are 55000 - 50001 = 4999 samples apart, at a spacing of 200.
    EXPECT_EQ(r.distance, 4999 * 200);
    EXPECT_EQ(r.loss, MeasLossLsa2pa(0, markers, trace.get()));
    EXPECT_NE(r.loss, MEAS_NO_VALUE);
    EXPECT_NE(r.lossPerKm, MEAS_NO_VALUE);
    EXPECT_EQ(r.returnLoss, MEAS_NO_VALUE) << "near index 50001";
    EXPECT_EQ(r.satState, 0);

    // Moving the near marker back by one sample to index 50000 brings the return loss within its
    // limit, so both halves now succeed.
    const std::int32_t inRange[2] = {trace.at(55000), trace.at(50000)};
    EXPECT_EQ(MeasLossTORL(1, inRange, trace.get(), &r), 0);
    std::int32_t returnLoss = 0;
    EXPECT_EQ(r.satState, MeasTotalReturnLoss(inRange, trace.get(), &returnLoss));
    EXPECT_EQ(r.returnLoss, returnLoss);
    EXPECT_NE(returnLoss, MEAS_NO_VALUE);
    // The levels are 55000 at sample 50000 and 54500 at sample 55000, so the loss is 500 and the
    // reference level is the one at the near marker.
    EXPECT_EQ(r.loss, 500);
    EXPECT_EQ(r.refLevel, 55000.0);
}

}  // namespace
