// Reflection peaks followed on the trace: the event's six markers from the
// window rule give the simulated reflectance whatever the pulse, the
// spacing and where the reflection falls between samples.
#include "otdr/measure/reflection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "otdr/measure/event_windows.h"
#include "otdr/measure/measurements.h"
#include "otdr/simulate/simulator.h"
#include "otdr/trace/positions.h"
#include "trace_fixture.h"

namespace otdrtest {
namespace {

struct PulseCase {
    std::int32_t pulseNs;
    double spacingM;
};

// Pulses from 5 ns to 1 us at spacings from 0.08 m to 5 m, each spacing at
// most half the pulse's length: a coarser grid can fall entirely between
// the reflection's samples, which no marker rule recovers.
std::vector<PulseCase> pulseCases() {
    std::vector<PulseCase> cases;
    for (const std::int32_t pulse : {5, 10, 30, 100, 300, 1000})
        for (const double spacing : {0.08, 0.25, 1.0, 2.0, 5.0})
            if (spacing <= otdr::pulseLengthM(pulse) / 2.0) cases.push_back({pulse, spacing});
    return cases;
}

otdr::SimulatedLink connectorLink(const PulseCase& c, double offGrid) {
    otdr::LinkModel model;
    model.fibreEndM = 2000.0;
    model.rangeM = 2200.0;
    model.spacingM = c.spacingM;
    model.pulseNs = c.pulseNs;
    model.startLevelDb = 36.0;
    model.noiseLevelDb = 12.0;
    model.fibreEndReflectanceDb = 40.0;
    // Ten times the backscatter at the connector: well clear of the noise
    // and of the receiver's full scale at every pulse.
    const double reflectanceDb = otdr::bscLevelFor(model.backscatterDb, c.pulseNs) / 1000.0 - 10.0;
    model.events = {{otdr::EventKind::connector, 1000.0 + offGrid * c.spacingM, 0.2, reflectanceDb}};
    model.seed = 5;
    return otdr::simulateLink(model);
}

class Pulses : public testing::TestWithParam<PulseCase> {};

TEST_P(Pulses, TheRuleFindsTheTopOfEveryReflection) {
    for (const double offGrid : {0.0, 0.37, 0.81}) {
        otdr::SimulatedLink link = connectorLink(GetParam(), offGrid);
        const TraceRecord& record = link.trace.get();
        const otdr::LinkEvent& connector = link.events.front();
        const std::int32_t at = otdr::positionOfMetres(connector.positionM);
        const otdr::EventMarkers markers =
            otdr::placeEventMarkers(record, at, record.distStart, otdr::positionOfMetres(link.events.back().positionM));
        const otdr::EventMeasurement measured = otdr::measureEvent(record, markers, otdr::LineKind::leastSquares);
        ASSERT_TRUE(otdr::present(measured.result.reflectance)) << "off grid " << offGrid;
        EXPECT_FALSE(measured.result.saturated);
        EXPECT_NEAR(measured.result.reflectance / 1000.0, *connector.reflectanceDb, 0.5) << "off grid " << offGrid;
        // The peak marker is the reflection's highest sample.
        const std::int64_t peak = otdr::indexOfPosition(record, markers[5]);
        const std::int64_t from = otdr::indexOfPosition(record, markers[0]);
        const std::int64_t to = from + 3 * otdr::pulseSamples(record);
        EXPECT_EQ(record.levels[peak], *std::max_element(record.levels + from, record.levels + to + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Simulated, Pulses, testing::ValuesIn(pulseCases()), [](const auto& test) {
    return std::to_string(test.param.pulseNs) + "ns_" + std::to_string(static_cast<int>(test.param.spacingM * 100)) +
           "cm";
});

// An event placed on the rising edge moves back to the reflection's foot,
// where the library reads the backscatter level.
TEST(ReflectionFoot, AnEventOnTheRisingEdgeMovesBackToTheFoot) {
    otdr::SimulatedLink link = connectorLink({100, 0.5}, 0.0);
    const TraceRecord& record = link.trace.get();
    const std::int64_t foot = otdr::indexOfPosition(record, otdr::positionOfMetres(link.events.front().positionM));
    const std::int64_t top = otdr::reflectionAt(record, foot, otdr::lastIndex(record)).top;
    ASSERT_GT(top, foot + 2);
    const std::int64_t onTheEdge = foot + (top - foot) / 2;
    EXPECT_LE(otdr::reflectionFoot(record, onTheEdge), foot + 1);
    EXPECT_EQ(otdr::reflectionFoot(record, foot - 20), foot - 20);  // on plain backscatter: unchanged
}

// A receiver that answers a reflection for 40 samples (four pulses): line
// 2 of the event waits until it has passed, and so does line 1 of the next
// event, so that both lines lie on fibre and the 0.5 dB step is read.
TEST(EventWindows, LinesWaitForALongReflectionToPass) {
    meastest::Trace t(3000);
    t.fillLevels([](std::int64_t i) {
        const double fibre = 30000.0 - 0.2 * static_cast<double>(i) - (i >= 1000 ? 500.0 : 0.0);
        return i >= 1000 && i < 1040 ? 38000.0 : fibre;
    });
    const otdr::EventMarkers first = otdr::placeEventMarkers(*t.get(), t.at(1000), t.at(0), t.at(1300));
    EXPECT_GT(otdr::indexOfPosition(*t.get(), first[3]), 1040);
    const otdr::EventMeasurement measured = otdr::measureEvent(*t.get(), first, otdr::LineKind::leastSquares);
    EXPECT_NEAR(measured.result.spliceLoss, 500, 5);
    const otdr::EventMarkers next = otdr::placeEventMarkers(*t.get(), t.at(1300), t.at(1000), t.at(2999));
    EXPECT_GT(otdr::indexOfPosition(*t.get(), next[1]), 1040);
}

// A strong reflection whose receiver recovers slowly, under the
// backscatter before the event (the event loses 1 dB): past the
// reflection, the trace still falls 25 units a sample, faster than any
// fibre, and line 2 waits until it falls no faster than 10 dB/km over a
// pulse's window (sample 1065 of the recovery's 60-sample decay).
TEST(EventWindows, Line2WaitsForTheReceiversRecovery) {
    meastest::Trace t(3000);
    t.fillLevels([](std::int64_t i) {
        const double fibre = 30000.0 - 0.2 * static_cast<double>(i) - (i >= 1000 ? 1000.0 : 0.0);
        if (i >= 1000 && i < 1010) return 38000.0;
        return i >= 1010 ? fibre + 1500.0 * std::exp(-static_cast<double>(i - 1010) / 60.0) : fibre;
    });
    const otdr::EventMarkers markers = otdr::placeEventMarkers(*t.get(), t.at(1000), t.at(0), t.at(2999));
    const std::int64_t line2 = otdr::indexOfPosition(*t.get(), markers[3]);
    EXPECT_GT(line2, 1055);
    EXPECT_LT(line2, 1100);
}

// A patch cord from the first sample: the launch's own rise (16 samples)
// onto the cord, then a reflection at sample 38, within the 40 samples a
// reflection is followed. Nothing before the first sample says what rose
// there, so the launch stretch (from sample 17) decides where the fibre
// starts, and line 1 lies on the cord.
TEST(EventWindows, TheFirstEventsLine1StartsWhereTheLaunchStretchDoes) {
    meastest::Trace t(3000);
    t.fillLevels([](std::int64_t i) {
        if (i < 16) return 25000.0 + 300.0 * static_cast<double>(i);
        if (i < 38) return 30000.0;
        return i < 48 ? 45000.0 : 24000.0 - 0.2 * static_cast<double>(i);
    });
    const otdr::EventMarkers markers = otdr::placeEventMarkers(*t.get(), t.at(38), t.at(0), t.at(2999), 17);
    EXPECT_GE(otdr::indexOfPosition(*t.get(), markers[1]), 17);
    EXPECT_LT(markers[1], markers[2]);
}

}  // namespace
}  // namespace otdrtest
