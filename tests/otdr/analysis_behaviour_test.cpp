// The analysis on small simulated links, one behaviour each: kinds, the
// library's own numbers at the placed markers, thresholds, degenerate traces.
#include <gtest/gtest.h>

#include "otdr/event_analysis.h"
#include "otdr/positions.h"
#include "otdr/simulator.h"

namespace {

using otdr::AnalysedKind;
using otdr::EventKind;

otdr::LinkModel quietLink() {
    otdr::LinkModel model;
    model.fibreEndM = 12000.0;
    model.rangeM = 14000.0;
    model.noiseLevelDb = 16.0;  // about 40 dB local SNR at the start
    model.seed = 5;
    return model;
}

const otdr::AnalysedEvent* nearest(const otdr::TraceAnalysis& analysis, double metres, double withinM) {
    const otdr::AnalysedEvent* best = nullptr;
    for (const auto& e : analysis.events) {
        const double d = std::abs(otdr::positionToMetres(e.position) - metres);
        if (d <= withinM && (!best || d < std::abs(otdr::positionToMetres(best->position) - metres))) best = &e;
    }
    return best;
}

TEST(Analysis, NamesEveryKindOfEvent) {
    otdr::LinkModel model = quietLink();
    model.events = {{EventKind::splice, 2000.0, 0.3, std::nullopt},
                    {EventKind::gain, 4000.0, -0.2, std::nullopt},
                    {EventKind::connector, 3000.0, 0.4, 30.0},
                    {EventKind::echo, 6000.0, 0.0, 50.0}};  // twice the connector's distance
    otdr::SimulatedLink link = otdr::simulateLink(model);
    const otdr::TraceAnalysis analysis = otdr::analyseTrace(link.trace.get(), {});
    const struct {
        double metres;
        AnalysedKind kind;
    } expected[] = {{2000.0, AnalysedKind::loss},
                    {3000.0, AnalysedKind::reflective},
                    {4000.0, AnalysedKind::gain},
                    {6000.0, AnalysedKind::echo},
                    {12000.0, AnalysedKind::fibreEnd}};
    for (const auto& want : expected) {
        const otdr::AnalysedEvent* e = nearest(analysis, want.metres, 3.0);
        ASSERT_NE(e, nullptr) << want.metres;
        EXPECT_EQ(e->kind, want.kind) << want.metres;
    }
    EXPECT_EQ(analysis.events.size(), std::size(expected));
    ASSERT_TRUE(analysis.fibreEnd);
    EXPECT_EQ(analysis.events[*analysis.fibreEnd].kind, AnalysedKind::fibreEnd);
    const otdr::AnalysedEvent* echo = nearest(analysis, 6000.0, 3.0);
    ASSERT_TRUE(echo->echoOf);
    EXPECT_NEAR(otdr::positionToMetres(analysis.events[*echo->echoOf].position), 3000.0, 3.0);
}

// Every number is the library's at the markers the analysis reports.
TEST(Analysis, LossesAreTheLibrarysAtTheReportedMarkers) {
    otdr::LinkModel model = quietLink();
    model.events = {{EventKind::splice, 3000.0, 0.25, std::nullopt}, {EventKind::connector, 7000.0, 0.5, 45.0}};
    otdr::SimulatedLink link = otdr::simulateLink(model);
    const TraceRecord& record = link.trace.get();
    const otdr::TraceAnalysis analysis = otdr::analyseTrace(record, {});
    ASSERT_GE(analysis.events.size(), 2U);
    for (const auto& e : analysis.events) {
        const otdr::EventMeasurement again =
            otdr::measureEvent(record, e.measured.markers, otdr::LineKind::leastSquares);
        if (e.spliceLoss) {
            EXPECT_EQ(*e.spliceLoss, again.result.spliceLoss);
        }
        if (e.reflectance) {
            EXPECT_EQ(*e.reflectance, again.result.reflectance);
        }
        EXPECT_EQ(e.position, e.measured.markers[0]);
    }
}

TEST(Analysis, ThresholdsDecideWhatIsReported) {
    otdr::LinkModel model = quietLink();
    model.events = {{EventKind::splice, 3000.0, 0.08, std::nullopt}, {EventKind::connector, 6000.0, 0.1, 55.0}};
    otdr::SimulatedLink link = otdr::simulateLink(model);
    const TraceRecord& record = link.trace.get();
    EXPECT_NE(nearest(otdr::analyseTrace(record, {}), 3000.0, 3.0), nullptr);
    EXPECT_EQ(nearest(otdr::analyseTrace(record, {100, 65000, 3000}), 3000.0, 3.0), nullptr)
        << "a 0.08 dB splice under a 0.1 dB threshold";
    EXPECT_NE(nearest(otdr::analyseTrace(record, {200, 65000, 3000}), 6000.0, 3.0), nullptr)
        << "-55 dB is above -65 dB";
    EXPECT_EQ(nearest(otdr::analyseTrace(record, {200, 50000, 3000}), 6000.0, 3.0), nullptr)
        << "-55 dB is below -50 dB, and its 0.1 dB loss below 0.2 dB";
}

TEST(Analysis, FibreEndWithoutReflection) {
    otdr::LinkModel model = quietLink();
    model.fibreEndReflective = false;
    otdr::SimulatedLink link = otdr::simulateLink(model);
    const otdr::TraceAnalysis analysis = otdr::analyseTrace(link.trace.get(), {});
    ASSERT_TRUE(analysis.fibreEnd);
    const otdr::AnalysedEvent& end = analysis.events[*analysis.fibreEnd];
    EXPECT_NEAR(otdr::positionToMetres(end.position), 12000.0, 1.0);
    EXPECT_FALSE(end.reflectance);
    EXPECT_FALSE(end.spliceLoss);
}

// Degenerate records give no events rather than a fault.
TEST(Analysis, DegenerateRecordsGiveNoEvents) {
    std::vector<std::uint16_t> levels(64, 30000);
    std::vector<std::uint32_t> linear(64, 1000);
    TraceRecord record{};
    record.distEnd = 63 * 100;
    record.sampleSpacing = 100;
    record.pulseWidth = 100;
    record.dataFlag = 1;
    record.levels = levels.data();
    record.linear = linear.data();
    EXPECT_TRUE(otdr::analyseTrace(record, {}).events.empty()) << "a flat trace";
    record.dataFlag = 0;
    EXPECT_TRUE(otdr::analyseTrace(record, {}).events.empty()) << "nothing to measure";
    record.dataFlag = 1;
    record.distEnd = 5 * 100;
    EXPECT_TRUE(otdr::analyseTrace(record, {}).events.empty()) << "too short to analyse";
}

}  // namespace
