// Every exported function at the bounds of its record, with the record, the
// samples and the markers read-only and each array ending at an inaccessible
// page: a read past the last sample or marker, or any write, faults.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "entry_point_results.h"
#include "guarded_trace.h"
#include "trace_fixture.h"

namespace {

using meastest::EntryPointResults;
using meastest::GuardedBytes;
using meastest::GuardedTrace;
using meastest::kUntouchedDouble;
using meastest::plainRow;
using meastest::Trace;
using Markers = std::array<std::int32_t, 6>;

// All five functions on a guarded copy of `trace`, the pair and the six
// markers each in an array of their own against a guard page; the results
// must be those of the original.
EntryPointResults measureGuarded(std::uint32_t mode, const Markers& markers, Trace& trace,
                                 const GuardedTrace& guarded) {
    // The pair gets an array of exactly two markers, so a function that takes two and reads a
    // third hits the guard page. Passing the six-marker array here would hide such a read.
    const std::array<std::int32_t, 2> pair{markers[0], markers[1]};
    const GuardedBytes guardedPair(pair);
    const GuardedBytes guardedSix(markers);
    const EntryPointResults onGuard =
        meastest::measureAll(mode, guardedPair.as<std::int32_t>(), guardedSix.as<std::int32_t>(), guarded.get());
    // The original run can pass the six markers for both arguments because the pair is simply the
    // first two of them. The check does not stop the test, so the caller still gets the guarded
    // results for its own expectations.
    EXPECT_EQ(onGuard, meastest::measureAll(mode, markers.data(), markers.data(), trace.get()))
        << "the guarded copy measures as the original";
    return onGuard;
}

// Copies the trace anew for each call. Tests that change the record or the samples between calls
// need this overload, since an existing guarded copy does not follow such changes; tests that only
// vary markers keep one copy and use the other overload.
EntryPointResults measureGuarded(std::uint32_t mode, const Markers& markers, Trace& trace) {
    const GuardedTrace guarded(trace);
    return measureGuarded(mode, markers, trace, guarded);
}

// Levels and linear words from a fixed pseudo-random sequence: raw words,
// level-coded words and saturation marks mixed.
void fillPseudoRandom(Trace& trace, std::uint32_t seed) {
    std::uint32_t state = seed;
    // Each call advances the state and returns it. The unsigned arithmetic wraps modulo 2^32,
    // which is well defined, so a given seed gives the same trace in every run.
    const auto next = [&state] { return state = state * 1103515245u + 12345u; };
    for (std::size_t i = 0; i < trace.levels.size(); ++i) {
        trace.levels[i] = static_cast<std::uint16_t>(next() >> 16);
        const std::uint32_t word = next();
        switch (word & 3u) {
            case 0: trace.linear[i] = 0xFF000000u | (word >> 16); break;
            case 1: trace.linear[i] = 0xFFFE0000u | (word >> 16); break;
            // The shift leaves the top byte zero, so the word is at most 0x00FFFFFF and stays
            // below 0xFF000000, where level-coded words begin.
            default: trace.linear[i] = word >> 8; break;
        }
    }
}

// Spacing 10 and distEnd 4 positions past the last sample, which still
// rounds to it: the arrays end at the index of distEnd, not at a grid point.
Trace boundaryTrace(std::size_t count, std::int16_t gainMode, std::uint16_t calcMode) {
    Trace trace(count, 10);
    trace.record.distEnd += 4;
    trace.record.gainMode = gainMode;
    trace.record.calcMode = calcMode;
    // The rows split the index range in thirds without gaps: with 100 samples, last is 99 and the
    // rows are 0 to 33, 34 to 66 and 67 to 99. Very short traces give rows whose first index lies
    // above their last: one sample gives 0 to 0 and then 1 to 0 twice.
    const auto last = static_cast<std::int32_t>(count - 1);
    trace.record.segCount = 3;
    trace.record.segments[0] = plainRow(0, last / 3);
    trace.record.segments[1] = plainRow(last / 3 + 1, 2 * last / 3);
    trace.record.segments[2] = plainRow(2 * last / 3 + 1, last);
    // Seeding with the count gives each length its own contents, while two traces of the same
    // length hold the same samples whatever their gain mode.
    fillPseudoRandom(trace, static_cast<std::uint32_t>(count));
    return trace;
}

// Checks the guard itself: if these accesses did not fault, the other tests could pass while a
// function reads out of bounds. Each death statement runs in a child process, so the fault does
// not end the test program.
TEST(GuardedTraceDeathTest, FaultsOnAReadPastTheLastSampleAndOnAnyWrite) {
    Trace trace(10);
    const GuardedTrace guarded(trace);
    ASSERT_EQ(guarded.samples(), 10u);
    // Reading through volatile keeps the discarded reads below from being optimised away, which
    // would leave nothing to fault.
    const volatile std::uint16_t* levels = guarded.levels();
    const volatile std::uint32_t* linear = guarded.linear();
    EXPECT_EQ(levels[9], 0);
    EXPECT_EQ(linear[9], 0u);
    EXPECT_DEATH((void)levels[10], "");
    EXPECT_DEATH((void)linear[10], "");
    EXPECT_DEATH(const_cast<volatile std::uint16_t*>(levels)[0] = 1, "");
    EXPECT_DEATH(const_cast<volatile std::int32_t&>(guarded.get()->distEnd) = 1, "");
    // One past the record is the first byte behind it, so this shows that the record, like the
    // arrays, ends directly at an inaccessible page.
    const volatile unsigned char* recordEnd = reinterpret_cast<const unsigned char*>(guarded.get() + 1);
    EXPECT_DEATH((void)*recordEnd, "");
#if defined(__SANITIZE_ADDRESS__)
    // Four levels before the start are 8 bytes in front of the array. The guard page lies behind
    // the data, so a read on this side is only expected to be caught in builds with the address
    // sanitizer.
    EXPECT_DEATH((void)levels[-4], "use-after-poison") << "the bytes before the copy are poisoned";
#endif
}

TEST(GuardedResults, EveryFunctionWritesWithinItsResultAndNothingElse) {
    Trace trace = boundaryTrace(100, 1, 1);
    const GuardedTrace guarded(trace);
    const std::int32_t end = trace.record.distEnd;
    const Markers m{end - 300, 0, end - 500, end - 400, end, end};
    // Serves as the reference: the direct calls below use the same record and markers, but write
    // into results that are guarded themselves.
    const EntryPointResults expected = meastest::measureAll(0, m.data(), m.data(), guarded.get());

    meastest::GuardedResult<std::int32_t> returnLoss(0);
    EXPECT_EQ(MeasTotalReturnLoss(m.data(), guarded.get(), returnLoss.get()), expected.returnState);
    EXPECT_EQ(returnLoss.value(), expected.returnLoss);
    LossResult lossInitial{};
    // A function may leave these doubles unwritten, as it does for records without samples. They
    // start from the same mark that measureAll's results show in that case, so untouched fields
    // compare equal too.
    lossInitial.slope = lossInitial.refLevel = kUntouchedDouble;
    meastest::GuardedResult<LossResult> loss(lossInitial);
    MeasLossTORL(0, m.data(), guarded.get(), loss.get());
    // The operator is named in full because it lives in meastest while the result struct is a
    // global type, so argument-dependent lookup would not find it.
    EXPECT_TRUE(meastest::operator==(loss.value(), expected.lossAndReturn));
    SpliceResult eventInitial{};
    eventInitial.slopeBefore = eventInitial.refLevelBefore = kUntouchedDouble;
    eventInitial.slopeAfter = eventInitial.refLevelAfter = kUntouchedDouble;
    meastest::GuardedResult<SpliceResult> event(eventInitial);
    MeasSpliceReturn(0, m.data(), guarded.get(), event.get());
    EXPECT_TRUE(meastest::operator==(event.value(), expected.event));
}

TEST(GuardedTrace, HoldsExactlyTheSamplesUpToTheIndexOfDistEnd) {
    Trace trace(10, 10);
    // The count is the rounded index of distEnd plus one: 90 / 10 gives index 9, hence 10 samples.
    // Adding 5 makes it 9.5, which rounds to index 10 and asks for an eleventh sample that the
    // trace lacks. Without a usable spacing the count is 0 and nothing is copied.
    EXPECT_EQ(GuardedTrace(trace).samples(), 10u);
    trace.record.distEnd += 5;  // rounds up to a sample the caller need not have
    EXPECT_THROW(GuardedTrace{trace}, std::length_error);
    trace.record.sampleSpacing = 0;
    EXPECT_EQ(GuardedTrace(trace).samples(), 0u);
}

// Array lengths around the widths of vector loops, their blocks (512 linear
// words, 4096 levels) and the 65535-sample block of the exact sums.
class EndingOnTheLastSample : public testing::TestWithParam<std::size_t> {};

TEST_P(EndingOnTheLastSample, EveryFunctionInBothLineKinds) {
    const std::size_t count = GetParam();
    for (const int gainMode : {0, 1, 3}) {
        Trace trace = boundaryTrace(count, static_cast<std::int16_t>(gainMode), gainMode == 0 ? 0 : 1);
        // One copy serves all markers and modes of this gain mode, because nothing below changes
        // the record or the samples.
        const GuardedTrace guarded(trace);
        const std::int32_t end = trace.record.distEnd;
        const std::int32_t start = trace.record.distStart;
        std::vector<Markers> cases = {
            {end, start, end, start, end, end},      // the whole trace, the event and peak on the last sample
            {start, end, start, end, start, start},  // swapped
            {end, end, end, end, end, end},          // everything on the last sample
            {end, end - 5, end - 5, end, end, end},  // a pair on the last sample from two positions
        };
        // Ranges ending on the last sample from every start near it.
        for (std::int32_t back = 1; back <= 40 && back < static_cast<std::int32_t>(count); ++back)
            cases.push_back({end, end - 10 * back, end - 10 * back, end, end - 10 * back, end});
        // The added ranges hold 2 to 41 samples, or fewer on short traces. The limit on back keeps
        // the near marker inside the trace: at back = count - 1 it lies 4 positions after
        // distStart, which still rounds to index 0.
        for (const Markers& m : cases)
            for (const std::uint32_t mode : {0u, 1u}) {
                // Names the case for failures raised inside measureGuarded, whose own message does
                // not say which markers or mode were in use.
                SCOPED_TRACE(testing::Message()
                             << "count " << count << " gain " << gainMode << " mode " << mode << " near " << m[1]);
                const EntryPointResults r = measureGuarded(mode, m, trace, guarded);
                // The combined function must report the same loss as the one that measures loss
                // alone, whether that is a number or the no-value mark.
                EXPECT_EQ(r.lossAndReturn.loss, r.loss);
            }
    }
}

// Most lengths sit on and beside a power of two. 4111 is 4096 + 15, the longest remainder below a
// 16-sample step, and 131071 is two blocks of 65535 plus one sample.
INSTANTIATE_TEST_SUITE_P(Lengths, EndingOnTheLastSample,
                         testing::Values(1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 511, 512, 513,
                                         4095, 4096, 4097, 4111, 65535, 65536, 65537, 131071));

// 20 rows of one scale split the range: the sums are exact in doubles, so
// the walk over the whole table gives the one-row integral to the bit.
Trace rowsTrace(int rows) {
    // 37 is odd and no multiple of a vector width, so rows start at changing offsets within a
    // vector step. With 20 rows the trace has 740 samples.
    constexpr std::int32_t kRowSamples = 37;
    Trace trace(static_cast<std::size_t>(kRowSamples) * MEAS_SEGMENT_CAPACITY, 10);
    trace.record.pulseWidth = 200;
    for (std::size_t i = 0; i < trace.linear.size(); ++i) {
        // All words are raw values from 1000 to 1096. Even the sum of all 740 stays below 2^20, so
        // adding it up row by row loses no bits.
        trace.linear[i] = static_cast<std::uint32_t>(1000 + i % 97);
        trace.levels[i] = static_cast<std::uint16_t>(20000 - i);
    }
    trace.record.segCount = static_cast<std::int16_t>(rows);
    for (int row = 0; row < rows; ++row)
        trace.record.segments[row] = plainRow(row * kRowSamples, row * kRowSamples + kRowSamples - 1);
    // Stretches the last row to index 739, so that any number of rows covers the whole trace. With
    // 20 rows it changes nothing, as row 19 already ends at 19 * 37 + 36 = 739.
    trace.record.segments[rows - 1].lastIndex = static_cast<std::int32_t>(trace.levels.size() - 1);
    return trace;
}

TEST(LastRowOfTheTable, TwentyRowsIntegrateAsOne) {
    Trace one = rowsTrace(1);
    Trace twenty = rowsTrace(MEAS_SEGMENT_CAPACITY);
    const std::int32_t end = one.record.distEnd;
    const Markers m{end, 0, 0, 0, 0, end};
    const EntryPointResults whole = measureGuarded(0, m, one);
    // Without this the comparison below would also hold if neither trace had a return loss.
    ASSERT_NE(whole.returnLoss, MEAS_NO_VALUE);
    EXPECT_EQ(measureGuarded(0, m, twenty).returnLoss, whole.returnLoss);
    // Near inside the last row: only row 19 is walked.
    const Markers inLastRow{end, end - 100, 0, 0, 0, end};
    // The near marker falls on index 729, and row 19 spans 703 to 739.
    EXPECT_EQ(measureGuarded(0, inLastRow, twenty).returnLoss, measureGuarded(0, inLastRow, one).returnLoss);
}

TEST(LastRowOfTheTable, SegCountPastTheTableReadsNoRowBeyondIt) {
    Trace twenty = rowsTrace(MEAS_SEGMENT_CAPACITY);
    const std::int32_t end = twenty.record.distEnd;
    const Markers m{end, 0, 0, 0, 0, end};
    const EntryPointResults table = measureGuarded(0, m, twenty);
    // 21 is the first count past the table and 32767 the largest the 16-bit field can hold. The
    // return loss must stay that of the full table.
    for (const int segCount : {21, 1000, 32767}) {
        twenty.record.segCount = static_cast<std::int16_t>(segCount);
        const EntryPointResults r = measureGuarded(0, m, twenty);
        EXPECT_EQ(r.returnLoss, table.returnLoss) << segCount;
        EXPECT_EQ(r.returnState, 1) << segCount << ": the saturation test's row lies outside the table";
    }
    for (const int segCount : {0, -1, -32768}) {
        twenty.record.segCount = static_cast<std::int16_t>(segCount);
        const EntryPointResults r = measureGuarded(0, m, twenty);
        EXPECT_EQ(r.returnLoss, MEAS_NO_VALUE) << segCount << ": an empty table has no row";
        EXPECT_EQ(r.returnState, 0) << segCount;
    }
}

TEST(LastRowOfTheTable, RowBoundsOutsideTheTraceAreClippedToIt) {
    // Rows whose stored ranges reach outside the trace are integrated as if
    // they stopped at its ends (0 and the last sample), and inside it as
    // stored, not cut to the markers' range.
    constexpr std::int32_t kLast = 37 * MEAS_SEGMENT_CAPACITY - 1;
    // Bounds of the four rows, by row number: the first indexes and the last ones.
    struct Rows {
        std::int32_t first[4], last[4];
    };
    struct Case {
        const char* why;
        Rows stored, clipped;
    };
    for (const Case& c : {
             // The first row then overlaps the three after it. The clipped table overlaps in the
             // same way, so the comparison tests only the clipping and not how overlaps are
             // counted.
             Case{"first row past the end",
                  {{0, 300, 500, 600}, {INT32_MAX, 499, 599, kLast}},
                  {{0, 300, 500, 600}, {kLast, 499, 599, kLast}}},
             Case{"middle row from below 0 to past the end",
                  {{0, 300, -50, 600}, {299, 599, kLast + 1, kLast}},
                  {{0, 300, 0, 600}, {299, 599, kLast, kLast}}},
             Case{"middle row over the whole 32-bit range",
                  {{0, 300, INT32_MIN, 600}, {299, 599, INT32_MAX, kLast}},
                  {{0, 300, 0, 600}, {299, 599, kLast, kLast}}},
         }) {
        Trace stored = rowsTrace(4);
        Trace clipped = rowsTrace(4);
        for (int row = 0; row < 4; ++row) {
            stored.record.segments[row].firstIndex = c.stored.first[row];
            stored.record.segments[row].lastIndex = c.stored.last[row];
            clipped.record.segments[row].firstIndex = c.clipped.first[row];
            clipped.record.segments[row].lastIndex = c.clipped.last[row];
        }
        const std::int32_t end = stored.record.distEnd;
        // The near marker lies at the first sample, at index 310 inside the second row, and at
        // index 1 with the far one at 738. In the last case the clipped rows still reach one
        // sample beyond the markers on both sides.
        for (const Markers& m :
             {Markers{end, 0, 0, 0, 0, 0}, Markers{end, 3100, 0, 0, 0, 0}, Markers{end - 10, 10, 0, 0, 0, 0}}) {
            const EntryPointResults r = measureGuarded(0, m, stored);
            const EntryPointResults expected = measureGuarded(0, m, clipped);
            // Two missing values would compare equal, so a real result is required first.
            EXPECT_NE(r.returnLoss, MEAS_NO_VALUE) << c.why;
            EXPECT_EQ(r.returnLoss, expected.returnLoss) << c.why << ", near " << m[1];
            EXPECT_EQ(r.returnState, expected.returnState) << c.why << ", near " << m[1];
        }
    }
}

// The saturation tests read the last sample of the range and none after it.
TEST(SaturationAtTheLastSample, MarkAndLevelOnTheLastSample) {
    Trace trace(100, 10);
    trace.record.pulseWidth = 200;
    for (std::size_t i = 0; i < trace.linear.size(); ++i) trace.linear[i] = 5000;
    const std::int32_t end = trace.record.distEnd;
    const Markers toEnd{end, 0, 0, 0, 0, end};
    // Ends at index 98, directly before the marked sample, so a saturated result here would mean
    // that a sample after the range was read.
    const Markers toOneBefore{end - 10, 0, 0, 0, 0, end - 10};

    trace.record.gainMode = 1;
    trace.record.calcMode = 1;  // the linear array's mark
    trace.linear.back() = 0xFFFE0000u;
    // State 2 reports a value with saturation in the range and 1 a value without it; 0 goes with
    // no value at all.
    EXPECT_EQ(measureGuarded(0, toEnd, trace).returnState, 2);
    EXPECT_EQ(measureGuarded(0, toEnd, trace).event.saturated, 1);
    EXPECT_EQ(measureGuarded(0, toOneBefore, trace).returnState, 1);
    EXPECT_EQ(measureGuarded(0, toOneBefore, trace).event.saturated, 0);

    // Takes the mark away again, so that only the level can cause saturation in the second half.
    trace.linear.back() = 5000;
    trace.record.gainMode = 0;
    trace.record.calcMode = 0;  // the level test against row 0's level (48065 for count 1)
    trace.levels.back() = 65535;
    EXPECT_EQ(measureGuarded(0, toEnd, trace).returnState, 2);
    EXPECT_EQ(measureGuarded(0, toEnd, trace).event.saturated, 1);
    EXPECT_EQ(measureGuarded(0, toOneBefore, trace).returnState, 1);
}

TEST(OneSampleTrace, EveryMarkerOnTheOnlySample) {
    // The only sample lies at distStart, which is also distEnd. At the two extreme positions,
    // adding or subtracting even half a spacing would leave the 32-bit range.
    for (const std::int32_t position : {0, -7, INT32_MAX, INT32_MIN}) {
        Trace trace(1, 10, position);
        trace.levels[0] = 1234;
        // The upper half carries the saturation mark; the low bits 0x1234 must not keep it from
        // being recognised.
        trace.linear[0] = 0xFFFE1234u;
        trace.record.gainMode = 1;
        trace.record.calcMode = 1;
        const Markers m{position, position, position, position, position, position};
        for (const std::uint32_t mode : {0u, 1u}) {
            const EntryPointResults r = measureGuarded(mode, m, trace);
            EXPECT_EQ(r.loss, MEAS_NO_VALUE) << "equal positions";
            EXPECT_EQ(r.returnLoss, MEAS_NO_VALUE) << "the near index is not below the far one";
            EXPECT_EQ(r.event.spliceLoss, 0);
            // Unlike the plain loss, the event's losses are 0 for equal positions rather than
            // missing.
            EXPECT_EQ(r.event.lossBefore, 0);
            // A slope over no distance is undefined. NaN never equals itself, so it needs isnan
            // instead of an equality check.
            EXPECT_TRUE(std::isnan(r.event.slopeBefore));
            EXPECT_EQ(r.event.reflectance, MEAS_NO_VALUE);
            EXPECT_EQ(r.event.peakHeight, 0);
            EXPECT_EQ(r.event.saturated, 1);
        }
    }
}

// Records whose fields leave no sample to read, measured with no samples at
// all: every marker-based result has no value and nothing is read.
TEST(FieldsOutsideTheContract, RecordsWithoutSamplesReadNone) {
    struct Case {
        const char* why;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*spoil)(TraceRecord&);
    };
    for (const Case c : {Case{"spacing 0", [](TraceRecord& t) { t.sampleSpacing = 0; }},
                         Case{"spacing -1", [](TraceRecord& t) { t.sampleSpacing = -1; }},
                         Case{"spacing INT32_MIN", [](TraceRecord& t) { t.sampleSpacing = INT32_MIN; }},
                         Case{"distEnd below distStart", [](TraceRecord& t) { t.distStart = t.distEnd + 1; }},
                         Case{"dataFlag 0", [](TraceRecord& t) { t.dataFlag = 0; }}}) {
        Trace trace = boundaryTrace(50, 1, 1);
        c.spoil(trace.record);
        // The guarded copy holds no samples, so reading even the first one faults. The original
        // trace keeps its 50 and has to give the same results from the spoiled record.
        const GuardedTrace guarded(trace.record, 0);
        // Taken after the record was spoiled, so in the distEnd case the end marker lies one
        // position below the start marker.
        const std::int32_t start = trace.record.distStart;
        const std::int32_t end = trace.record.distEnd;
        for (const Markers& m : {Markers{end, start, start, end, end, end}, Markers{start, end, end, start, end, start},
                                 Markers{INT32_MAX, INT32_MIN, 0, -1, 1, INT32_MAX}})
            for (const std::uint32_t mode : {0u, 1u}) {
                const EntryPointResults r = measureGuarded(mode, m, trace, guarded);
                EXPECT_EQ(r.loss, MEAS_NO_VALUE) << c.why;
                EXPECT_EQ(r.returnLoss, MEAS_NO_VALUE) << c.why;
                EXPECT_EQ(r.returnState, 0) << c.why;
                EXPECT_EQ(r.lossAndReturn.lossPerKm, MEAS_NO_VALUE) << c.why;
                // The doubles have no missing-value code here: a function without a result leaves
                // them as the caller set them.
                EXPECT_EQ(r.lossAndReturn.slope, kUntouchedDouble) << c.why;
                EXPECT_EQ(r.event.spliceLoss, MEAS_NO_VALUE) << c.why;
                EXPECT_EQ(r.event.peakHeight, MEAS_NO_VALUE) << c.why;
                EXPECT_EQ(r.event.saturated, 0) << c.why;
                EXPECT_EQ(r.event.refLevelAfter, kUntouchedDouble) << c.why;
            }
    }
}

