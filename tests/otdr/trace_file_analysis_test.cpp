// A file's analysis as the programs present it: thresholds in dB, the match
// with the file's table, and the analysed events measured for a file without one.
#include "otdr/analysis/trace_file_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "simulated_files.h"

namespace {

TEST(FileAnalysis, ThresholdsInDbBecomeRecordUnits) {
    const struct {
        double db;
        std::optional<std::int32_t> units;
    } cases[] = {
        {0.05, 50},
        {-65.0, 65000},
        {65.0, 65000},
        {3.0005, 3001},  // a reflectance of either sign; halves up
        {65.535, 65535},
        {-65.535, 65535},  // the largest a file's field holds
        {65.5351, std::nullopt},
        {0.0, std::nullopt},
        {-0.0, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(otdr::thresholdUnits(c.db), c.units) << c.db;
}

TEST(FileAnalysis, ThresholdsForPeopleInDb) {
    EXPECT_EQ(otdr::describeThresholds({50, 65000, 3000}), "0.050 dB, -65.000 dB, 3.000 dB");
    EXPECT_EQ(otdr::describeThresholds({1, 14500, 65535}), "0.001 dB, -14.500 dB, 65.535 dB");
}

TEST(FileAnalysis, MatchesTheFilesTable) {
    const otdr::TraceFile file = otdrtest::loadedFile(otdr::simulateLink(otdrtest::shortLink()));
    const otdr::FileAnalysis analysed = otdr::analyseFile(file, otdr::fileThresholds(file.file));
    ASSERT_EQ(file.trace.events.size(), 4U);
    EXPECT_EQ(analysed.comparison.found, 4U);
    EXPECT_EQ(analysed.comparison.missed, 0U);
    EXPECT_EQ(analysed.comparison.matches.size(), 4U + analysed.comparison.extra);
}

// A file without a table: nothing to match, and events --analyse measures
// at exactly the analysis's events and markers.
TEST(FileAnalysis, WithoutATableTheAnalysedEventsAreMeasured) {
    otdr::FileConvention bare;
    bare.eventTable = false;
    const otdr::TraceFile file = otdrtest::loadedFile(otdr::simulateLink(otdrtest::shortLink()), bare);
    EXPECT_FALSE(file.file.keyEvents);
    ASSERT_TRUE(file.trace.events.empty());

    const otdr::FileAnalysis analysed = otdr::analyseFile(file, otdr::fileThresholds(file.file));
    EXPECT_TRUE(analysed.comparison.matches.empty());
    EXPECT_EQ(analysed.comparison.extra, 0U);

    const otdr::FileComparison measured = otdr::measureAnalysedEvents(file, otdr::LineKind::leastSquares);
    const std::vector<otdr::AnalysedEvent>& events = analysed.analysis.events;
    ASSERT_EQ(measured.events.size(), events.size());
    ASSERT_GE(events.size(), 4U);
    for (std::size_t k = 0; k < events.size(); ++k) {
        EXPECT_EQ(measured.events[k].file.position, events[k].position) << k;
        EXPECT_EQ(measured.events[k].measured.markers, events[k].measured.markers) << k;
        EXPECT_EQ(measured.events[k].spliceLoss(), events[k].spliceLoss) << k;
    }
    EXPECT_EQ(measured.link.endToEndLoss, analysed.analysis.link.endToEndLoss);
    EXPECT_FALSE(measured.largestLossDifferenceDb);
}

}  // namespace
