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

// Under a pulse of many samples a step's fall takes the pulse's length and
// its response in the statistic more: steps three pulses apart (a 20 us
// pulse at 33 m spacing, 61 samples a pulse) are each found, where windows
// of two pulses or more see only the largest, and each where its fall
// starts, the settling of the simulated receiver (an eighth of a pulse)
// aside.
TEST(Analysis, StepsAFewPulsesApartUnderALongPulse) {
    otdr::LinkModel model;
    model.pulseNs = 20000;
    model.spacingM = 33.0;
    model.attenuationDbPerKm = 0.2;
    model.startLevelDb = 45.0;
    model.noiseLevelDb = 10.0;
    const double pulseM = otdr::pulseLengthM(model.pulseNs);
    const double losses[] = {1.0, 3.0, 0.5, 6.0};
    for (int k = 0; k < 4; ++k)
        model.events.push_back({EventKind::splice, 40000.0 + 3.0 * pulseM * k, losses[k], std::nullopt});
    model.fibreEndM = 80000.0;
    model.rangeM = 100000.0;
    otdr::SimulatedLink link = otdr::simulateLink(model);
    const otdr::TraceAnalysis analysis = otdr::analyseTrace(link.trace.get(), {50, 65000, 30000});
    for (int k = 0; k < 4; ++k) {
        const double truth = 40000.0 + 3.0 * pulseM * k;
        const otdr::AnalysedEvent* e = nearest(analysis, truth, pulseM / 2.0);
        ASSERT_NE(e, nullptr) << losses[k] << " dB";
        EXPECT_EQ(e->kind, AnalysedKind::loss) << losses[k] << " dB";
        EXPECT_LE(std::abs(otdr::positionToMetres(e->position) - truth), 0.2 * pulseM) << losses[k] << " dB";
        // The last one's line 2 runs on to the fibre end's fall.
        if (k < 3) {
            ASSERT_TRUE(e->spliceLoss);
            EXPECT_NEAR(*e->spliceLoss / 1000.0, losses[k], 0.1) << losses[k] << " dB";
        }
    }
}

// A large fall starts as slowly in power as a small one, but on the level
// scale its first part looks small: its event point is still where the
// trace leaves the line before, not late on the fall.
TEST(Analysis, ALargeFallUnderALongPulseStartsWhereItLeavesTheLine) {
    const struct {
        std::int32_t pulseNs;
        double spacingM, lossDb;
    } cases[] = {{1000, 2.0, 6.0}, {2000, 5.0, 4.0}, {2000, 5.0, 10.0}};
    for (const auto& c : cases) {
        otdr::LinkModel model = quietLink();
        model.pulseNs = c.pulseNs;
        model.spacingM = c.spacingM;
        model.events = {{EventKind::splice, 5000.0, c.lossDb, std::nullopt}};
        otdr::SimulatedLink link = otdr::simulateLink(model);
        const otdr::AnalysedEvent* e =
            nearest(otdr::analyseTrace(link.trace.get(), {50, 65000, 30000}), 5000.0, otdr::pulseLengthM(c.pulseNs));
        ASSERT_NE(e, nullptr) << c.pulseNs << " ns, " << c.lossDb << " dB";
        EXPECT_LE(std::abs(otdr::positionToMetres(e->position) - 5000.0), 2.0 * c.spacingM)
            << c.pulseNs << " ns, " << c.lossDb << " dB";
    }
}

// Past the fibre end a reflection is judged against the noise there, not
// against a stronger reflection standing in the same noise.
TEST(Analysis, PastTheEndAReflectionBesideAStrongerOneIsReported) {
    otdr::LinkModel model = quietLink();
    model.events = {{EventKind::echo, 12700.0, 0.0, 30.0}, {EventKind::echo, 13300.0, 0.0, 45.0}};
    otdr::SimulatedLink link = otdr::simulateLink(model);
    const otdr::TraceAnalysis analysis = otdr::analyseTrace(link.trace.get(), {});
    for (const double metres : {12700.0, 13300.0}) {
        const otdr::AnalysedEvent* e = nearest(analysis, metres, 3.0);
        ASSERT_NE(e, nullptr) << metres;
        EXPECT_EQ(e->kind, AnalysedKind::pastEnd) << metres;
    }
}
