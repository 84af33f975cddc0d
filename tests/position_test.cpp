// Position to sample index conversion and the marker check.
#include <gtest/gtest.h>

#include "frame/markers.h"
#include "trace_fixture.h"

namespace {

struct IndexCase {
    std::int32_t distStart, spacing, position;
    std::int64_t index;
};

class PositionToIndex : public testing::TestWithParam<IndexCase> {};

TEST_P(PositionToIndex, RoundsHalfUpAndTruncatesNegativesTowardZero) {
    const IndexCase c = GetParam();
    TraceRecord trace{};
    trace.distStart = c.distStart;
    trace.sampleSpacing = c.spacing;
    EXPECT_EQ(meas::positionToIndex(c.position, trace), c.index);
}

INSTANTIATE_TEST_SUITE_P(Table, PositionToIndex, testing::Values(
    // spacing 10 from 0: a remainder of half rounds up
    IndexCase{0, 10, 0, 0}, IndexCase{0, 10, 4, 0}, IndexCase{0, 10, 5, 1}, IndexCase{0, 10, 14, 1},
    IndexCase{0, 10, 15, 2},
    // odd spacing: the smaller half, so a remainder of 2 already rounds up
    IndexCase{0, 5, 1, 0}, IndexCase{0, 5, 2, 1},
    // the start index is formed by the same rule (7 -> 1)
    IndexCase{7, 10, 7, 0}, IndexCase{7, 10, 16, 1}, IndexCase{7, 10, 15, 1}, IndexCase{7, 10, 14, 0},
    // negative positions truncate toward zero: -16 and -10 share a sample
    IndexCase{-20, 10, -20, 0}, IndexCase{-20, 10, -16, 1}, IndexCase{-20, 10, -10, 1}, IndexCase{-20, 10, -9, 2},
    IndexCase{-20, 10, 5, 3},
    // spacing 1: the position minus distStart
    IndexCase{-3, 1, 4, 7}, IndexCase{100, 1, 100, 0},
    // the extremes of 32 bits do not wrap
    IndexCase{INT32_MIN, 1, INT32_MAX, 4294967295LL}, IndexCase{0, 1, INT32_MAX, 2147483647LL},
    IndexCase{INT32_MIN, 2, INT32_MAX, 2147483648LL}));

TEST(MarkerCheck, AcceptsBothBoundsAndRejectsOneUnitOutside) {
    meastest::Trace trace(200);
    const TraceRecord& r = *trace.get();
    const std::int32_t inside[2] = {r.distEnd, r.distStart};
    EXPECT_TRUE(meas::markersMeasurable(inside, 2, r));
    const std::int32_t below[2] = {r.distEnd, r.distStart - 1};
    EXPECT_FALSE(meas::markersMeasurable(below, 2, r));
    const std::int32_t above[2] = {r.distEnd + 1, r.distStart};
    EXPECT_FALSE(meas::markersMeasurable(above, 2, r));
}

TEST(MarkerCheck, NoDataOrNoUsableSpacingFailsWhateverTheMarkers) {
    for (std::int32_t spacing : {0, -1, -100}) {
        meastest::Trace trace(200);
        trace.record.sampleSpacing = spacing;
        const std::int32_t markers[2] = {0, 0};
        EXPECT_FALSE(meas::markersMeasurable(markers, 2, *trace.get())) << spacing;
    }
    meastest::Trace trace(200);
    trace.record.dataFlag = 0;
    const std::int32_t markers[2] = {100, 0};
    EXPECT_FALSE(meas::markersMeasurable(markers, 2, *trace.get()));
}

}  // namespace