TEST(FieldsOutsideTheContract, PulseWidthOfZeroOrBelowHasNoReturnLossOnly) {
    for (const std::int32_t pulseWidth : {0, -1, INT32_MIN}) {
        Trace trace = boundaryTrace(50, 0, 0);
        trace.record.pulseWidth = pulseWidth;
        const Markers m{trace.record.distEnd, 0, 0, 0, 0, 0};
        const EntryPointResults r = measureGuarded(1, m, trace);
        EXPECT_EQ(r.returnLoss, MEAS_NO_VALUE) << pulseWidth;
        // In mode 1 the expected loss is the plain difference of the two samples at the markers.
        // The levels are promoted to int before the subtraction, so a negative difference does not
        // wrap.
        EXPECT_EQ(r.loss, trace.levels.front() - trace.levels.back()) << pulseWidth;
    }
}

// Positions at both ends of 32 bits, with arrays exactly as long as they imply.
TEST(FieldsOutsideTheContract, PositionsAtTheEndsOf32Bits) {
    struct Case {
        std::int32_t distStart, distEnd, spacing;
        std::size_t samples;
    };
    // The full range is 2^32 - 1 positions long. Divided by 2^30 it rounds to index 4, hence 5
    // samples; divided by INT32_MAX it rounds to 2, hence 3. The difference of the ends does not
    // fit in a signed 32-bit value.
    for (const Case c : {Case{INT32_MIN, INT32_MAX, 1 << 30, 5}, Case{INT32_MIN, INT32_MAX, INT32_MAX, 3},
                         Case{INT32_MAX - 9, INT32_MAX, 1, 10}, Case{INT32_MIN, INT32_MIN + 9, 1, 10},
                         Case{INT32_MIN, INT32_MIN, INT32_MAX, 1}}) {
        // Built with spacing 1 and given its real end and spacing afterwards, because they do not
        // always match a grid: with spacing 2^30 the fifth sample would lie at 2^31, past
        // INT32_MAX.
        Trace trace(c.samples, 1, c.distStart);
        trace.record.distEnd = c.distEnd;
        trace.record.sampleSpacing = c.spacing;
        trace.record.segments[0].lastIndex = INT32_MAX;
        fillPseudoRandom(trace, 7);
        // Confirms the hand-computed count first; with arrays longer than needed, a read past the
        // implied end would go unnoticed.
        ASSERT_EQ(meastest::requiredSamples(trace.record), c.samples);
        for (const Markers& m : {Markers{c.distEnd, c.distStart, c.distStart, c.distEnd, c.distEnd, c.distEnd},
                                 Markers{c.distStart, c.distEnd, c.distEnd, c.distStart, c.distStart, c.distStart}})
            for (const std::uint32_t mode : {0u, 1u}) measureGuarded(mode, m, trace);
    }
}

}  // namespace
