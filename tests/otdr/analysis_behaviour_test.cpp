// The analysis on small simulated links, one behaviour each: kinds, the
// library's own numbers at the placed markers, thresholds, degenerate traces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "../../otdr/src/noise.h"
#include "otdr/analysis/event_analysis.h"
#include "otdr/simulate/simulator.h"
#include "otdr/trace/positions.h"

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

// Under a 3 us pulse (307 m) a splice 4.7 pulses before a fibre end
// without reflection leaves a few pulses of backscatter, at the fibre's
// slope, between its dead zone and the end's fall into the noise: the
// splice is no end, though the end's own fall makes up most of that
// stretch's falls.
TEST(Analysis, ASpliceAFewPulsesBeforeAnEndWithoutReflection) {
    for (const std::uint64_t seed : {2U, 3U, 4U}) {
        otdr::LinkModel model;
        model.pulseNs = 3000;
        model.spacingM = 3.2;
        model.fibreEndM = 29920.0;
        model.rangeM = 33000.0;
        model.attenuationDbPerKm = 0.3;
        model.fibreEndReflective = false;
        model.seed = seed;
        model.events = {{EventKind::splice, 28500.0, 0.2, std::nullopt}};
        model.noiseLevelDb = otdr::noiseLevelForSnr(otdr::simulateLink(model).idealLevelDb(model.fibreEndM), 20.0);
        otdr::SimulatedLink link = otdr::simulateLink(model);
        const otdr::TraceAnalysis analysis = otdr::analyseTrace(link.trace.get(), {});
        const otdr::AnalysedEvent* splice = nearest(analysis, 28500.0, 150.0);
        ASSERT_NE(splice, nullptr) << seed;
        EXPECT_EQ(splice->kind, AnalysedKind::loss) << seed;
        ASSERT_TRUE(analysis.fibreEnd) << seed;
        EXPECT_NEAR(otdr::positionToMetres(analysis.events[*analysis.fibreEnd].position), 29920.0, 46.0) << seed;
    }
}

// A link measured through a receive fibre: a connector 0.1 to 2 km before
// the fibre end, with the receive fibre's backscatter after it, is no end,
// whatever lies within 2 km after it (the noise past the real end among
// it); the end is where the backscatter stops.
TEST(Analysis, AConnectorBeforeAReceiveFibreIsNoEnd) {
    const struct {
        std::int32_t pulseNs;
        double spacingM, receiveM;
    } cases[] = {{500, 2.5, 1000.0}, {100, 1.0, 150.0}, {2500, 5.0, 2000.0}, {30, 0.5, 100.0}};
    for (const auto& c : cases) {
        otdr::LinkModel model;
        model.pulseNs = c.pulseNs;
        model.spacingM = c.spacingM;
        model.fibreEndM = 30000.0;
        model.rangeM = 36000.0;
        model.fibreEndReflective = true;
        model.fibreEndReflectanceDb = 60.0;  // an end polished flat against a gel: weak
        model.events = {{EventKind::connector, 30000.0 - c.receiveM, 0.3, 50.0}};
        model.noiseLevelDb = otdr::noiseLevelForSnr(otdr::simulateLink(model).idealLevelDb(model.fibreEndM), 25.0);
        otdr::SimulatedLink link = otdr::simulateLink(model);
        const otdr::TraceAnalysis analysis = otdr::analyseTrace(link.trace.get(), {});
        const otdr::AnalysedEvent* connector = nearest(analysis, 30000.0 - c.receiveM, 3.0 * c.spacingM);
        ASSERT_NE(connector, nullptr) << c.pulseNs;
        EXPECT_EQ(connector->kind, AnalysedKind::reflective) << c.pulseNs;
        ASSERT_TRUE(analysis.fibreEnd) << c.pulseNs;
        EXPECT_NEAR(otdr::positionToMetres(analysis.events[*analysis.fibreEnd].position), 30000.0,
                    std::max(2.0 * c.spacingM, otdr::pulseLengthM(c.pulseNs) / 2.0))
            << c.pulseNs;
    }
}

