// The event measurement: splice loss, both lines, reflectance, peak height, saturated flag.
#include <gtest/gtest.h>

#include <cmath>

#include "fileqelm.h"
#include "measqelm.h"
#include "reflect/reflectance.h"
#include "trace_fixture.h"

namespace {

using meastest::plainRow;
using meastest::Trace;

constexpr double kUntouched = -1234.5;

SpliceResult measure(std::uint32_t mode, const std::int32_t (&indices)[6], Trace& trace) {
    std::int32_t markers[6];
    for (int i = 0; i < 6; ++i) markers[i] = trace.at(indices[i]);
    SpliceResult result{};
    result.slopeBefore = result.refLevelBefore = result.slopeAfter = result.refLevelAfter = kUntouched;
    EXPECT_EQ(MeasSpliceReturn(mode, markers, trace.get(), &result), 0);
    return result;
}

// Falling one unit per sample with a step of 200 after index 100.
Trace stepTrace() {
    Trace trace(300);
    trace.fillLevels([](std::int64_t i) { return i <= 100 ? 30000 - i : 29800 - i; });
    return trace;
}

struct StepCase {
    std::uint32_t mode;
    double refBefore, refAfter;
};

class StepEvent : public testing::TestWithParam<StepCase> {};

TEST_P(StepEvent, GivesTheStepAndBothLines) {
    const StepCase c = GetParam();
    Trace trace = stepTrace();
    for (std::int32_t event : {100, 0, 150, 299}) {  // parallel lines: the event point does not matter
        const SpliceResult r = measure(c.mode, {event, 10, 90, 110, 190, event}, trace);
        EXPECT_EQ(r.spliceLoss, 200) << event;
        EXPECT_EQ(r.lossBefore, 80);
        EXPECT_EQ(r.lossAfter, 80);
        EXPECT_EQ(r.slopeBefore, -1.0);
        EXPECT_EQ(r.slopeAfter, -1.0);
        EXPECT_EQ(r.refLevelBefore, c.refBefore);
        EXPECT_EQ(r.refLevelAfter, c.refAfter);
    }
    // Line 2 above line 1: the lines swapped give an apparent gain.
    EXPECT_EQ(measure(c.mode, {100, 110, 190, 10, 90, 100}, trace).spliceLoss, -200);
    // Markers in any order: line 2 before the event point still counts as line 2.
    const SpliceResult early = measure(c.mode, {250, 110, 190, 10, 90, 250}, trace);
    EXPECT_EQ(early.spliceLoss, -200);
}

INSTANTIATE_TEST_SUITE_P(Modes, StepEvent, testing::Values(
    StepCase{0, 30000.0, 29800.0}, StepCase{0x10000, 30000.0, 29800.0},
    StepCase{1, 29990.0, 29690.0}, StepCase{0xFFFFFFFF, 29990.0, 29690.0}));

TEST(SpliceLoss, BoundsAreTestedOnTheRealValue) {
    struct Case {
        const char* why;
        std::uint16_t a0, a1, a2;  // line 1 through samples 0 and 2, event at 1
        std::uint16_t flat;        // line 2 flat at samples 3 and 4
        std::int32_t splice;
    };
    for (const Case c : {Case{"exactly 50000", 60000, 60000, 60000, 10000, 50000},
                         Case{"exactly -50000", 10000, 10000, 10000, 60000, -50000},
                         Case{"50000.5", 60000, 0, 60001, 10000, MEAS_NO_VALUE},
                         Case{"-50000.5", 10000, 0, 10001, 60001, MEAS_NO_VALUE},
                         Case{"-0.5 truncates to 0", 100, 0, 101, 101, 0}}) {
        Trace trace(6);
        trace.levels = {c.a0, c.a1, c.a2, c.flat, c.flat, 0};
        EXPECT_EQ(measure(1, {1, 0, 2, 3, 4, 1}, trace).spliceLoss, c.splice) << c.why;
    }
    // -0.9: line 1 rises 0.1 per sample from 100, line 2 is flat at 101.
    Trace trace(12);
    trace.levels[0] = 100;
    trace.levels[10] = 101;
    trace.levels[11] = 101;
    EXPECT_EQ(measure(1, {1, 0, 10, 10, 11, 1}, trace).spliceLoss, 0);
}

TEST(SpliceLoss, PairOnOneSampleGivesZeroAndNaNLine) {
    Trace trace = stepTrace();
    for (std::uint32_t mode : {0u, 1u}) {
        const SpliceResult r = measure(mode, {100, 50, 50, 110, 190, 100}, trace);
        EXPECT_EQ(r.spliceLoss, 0);
        EXPECT_EQ(r.lossBefore, 0);
        EXPECT_TRUE(std::isnan(r.slopeBefore));
        if (mode == 0)
            EXPECT_TRUE(std::isnan(r.refLevelBefore));
        else
            EXPECT_EQ(r.refLevelBefore, 29950.0);
        EXPECT_EQ(r.lossAfter, 80);
    }
}

TEST(SpliceLoss, SwappedLeastSquaresPairFitsTheSameSamples) {
    Trace trace = stepTrace();
    const SpliceResult r = measure(0, {100, 90, 10, 190, 110, 100}, trace);
    EXPECT_EQ(r.spliceLoss, 200);
    EXPECT_EQ(r.lossBefore, -80);
    EXPECT_EQ(r.slopeBefore, -1.0);
    EXPECT_EQ(r.refLevelBefore, 30000.0);
}

TEST(SpliceLoss, FailureResultLeavesTheDoublesAlone) {
    Trace trace = stepTrace();
    auto expectFailure = [](const SpliceResult& r, const char* why) {
        EXPECT_EQ(r.spliceLoss, MEAS_NO_VALUE) << why;
        EXPECT_EQ(r.reflectance, MEAS_NO_VALUE) << why;
        EXPECT_EQ(r.peakHeight, MEAS_NO_VALUE) << why;
        EXPECT_EQ(r.lossBefore, MEAS_NO_VALUE) << why;
        EXPECT_EQ(r.lossAfter, MEAS_NO_VALUE) << why;
        EXPECT_EQ(r.saturated, 0) << why;
        EXPECT_EQ(r.slopeBefore, kUntouched) << why;
        EXPECT_EQ(r.refLevelBefore, kUntouched) << why;
        EXPECT_EQ(r.slopeAfter, kUntouched) << why;
        EXPECT_EQ(r.refLevelAfter, kUntouched) << why;
    };
    for (int marker = 0; marker < 6; ++marker) {
        for (std::int32_t outside : {-1, 300}) {
            std::int32_t indices[6] = {100, 10, 90, 110, 190, 100};
            indices[marker] = outside;
            expectFailure(measure(0, indices, trace), "marker outside");
            indices[marker] = outside < 0 ? 0 : 299;  // the bounds themselves pass
            EXPECT_NE(measure(0, indices, trace).lossAfter, MEAS_NO_VALUE) << marker;
        }
    }
    trace.record.dataFlag = 0;
    expectFailure(measure(0, {100, 10, 90, 110, 190, 100}, trace), "dataFlag 0");
    trace.record.dataFlag = 1;
    trace.record.sampleSpacing = 0;
    std::int32_t markers[6] = {0, 0, 0, 0, 0, 0};
    SpliceResult r{};
    r.slopeBefore = r.refLevelBefore = r.slopeAfter = r.refLevelAfter = kUntouched;
    MeasSpliceReturn(0, markers, trace.get(), &r);
    expectFailure(r, "zero spacing");
}

// Reflectance from the level shift the peak's band names, computed from the
// conversions independently of the library's band logic.
std::int32_t expectedReflectance(std::int32_t peak, std::int32_t event, std::int32_t shift, std::int32_t bsc) {
    const std::uint32_t peakLinear = e_cnvlin(static_cast<std::uint32_t>(peak - shift));
    const std::uint32_t eventLinear =
        shift == 0 ? e_cnvlin(static_cast<std::uint32_t>(event))
                   : (event > shift ? e_cnvlin(static_cast<std::uint32_t>(event - shift)) : 0u);
    const std::int32_t added = static_cast<std::int32_t>((e_log(peakLinear - eventLinear) + static_cast<std::uint32_t>(shift)) & 0xFFFFu);
    return bsc + 2 * (event - added);
}

struct Levels {
    std::uint16_t event, peak;
};

std::int32_t reflectanceOf(Levels l, std::int32_t bsc = 80000, std::uint16_t dataFlag = 1,
                           std::int32_t* height = nullptr) {
    Trace trace(2);
    trace.levels = {l.event, l.peak};
    trace.record.bscLevel = bsc;
    trace.record.dataFlag = dataFlag;
    std::int32_t reflectance = 0, peakHeight = 0;
    meas::eventReflectance(0, 1, reflectance, peakHeight, *trace.get());
    if (height) *height = peakHeight;
    return reflectance;
}

TEST(Reflectance, WorkedExample) { EXPECT_EQ(reflectanceOf({20000, 30000}), 60044); }

TEST(Reflectance, LevelShiftBands) {
    struct Case {
        std::uint16_t peak;
        std::int32_t shift;
    };
    for (const Case c : {Case{48165, 0}, Case{48166, 12041}, Case{60206, 12041}, Case{60207, 16557},
                         Case{64722, 16557}, Case{64723, 16558}, Case{65535, 17370}})
        for (std::uint16_t event : {std::uint16_t{20000}, std::uint16_t{40000}}) {
            const std::int32_t bsc = 100000;
            const std::int32_t expected = expectedReflectance(c.peak, event, c.shift, bsc);
            ASSERT_TRUE(expected >= 0 && expected <= 99990);
            EXPECT_EQ(reflectanceOf({event, c.peak}, bsc), expected) << c.peak << " over " << event;
            // Every shift gives about bsc - 10000*log10(10^((P-S)/5000) - 1).
            const double real = bsc - 10000 * std::log10(std::pow(10.0, (c.peak - event) / 5000.0) - 1);
            EXPECT_NEAR(reflectanceOf({event, c.peak}, bsc), real, 8) << c.peak;
        }
}

TEST(Reflectance, EventLevelAtOrBelowTheShiftContributesNothing) {
    const std::int32_t peak = 50000;  // band of the shift 12041
    const std::int32_t withoutShare = 80000 + 2 * (12041 - static_cast<std::int32_t>(e_log(e_cnvlin(peak - 12041)) + 12041));
    EXPECT_EQ(reflectanceOf({12041, static_cast<std::uint16_t>(peak)}), withoutShare);
    const std::int32_t withShare =
        80000 + 2 * (12042 - static_cast<std::int32_t>(e_log(e_cnvlin(peak - 12041) - e_cnvlin(1)) + 12041));
    EXPECT_EQ(reflectanceOf({12042, static_cast<std::uint16_t>(peak)}), withShare);
}

TEST(Reflectance, LimitsAndPeakHeight) {
    const std::int32_t r0 = reflectanceOf({20000, 30000}) - 80000;  // 2 * (S - D)
    EXPECT_EQ(reflectanceOf({20000, 30000}, -r0), 0);
    EXPECT_EQ(reflectanceOf({20000, 30000}, -r0 - 1), MEAS_NO_VALUE);
    EXPECT_EQ(reflectanceOf({20000, 30000}, 99990 - r0), 99990);
    EXPECT_EQ(reflectanceOf({20000, 30000}, 99991 - r0), MEAS_NO_VALUE);
    EXPECT_EQ(reflectanceOf({20000, 30000}, INT32_MAX), MEAS_NO_VALUE) << "the 32-bit sum wraps negative";

    std::int32_t height = 0;
    EXPECT_EQ(reflectanceOf({20000, 20000}, 80000, 1, &height), MEAS_NO_VALUE);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(reflectanceOf({20001, 20000}, 80000, 1, &height), MEAS_NO_VALUE);
    EXPECT_EQ(height, MEAS_NO_VALUE);
    EXPECT_EQ(reflectanceOf({20000, 30000}, 80000, 1, &height), 60044);
    EXPECT_EQ(height, 10000);
    EXPECT_EQ(reflectanceOf({20000, 30000}, 80000, 2, &height), 60044);
    EXPECT_EQ(height, MEAS_NO_VALUE) << "peak height only for dataFlag 1";
}

// The saturated flag follows the saturation test's choice of level and row.
TEST(SaturatedFlag, ByGainAndCalcMode) {
    Trace trace(300);
    trace.fillLevels([](std::int64_t i) { return i == 200 ? 49000 : 20000; });
    SegmentEntry row = plainRow();
    row.countA = row.countB = 4;
    row.countC = 4;  // level 48065
    trace.record.segments[0] = row;
    const std::int32_t indices[6] = {199, 10, 90, 210, 290, 200};
    EXPECT_EQ(measure(0, indices, trace).saturated, 1);
    trace.levels[200] = 48064;
    EXPECT_EQ(measure(0, indices, trace).saturated, 0);
    trace.levels[200] = 48065;
    EXPECT_EQ(measure(0, indices, trace).saturated, 1) << "equal to the level is saturated";
    trace.record.traceKind = 7;
    EXPECT_EQ(measure(0, indices, trace).saturated, 0);
    trace.record.traceKind = 0;

    // gainMode 0, calcMode 4: row 1 (which must be in use).
    trace.record.calcMode = 4;
    EXPECT_EQ(measure(0, indices, trace).saturated, 0) << "row 1 not in use: no level";
    trace.record.segCount = 2;
    trace.record.segments[1] = row;
    trace.record.segments[1].levelOffset = 100;  // mode 4: N = 16, level 48065 + 100
    EXPECT_EQ(measure(0, indices, trace).saturated, 0);
    trace.levels[200] = 48165;
    EXPECT_EQ(measure(0, indices, trace).saturated, 1);

    // gainMode not 0, calcMode 1: the mark at the peak, whatever the level.
    trace.record.gainMode = 1;
    trace.record.calcMode = 1;
    trace.levels[200] = 65535;
    EXPECT_EQ(measure(0, indices, trace).saturated, 0);
    for (auto [word, flag] : {std::pair{0xFFFE1234u, 1}, {0xFFFF1234u, 0}, {0xFFFD0000u, 0}, {0x0000FFFEu, 0}}) {
        trace.linear[200] = word;
        EXPECT_EQ(measure(0, indices, trace).saturated, flag) << std::hex << word;
    }
    // gainMode 0, calcMode 1: a level test; the mark is not read.
    trace.record.gainMode = 0;
    trace.linear[200] = 0xFFFE0000u;
    trace.levels[200] = 20000;
    EXPECT_EQ(measure(0, indices, trace).saturated, 0);
}

}  // namespace
