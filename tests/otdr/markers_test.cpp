// Markers given in metres or as sample indices, as otdrmeas and the Python
// package take them, and the saturation summary of a trace.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "otdr/measure/saturation_summary.h"
#include "otdr/trace/positions.h"

namespace otdrtest {
namespace {

// 11 samples 100 units apart from 1030; distEnd 2040 lies 10 units past the
// last sample (2030) and still rounds to it, so the grid is off both ends'
// whole hundreds.
struct SmallTrace {
    std::vector<std::uint16_t> levels{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 7};
    std::vector<std::uint32_t> linear = std::vector<std::uint32_t>(11, 1000);
    TraceRecord record{};

    SmallTrace() {
        record.distStart = 1030;
        record.distEnd = 2040;
        record.sampleSpacing = 100;
        record.levels = levels.data();
        record.linear = linear.data();
    }
};

TEST(Markers, MetresRoundToTheNearestHundredthWithinTheTrace) {
    const SmallTrace t;
    struct Case {
        double metres;
        std::optional<std::int32_t> position;
        const char* why;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case c : {Case{10.30, 1030, "the first position"}, Case{20.40, 2040, "distEnd itself"},
                         Case{15.004, 1500, "rounded down"}, Case{15.0051, 1501, "past half a hundredth rounds up"},
                         Case{10.294, std::nullopt, "rounds to just before the trace"},
                         Case{20.406, std::nullopt, "rounds past distEnd"}, Case{nan, std::nullopt, "not a number"},
                         Case{1e300, std::nullopt, "far beyond 32 bits"}})
        EXPECT_EQ(otdr::markerAtMetres(t.record, c.metres), c.position) << c.why;
}

TEST(Markers, IndicesNameTheirSamplesAndNothingPastTheEnds) {
    SmallTrace t;
    EXPECT_EQ(otdr::markerAtIndex(t.record, 0), 1030);
    EXPECT_EQ(otdr::markerAtIndex(t.record, 10), 2030);
    EXPECT_EQ(otdr::markerAtIndex(t.record, -1), std::nullopt);
    EXPECT_EQ(otdr::markerAtIndex(t.record, 11), std::nullopt);
    EXPECT_EQ(otdr::markerAtIndex(t.record, std::int64_t{1} << 40), std::nullopt) << "no product past 64 bits";
    // distEnd 1990 rounds to sample 10 (remainder 60 of 100), whose own
    // position 2030 lies past it: that index names no admissible marker.
    t.record.distEnd = 1990;
    EXPECT_EQ(otdr::lastIndex(t.record), 10);
    EXPECT_EQ(otdr::markerAtIndex(t.record, 10), std::nullopt);
    EXPECT_EQ(otdr::markerAtIndex(t.record, 9), 1930);
}

TEST(SaturationSummary, HighestSampleAndMarkedWordsOverTheWholeTrace) {
    SmallTrace t;
    t.linear[3] = 0xFFFE0000U | 40;  // marked saturated
    t.linear[10] = 0xFFFE0000U | 7;  // the last sample counts too
    t.linear[5] = 0xFFFF0000U | 60;  // level-coded, not marked
    const otdr::SaturationSummary summary = otdr::summariseSaturation(t.record);
    EXPECT_EQ(summary.highestLevel, 100);
    EXPECT_EQ(summary.markedSamples, 2);
    EXPECT_EQ(summary.level, std::nullopt) << "no segment row: no accumulation, no level";
}

}  // namespace
}  // namespace otdrtest