// A record that starts well before the front panel, at the scale's floor
// (no light yet), and whose lowest level that floor is: the fibre is still
// analysed to its end, the floor before it no noise the trace enters.
TEST(Analysis, ARecordOpeningOnTheFloorBeforeTheFrontPanel) {
    otdr::LinkModel model = quietLink();
    model.pulseNs = 1000;
    model.spacingM = 2.0;
    model.fibreEndM = 40000.0;
    model.rangeM = 48000.0;
    model.events = {{EventKind::splice, 20000.0, 0.3, std::nullopt}};
    otdr::SimulatedLink link = otdr::simulateLink(model);
    const TraceRecord& simulated = link.trace.get();
    const std::int64_t lead = 600;  // 1.2 km before the front panel
    const auto count = static_cast<std::size_t>(otdr::lastIndex(simulated) + 1);
    std::vector<std::uint16_t> levels(static_cast<std::size_t>(lead), 0);
    levels.insert(levels.end(), simulated.levels, simulated.levels + count);
    std::vector<std::uint32_t> linear(levels.size(), 0);
    TraceRecord record = simulated;
    record.distStart = static_cast<std::int32_t>(-lead * record.sampleSpacing);
    record.levels = levels.data();
    record.linear = linear.data();
    const otdr::TraceAnalysis analysis = otdr::analyseTrace(record, {});
    ASSERT_NE(nearest(analysis, 20000.0, 20.0), nullptr);
    ASSERT_TRUE(analysis.fibreEnd);
    EXPECT_NEAR(otdr::positionToMetres(analysis.events[*analysis.fibreEnd].position), 40000.0, 4.0);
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
        const otdr::TraceAnalysis analysis = otdr::analyseTrace(link.trace.get(), {50, 65000, 30000});
        const otdr::AnalysedEvent* e = nearest(analysis, 5000.0, otdr::pulseLengthM(c.pulseNs));
        ASSERT_NE(e, nullptr) << c.pulseNs << " ns, " << c.lossDb << " dB";
        EXPECT_LE(std::abs(otdr::positionToMetres(e->position) - 5000.0), 2.0 * c.spacingM)
            << c.pulseNs << " ns, " << c.lossDb << " dB";
    }
}

// Two reflections 2 to 3 pulses apart under a short pulse, the first
// saturating the receiver: the second rises where the first's tail has just
// fallen back to the fibre (whose level, not the second's top, is the level
// after the first), or while that tail still falls (the line through it is
// no backscatter to stand the second on, nor its residual noise).
TEST(Analysis, ASecondReflectionInTheTailOfASaturatedOne) {
    const struct {
        double gapM, firstDb, secondDb;
        std::int32_t pulseNs;
        double spacingM, startDb;
    } pairs[] = {{2.70, 31.8, 50.8, 10, 0.26, 40.0},
                 {2.16, 45.5, 44.9, 10, 0.26, 40.0},
                 // 5 ns (0.5 m, 2.2 samples): between the two saturated tops
                 // the trace falls back for a single sample, the first's dead
                 // zone ending on the second's top
                 {1.19, 24.4, 23.0, 5, 0.23, 36.0}};
    for (const auto& pair : pairs) {
        otdr::LinkModel model = quietLink();
        model.pulseNs = pair.pulseNs;
        model.spacingM = pair.spacingM;
        model.startLevelDb = pair.startDb;
        model.fibreEndM = 3000.0;
        model.rangeM = 3300.0;
        model.events = {{EventKind::connector, 1500.0, 0.3, pair.firstDb},
                        {EventKind::connector, 1500.0 + pair.gapM, 0.3, pair.secondDb}};
        otdr::SimulatedLink link = otdr::simulateLink(model);
        const otdr::TraceAnalysis analysis = otdr::analyseTrace(link.trace.get(), {});
        const otdr::AnalysedEvent* first = nearest(analysis, 1500.0, 0.4);
        const otdr::AnalysedEvent* second = nearest(analysis, 1500.0 + pair.gapM, 0.4);
        ASSERT_NE(first, nullptr) << pair.gapM;
        ASSERT_NE(second, nullptr) << pair.gapM;
        EXPECT_NE(first, second) << pair.gapM;
        EXPECT_TRUE(first->saturated) << pair.gapM;
        EXPECT_EQ(first->kind, AnalysedKind::reflective) << pair.gapM;
        EXPECT_EQ(second->kind, AnalysedKind::reflective) << pair.gapM;
    }
}

// A weak reflection 2.5 pulses after a strong one that does not saturate,
// under a pulse of 3 samples: it rises 1.5 pulses after the first's top,
// which comes a pulse after its foot.
TEST(Analysis, AWeakReflectionAfterAnUnsaturatedOne) {
    otdr::LinkModel model = quietLink();
    model.pulseNs = 100;  // 10 m
    model.spacingM = 3.51;
    model.startLevelDb = 33.0;
    model.fibreEndM = 3000.0;
    model.rangeM = 3300.0;
    model.events = {{EventKind::connector, 1500.0, 0.3, 30.7}, {EventKind::connector, 1525.0, 0.3, 50.6}};
    otdr::SimulatedLink link = otdr::simulateLink(model);
    const otdr::TraceAnalysis analysis = otdr::analyseTrace(link.trace.get(), {});
    const otdr::AnalysedEvent* first = nearest(analysis, 1500.0, 4.0);
    const otdr::AnalysedEvent* second = nearest(analysis, 1525.0, 4.0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->saturated);
    EXPECT_EQ(first->kind, AnalysedKind::reflective);
    EXPECT_EQ(second->kind, AnalysedKind::reflective);
}

// Under a 1 us pulse (102 m) a weak reflection 1.9 pulses after a
// saturated one rises by a fraction of a dB out of the first's tail, still
// falling, then its loss and its pulse's end fall away: the edge filter
// sees only the tail's fall, the step detector the fall after the rise.
// The rise before that fall is the reflection, its foot where the tail
// turns, not the fall's start a settling later.
TEST(Analysis, AWeakReflectionRisingAtTheEndOfASaturatedOnesTail) {
    for (const double noiseDb : {16.0, 20.0}) {
        otdr::LinkModel model = quietLink();
        model.pulseNs = 1000;
        model.spacingM = 0.44;
        model.noiseLevelDb = noiseDb;
        model.events = {{EventKind::connector, 4000.0, 0.38, 25.5}, {EventKind::connector, 4192.0, 0.35, 54.1}};
        otdr::SimulatedLink link = otdr::simulateLink(model);
        const otdr::TraceAnalysis analysis = otdr::analyseTrace(link.trace.get(), {});
        const otdr::AnalysedEvent* first = nearest(analysis, 4000.0, 0.44);
        const otdr::AnalysedEvent* second = nearest(analysis, 4192.0, 0.88);
        ASSERT_NE(first, nullptr) << noiseDb;
        ASSERT_NE(second, nullptr) << noiseDb;
        EXPECT_TRUE(first->saturated) << noiseDb;
        EXPECT_EQ(second->kind, AnalysedKind::reflective) << noiseDb;
        EXPECT_EQ(nearest(analysis, 4230.0, 30.0), nullptr) << noiseDb << ": no step after the rise";
    }
}

// A link under a long pulse: 60 km of 0.3 dB/km, its end reflecting, one
// event at 20 km, the noise set for `snrDb` at the end.
otdr::SimulatedLink longPulseLink(std::int32_t pulseNs, double spacingM, const otdr::LinkEvent& event, double snrDb,
                                  std::uint64_t seed) {
    otdr::LinkModel model;
    model.pulseNs = pulseNs;
    model.spacingM = spacingM;
    model.fibreEndM = 60000.0;
    model.rangeM = 66000.0;
    model.attenuationDbPerKm = 0.3;
    model.seed = seed;
    model.events = {event};
    const otdr::SimulatedLink probe = otdr::simulateLink(model);
    model.noiseLevelDb = otdr::noiseLevelForSnr(probe.idealLevelDb(model.fibreEndM), snrDb);
    return otdr::simulateLink(model);
}

// A reflection whose peak stands less above the fibre than its loss takes
// away over the pulse never rises: under 10 us a -64 dB one adds 0.009 dB
// while its 0.26 dB loss ramps in and the fibre falls 0.3 dB over the
// pulse, and under 3 us a -58 dB one's rise is hidden by the noise but for
// its last few samples. Each is the reflection at its foot, within three
// samples, not a step found where its ramp has outrun the
// reflection's power (under 10 us 90 m late) nor a foot walked back only
// to where the rise clears the noise.
TEST(Analysis, AWeakReflectionUnderALongPulseIsFoundAtItsFoot) {
    const struct {
        std::int32_t pulseNs;
        double spacingM, lossDb, reflectanceDb, snrDb;
    } cases[] = {{10000, 2.43, 0.26, 64.0, 15.0},
                 {10000, 2.43, 0.26, 64.0, 30.0},
                 {10000, 4.44, 0.23, 51.3, 20.0},
                 {3000, 1.66, 0.26, 58.4, 15.0}};
    for (const auto& c : cases) {
        otdr::SimulatedLink link = longPulseLink(
            c.pulseNs, c.spacingM, {EventKind::connector, 20000.0, c.lossDb, c.reflectanceDb}, c.snrDb, 3);
        const otdr::TraceAnalysis analysis = otdr::analyseTrace(link.trace.get(), {});
        const double pulseM = otdr::pulseLengthM(c.pulseNs);
        const otdr::AnalysedEvent* e = nearest(analysis, 20000.0, pulseM);
        ASSERT_NE(e, nullptr) << c.pulseNs << " ns, -" << c.reflectanceDb << " dB";
        EXPECT_EQ(e->kind, AnalysedKind::reflective) << c.pulseNs << " ns, -" << c.reflectanceDb << " dB";
        EXPECT_LE(std::abs(otdr::positionToMetres(e->position) - 20000.0), 3.0 * c.spacingM)
            << c.pulseNs << " ns, -" << c.reflectanceDb << " dB";
        // No peak to read a reflectance from; the loss is measured as any.
        EXPECT_FALSE(e->reflectance);
        EXPECT_EQ(e->measured.markers[5], e->measured.markers[0]);
        EXPECT_TRUE(e->spliceLoss);
        for (const auto& other : analysis.events)
            EXPECT_TRUE(&other == e || std::abs(otdr::positionToMetres(other.position) - 20000.0) > 2.0 * pulseM)
                << "a second event at " << otdr::positionToMetres(other.position) << " m";
    }
}

// A splice's ramp under a long pulse is no reflection, however well a
// reflection's power at its foot would take up the noise or the ramp's
// curvature: the fibre's attenuation over the pulse bends the ramp by more
// than a weak reflection adds, and the event lies between two samples.
// Splices of 0.1 to 1 dB under 3 and 10 us, down to 15 dB SNR at the end,
// stay losses near their truth.
TEST(Analysis, ASpliceUnderALongPulseIsNoReflection) {
    int seed = 1;
    for (const std::int32_t pulseNs : {3000, 10000})
        for (const double lossDb : {0.1, 0.4, 1.0})
            for (const double snrDb : {15.0, 30.0}) {
                const double spacingM = pulseNs == 3000 ? 3.21 : 2.43;
                otdr::SimulatedLink link =
                    longPulseLink(pulseNs, spacingM, {EventKind::splice, 20000.0 + 37.0 * seed, lossDb, std::nullopt},
                                  snrDb, static_cast<std::uint64_t>(++seed));
                const otdr::TraceAnalysis analysis = otdr::analyseTrace(link.trace.get(), {});
                for (const auto& e : analysis.events)
                    EXPECT_TRUE(e.kind != AnalysedKind::reflective || otdr::positionToMetres(e.position) < 1.0)
                        << pulseNs << " ns, " << lossDb << " dB, " << snrDb << " dB SNR: reflective at "
                        << otdr::positionToMetres(e.position) << " m";
                const otdr::AnalysedEvent* splice =
                    nearest(analysis, 20000.0 + 37.0 * (seed - 1), otdr::pulseLengthM(pulseNs) / 2.0);
                ASSERT_NE(splice, nullptr) << pulseNs << " ns, " << lossDb << " dB, " << snrDb << " dB SNR";
                EXPECT_EQ(splice->kind, AnalysedKind::loss) << pulseNs << " ns, " << lossDb << " dB, " << snrDb;
            }
}

// Under a 10 us pulse (1 km) the trace that opens on the fibre bends over
// the first pulse and falls by the fibre's attenuation, more than the
// reflectance threshold's peak there: no front panel's reflection. A splice
// is no fibre end, though 20 pulses past it the fibre alone has fallen by
// more than the end-of-fibre threshold.
TEST(Analysis, UnderAVeryLongPulseTheFibreIsNoEvent) {
    otdr::LinkModel model = quietLink();
    model.pulseNs = 10000;
    model.spacingM = 2.5;
    model.fibreEndM = 60000.0;
    model.rangeM = 66000.0;
    model.attenuationDbPerKm = 0.3;
    model.noiseLevelDb = 12.0;  // about 20 dB local SNR at the end
    model.events = {{EventKind::splice, 20000.0, 0.3, std::nullopt}};
    otdr::SimulatedLink link = otdr::simulateLink(model);
    const otdr::TraceAnalysis analysis = otdr::analyseTrace(link.trace.get(), {});
    EXPECT_EQ(nearest(analysis, 0.0, 1000.0), nullptr);
    const otdr::AnalysedEvent* splice = nearest(analysis, 20000.0, 500.0);
    ASSERT_NE(splice, nullptr);
    EXPECT_EQ(splice->kind, AnalysedKind::loss);
    ASSERT_TRUE(analysis.fibreEnd);
    EXPECT_NEAR(otdr::positionToMetres(analysis.events[*analysis.fibreEnd].position), 60000.0, 150.0);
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

// Light that bounces between the fibre end and the front panel arrives at
// twice the end's distance from the front panel, which lies before
// position 0 where the record starts before the fibre (a launch lead).
TEST(Analysis, EchoesCountFromTheFrontPanel) {
    otdr::LinkModel model = quietLink();
    model.fibreEndM = 5000.0;
    model.rangeM = 12000.0;
    model.events = {{EventKind::connector, 2.0, 0.2, 25.0}, {EventKind::echo, 9998.0, 0.0, 50.0}};
    otdr::SimulatedLink link = otdr::simulateLink(model);
    // Position 0 moved 100 m into the fibre: the front panel at -98 m, the
    // end at 4900 m, its echo at 9898 m, not at twice 4900 m.
    TraceRecord record = link.trace.get();
    record.distStart -= 10000;
    record.distEnd -= 10000;
    const otdr::TraceAnalysis analysis = otdr::analyseTrace(record, {});
    const otdr::AnalysedEvent* echo = nearest(analysis, 9898.0, 3.0);
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(echo->kind, AnalysedKind::echo);
}

// A noise floor above the backscatter the fibre starts with (a file's
// floor on another scale) cannot be where the trace enters the noise.
TEST(Analysis, AFloorAboveTheBackscatterIsNoFloor) {
    otdr::LinkModel model = quietLink();
    model.events = {{EventKind::splice, 4000.0, 0.3, std::nullopt}};
    otdr::SimulatedLink link = otdr::simulateLink(model);
    const TraceRecord& record = link.trace.get();
    EXPECT_NE(nearest(otdr::analyseTrace(record, {}, record.startLevel + 1000), 4000.0, 3.0), nullptr);
}

// A hand-made trace: backscatter at 30 dB falling 0.02 dB a sample, the
// fibre end's reflection at 5000, its receiver's tail decaying from 20 dB
// to the noise over a few hundred samples, then noise whose mean lies at
// 10 dB but that drops to the scale's floor now and then, as a detector's
// output crossing zero does.
struct TailedTrace {
    std::vector<std::uint16_t> levels;
    std::vector<std::uint32_t> linear;
    TraceRecord record{};
};

TailedTrace tailedTrace() {
    TailedTrace t;
    const int count = 16000;
    otdr::GaussianNoise noise(7);
    for (int j = 0; j < count; ++j) {
        double power = std::pow(10.0, (40.0 - 0.002 * j) / 5.0);
        if (j >= 5000 && j < 5010) power = std::pow(10.0, 9.0);
        if (j >= 5010) power = std::pow(10.0, 6.0) * std::exp(-(j - 5010) / 800.0);
        const double db = 5.0 * std::log10(std::max(std::abs(power + 100.0 * noise.next()), 1.0));
        t.levels.push_back(static_cast<std::uint16_t>(std::lround(1000.0 * db)));
        t.linear.push_back(static_cast<std::uint32_t>(std::lround(std::pow(10.0, db / 5.0))));
    }
    t.record.distEnd = (count - 1) * 100;
    t.record.sampleSpacing = 100;
    t.record.pulseWidth = 30;
    t.record.bscLevel = 65000;
    t.record.startLevel = 30000;
    t.record.dataFlag = 1;
    t.record.levels = t.levels.data();
    t.record.linear = t.linear.data();
    return t;
}

// The tail never lies the end-of-fibre threshold (15 dB) below line 1
// before it meets the noise, and the noise's mean lies well above its
// lowest level: the end is still the reflection, and nothing in the tail
// or the noise is an event of the fibre.
TEST(Analysis, AFibreEndInsideItsReceiversTail) {
    TailedTrace t = tailedTrace();
    t.record.levels = t.levels.data();
    t.record.linear = t.linear.data();
    const otdr::TraceAnalysis analysis = otdr::analyseTrace(t.record, {50, 65000, 16000});
    ASSERT_TRUE(analysis.fibreEnd);
    EXPECT_NEAR(static_cast<double>(analysis.events[*analysis.fibreEnd].index), 5000.0, 2.0);
    for (const auto& e : analysis.events)
        EXPECT_TRUE(e.index <= 5000 || e.kind == AnalysedKind::pastEnd || e.kind == AnalysedKind::echo)
            << otdr::analysedKindName(e.kind) << " at " << e.index;
}

}  // namespace
