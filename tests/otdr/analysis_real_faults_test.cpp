// Faults the shared trace files showed, each on a trace that shows it: where
// a step, a reflective fibre end and a fibre end without reflection are
// placed.
#include <gtest/gtest.h>

#include <algorithm>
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

const otdr::AnalysedEvent* nearestIndex(const otdr::TraceAnalysis& analysis, std::int64_t index, std::int64_t within) {
    const otdr::AnalysedEvent* best = nullptr;
    for (const auto& e : analysis.events)
        if (std::abs(e.index - index) <= within && (!best || std::abs(e.index - index) < std::abs(best->index - index)))
            best = &e;
    return best;
}

// A trace of 12000 samples at `spacing` (0.01 m) under `pulseNs`: the fibre
// at 0.2 dB/km, a 0.2 dB step whose power ramps straight over the pulse
// from sample 6000, and before it a bump of `bumpDb` over the 16 samples
// before `bumpTop` + 8, topping at `bumpTop`; noise of 0.0015 dB rms,
// averaged over `smoothing` samples (1: independent samples), the levels
// rounded to 0.001 dB.
struct StepShape {
    std::int32_t spacing = 100;
    std::int32_t pulseNs = 200;
    int bumpTop = 5992;
    double bumpDb = 0.006;
};

// A synthetic trace: its samples pushed in dB (below 0 on the scale's
// floor), then its record described.
struct StepTrace {
    std::vector<std::uint16_t> levels;
    std::vector<std::uint32_t> linear;
    TraceRecord record{};

    void push(double db) {
        db = std::max(db, 0.0);
        levels.push_back(static_cast<std::uint16_t>(std::lround(1000.0 * db)));
        linear.push_back(static_cast<std::uint32_t>(std::lround(std::pow(10.0, db / 5.0))));
    }
    void describe(std::int32_t spacing, std::int32_t pulseNs, std::int32_t startLevel) {
        record.distEnd = static_cast<std::int32_t>(levels.size() - 1) * spacing;
        record.sampleSpacing = spacing;
        record.pulseWidth = pulseNs;
        record.bscLevel = 65000;
        record.startLevel = startLevel;
        record.dataFlag = 1;
        record.levels = levels.data();
        record.linear = linear.data();
    }
};

StepTrace stepTrace(int smoothing, std::uint64_t seed, const StepShape& shape = {}) {
    StepTrace t;
    const int count = 12000;
    const double ramp = shape.pulseNs * 10.0 / shape.spacing;
    const double dbPerSample = 0.2 * shape.spacing / 100000.0;
    otdr::GaussianNoise noise(seed);
    std::vector<double> white(static_cast<std::size_t>(count + smoothing));
    for (double& w : white) w = noise.next();
    for (int j = 0; j < count; ++j) {
        double n = 0.0;
        for (int k = 0; k < smoothing; ++k) n += white[static_cast<std::size_t>(j + k)];
        double db = 30.0 - dbPerSample * j + 0.0015 * n / std::sqrt(static_cast<double>(smoothing));
        if (j >= shape.bumpTop - 8 && j <= shape.bumpTop + 8)
            db += shape.bumpDb * std::sin(3.14159265 * (j - shape.bumpTop + 8) / 16.0);
        const double r = std::clamp((j - 6000) / ramp, 0.0, 1.0);
        db += 5.0 * std::log10(1.0 - r + r * std::pow(10.0, -0.2 / 5.0));
        t.push(db);
    }
    t.describe(shape.spacing, shape.pulseNs, 30000);
    return t;
}

// Where a trace's samples move together, as every real trace's do, a step
// is placed at the top of the trace's last rise before its fall, as the
// instruments' tables place them (the 500 ns splice_A/B files: 0.19 pulse
// before the fitted ramp's start, 0.01 pulse from those tops on the median);
// in independent noise such a top is one sample's, and the point stays near
// the ramp's start.
TEST(AnalysisOnRealFaults, AStepStartsAtTheTopOfTheLastRiseBeforeItsFall) {
    for (const std::uint64_t seed : {1U, 2U, 3U}) {
        StepTrace smooth = stepTrace(5, seed);
        const otdr::TraceAnalysis a = otdr::analyseTrace(smooth.record, {50, 65000, 3000});
        const otdr::AnalysedEvent* e = nearestIndex(a, 6000, 20);
        ASSERT_NE(e, nullptr) << seed;
        EXPECT_NEAR(static_cast<double>(e->index), 5992.0, 3.0) << seed;
        StepTrace white = stepTrace(1, seed);
        const otdr::TraceAnalysis b = otdr::analyseTrace(white.record, {50, 65000, 3000});
        const otdr::AnalysedEvent* f = nearestIndex(b, 6000, 20);
        ASSERT_NE(f, nullptr) << seed;
        EXPECT_NEAR(static_cast<double>(f->index), 6000.0, 2.0) << seed;
    }
}

// A trace of 3000 samples at 1 m under 100 ns (a pulse of 10 samples): the
// fibre at 0.2 dB/km with 0.005 dB of noise, its end at sample 1560 (near
// the start of a block of the level noise's estimate) a
// reflection `peakDb` high whose rise takes `riseSamples` (straight in dB),
// held over a pulse, then the receiver's noise `floorNoiseDb` rms around
// 20 dB under the fibre to the trace's end.
StepTrace reflectiveEndTrace(double peakDb, int riseSamples, double floorNoiseDb, std::uint64_t seed) {
    StepTrace t;
    const int count = 3000, end = 1560;
    otdr::GaussianNoise noise(seed);
    for (int j = 0; j < count; ++j) {
        const double fibre = 30.0 - 0.0002 * j;
        double db = fibre + 0.005 * noise.next();
        if (j > end && j <= end + riseSamples)
            db += peakDb * (j - end) / riseSamples;
        else if (j > end + riseSamples && j <= end + riseSamples + 10)
            db += peakDb;
        else if (j > end + riseSamples + 10)
            db = fibre - 20.0 + floorNoiseDb * noise.next();
        t.push(db);
    }
    t.describe(100, 100, 30000);
    return t;
}

// A reflective fibre end is placed on the last sample of the line before its
// rise, as instruments place it (TOPMIL0388_1550, 500 ns: the file's end on
// that sample, ours 2 samples up the rise; F1_TT07_1310, 30 ns: likewise),
// however loud the noise after it (the noise the foot is judged by is the
// backscatter's, not the block's that holds the noise past the end) and
// however slowly the receiver's rise starts (the edge filter's peak lies up
// to a pulse after that start).
TEST(AnalysisOnRealFaults, AReflectiveEndStandsOnTheFootOfItsRise) {
    struct Case {
        const char* what;
        double peakDb;
        int riseSamples;
        double floorNoiseDb;
    };
    for (const Case& c : {Case{"loud noise after the end", 15.0, 6, 3.0}, Case{"a slow rise", 4.0, 12, 0.3}})
        for (const std::uint64_t seed : {1U, 2U, 3U}) {
            StepTrace t = reflectiveEndTrace(c.peakDb, c.riseSamples, c.floorNoiseDb, seed);
            const otdr::TraceAnalysis a = otdr::analyseTrace(t.record, {50, 65000, 3000});
            ASSERT_TRUE(a.fibreEnd) << c.what << ", seed " << seed;
            EXPECT_NEAR(static_cast<double>(a.events[*a.fibreEnd].index), 1560.0, 1.0) << c.what << ", seed " << seed;
        }
}

// Where the fitted ramp resolves the fall (a pulse of 8 samples or more),
// the last rise's top may lie more than half a pulse before the ramp's
// start, and the step is placed on it (500 ns at 2.55 m: 10 of 63 table
// points over half a pulse before the fitted ramp's start, where a walk of
// half a pulse fell back on that start, 9 to 12 samples late). Here, at
// 2 m under 300 ns, the bump tops 9 samples (0.6 pulse) before a 15-sample
// ramp.
TEST(AnalysisOnRealFaults, AStepReachesATopMoreThanHalfAPulseBeforeItsRamp) {
    const StepShape farTop{200, 300, 5991, 0.02};
    for (const std::uint64_t seed : {1U, 2U, 3U}) {
        StepTrace t = stepTrace(5, seed, farTop);
        const otdr::TraceAnalysis a = otdr::analyseTrace(t.record, {50, 65000, 3000});
        const otdr::AnalysedEvent* e = nearestIndex(a, 6000, 20);
        ASSERT_NE(e, nullptr) << seed;
        EXPECT_NEAR(static_cast<double>(e->index), 5991.0, 2.0) << seed;
    }
}

// Under a long pulse the walk back to the last rise's top stops within
// 30 m of the fitted ramp's start: the rounding it makes up for is the
// receiver's, not the pulse's, and further back a top is the backscatter's
// wander (2500 ns at 5.1 m, KANLAN150/439, LANKAN150/439, CHYPTV0249: the
// files' points at the ramp's start, ours 60 to 130 m before it, on such
// tops). Here a bump tops 15 samples (77 m) before a 49-sample ramp.
TEST(AnalysisOnRealFaults, UnderALongPulseAStepStaysNearItsRampStart) {
    const StepShape longPulse{510, 2500, 5985, 0.01};
    for (const std::uint64_t seed : {1U, 2U, 3U}) {
        StepTrace t = stepTrace(5, seed, longPulse);
        const otdr::TraceAnalysis a = otdr::analyseTrace(t.record, {50, 65000, 3000});
        const otdr::AnalysedEvent* e = nearestIndex(a, 6000, 49);
        ASSERT_NE(e, nullptr) << seed;
        EXPECT_NEAR(static_cast<double>(e->index), 6000.0, 0.15 * 49.0) << seed;
    }
}

// A short trace at 0.25 m under 10 ns (a pulse of 4 samples): the fibre at
// 20 dB with 0.1 dB of noise; an 8 dB reflection at sample 600 whose
// receiver tail falls on from 4.5 dB over it at 0.15 dB a sample, slower
// than the noise lets the dead zone's search see, into a second reflection
// at 636 (a connector without loss); the end's 15 dB reflection at 2500,
// after which the trace lies on the scale's floor; from 3500 on, where
// `afterFloor`, it stands smooth at the fibre's level again (what an
// instrument appends past its range, no backscatter of this fibre).
StepTrace tailAndFloorTrace(bool afterFloor, std::uint64_t seed) {
    StepTrace t;
    const int count = 5000;
    otdr::GaussianNoise noise(seed);
    const auto reflection = [](int j, int at, double peakDb) {
        const int d = j - at;
        if (d <= 0) return 0.0;
        if (d <= 3) return peakDb * d / 3.0;
        if (d <= 7) return peakDb;
        return peakDb * std::exp(-(d - 7) / 1.0);
    };
    for (int j = 0; j < count; ++j) {
        double db = 20.0 - 0.00005 * j + 0.1 * noise.next();
        db += std::max(reflection(j, 600, 8.0), j > 607 && j < 638 ? 4.5 - 0.15 * (j - 608) : 0.0);
        db += reflection(j, 636, 6.0) + reflection(j, 2500, 15.0);
        if (j > 2520) db = afterFloor && j >= 3500 ? 18.0 + 0.01 * noise.next() : 0.0;
        t.push(db);
    }
    t.describe(25, 10, 20000);
    return t;
}

// The backscatter after a reflection is judged against the line before it
// at a fibre's slope at most: the receiver's tail still falling before the
// connector (naseriax-3: ripples between reflections 6 m apart) put the
// end on it. And no backscatter follows a stretch on the scale's floor: a
// trace that stands smooth again past it holds no fibre (naseriax-3: the
// tails of reflections past the end, 300 m on).
TEST(AnalysisOnRealFaults, ATailBeforeAConnectorAndAFloorPastTheEnd) {
    for (const bool afterFloor : {false, true})
        for (const std::uint64_t seed : {1U, 2U, 3U}) {
            StepTrace t = tailAndFloorTrace(afterFloor, seed);
            const otdr::TraceAnalysis a = otdr::analyseTrace(t.record, {50, 65000, 3000});
            ASSERT_TRUE(a.fibreEnd) << afterFloor << ", seed " << seed;
            EXPECT_NEAR(static_cast<double>(a.events[*a.fibreEnd].index), 2500.0, 2.0)
                << afterFloor << ", seed " << seed;
        }
}

// A trace at 0.64 m under 100 ns (a pulse of 16 samples): the fibre at 25 dB
// with 0.01 dB of noise, a 0.45 dB step at sample 2100 (its power ramping
// over the pulse), the end's 12 dB reflection at 2200, its rise starting
// 1.5 pulses before that by 0.6 dB (a receiver's rounding, or a weak
// reflection just before it), then the scale's floor.
StepTrace riseBeforeEndTrace(std::uint64_t seed) {
    StepTrace t;
    const int count = 4000, preRise = 24;
    const double preRiseDb = 0.6;
    otdr::GaussianNoise noise(seed);
    for (int j = 0; j < count; ++j) {
        double db = 25.0 - 0.0002 * j + 0.01 * noise.next();
        const double r = std::clamp((j - 2100) / 16.0, 0.0, 1.0);
        db += 5.0 * std::log10(1.0 - r + r * std::pow(10.0, -0.45 / 5.0));
        if (j > 2200 - preRise && j <= 2200) db += preRiseDb * std::pow((j - 2200.0 + preRise) / preRise, 2.0);
        if (j > 2200 && j <= 2216) db += preRiseDb + 12.0 * std::min(1.0, (j - 2200) / 4.0);
        if (j > 2216) db = j < 2222 ? db + 12.0 * (1.0 - (j - 2216) / 6.0) : 0.0;
        t.push(db);
    }
    t.describe(64, 100, 25000);
    return t;
}

// The backscatter after an event is judged on a run that stops a pulse and
// a settling before the next candidate: the end reflection's rise, starting
// before its foot, tilted the run after a splice faster than a fibre falls,
// and that splice was taken as the end (gotdr__3: 214 m early).
TEST(AnalysisOnRealFaults, TheRiseBeforeTheEndsReflectionTiltsNoRun) {
    for (const std::uint64_t seed : {1U, 2U, 3U}) {
        StepTrace t = riseBeforeEndTrace(seed);
        const otdr::TraceAnalysis a = otdr::analyseTrace(t.record, {500, 65000, 6000});
        ASSERT_TRUE(a.fibreEnd) << seed;
        EXPECT_NEAR(static_cast<double>(a.events[*a.fibreEnd].index), 2200.0, 20.0) << seed;
    }
}

// The front panel's reflection rises from the trace's lowest level before
// its top, not from its first sample, which may stand alone above the rest
// (groupfusion 6-17: 16 dB over the next sample; the foot went 27 samples
// up a 20 us pulse's slow rise, a reflection "found" at 27 m). Here a trace
// under 2 us at 1 m opens with a sample 10 dB over the next, then rises
// by 12 dB over the pulse, fast at first as the real one does.
TEST(AnalysisOnRealFaults, TheLaunchRisesFromTheTracesLowestLevel) {
    StepTrace t = stepTrace(1, 1, StepShape{100, 2000, 5992, 0.0});
    for (int j = 0; j < 200; ++j) {
        const double rise = 12.0 * (1.0 - std::exp(-j / 30.0));
        t.levels[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>(std::lround(1000.0 * (25.0 + rise)));
    }
    for (int j = 200; j < 230; ++j) t.levels[static_cast<std::size_t>(j)] = 37000;
    t.levels[0] = 35000;
    const otdr::TraceAnalysis a = otdr::analyseTrace(t.record, {50, 65000, 3000});
    ASSERT_FALSE(a.events.empty());
    EXPECT_LE(a.events.front().index, 1);
    EXPECT_EQ(a.events.front().kind, AnalysedKind::reflective);
}

// Under a pulse of 8 samples or more the fitted ramp resolves where a fall
// starts: no lead for a sample-scale rounding is taken before it, which put
// DASDAE's 50 ns steps (19 samples a pulse) 4 to 5 samples early, outside
// the 1 m the tables allow. A step under 200 ns at 1 m (20 samples) whose
// last top before the fall is the ramp's start (a dip of 0.006 dB before).
TEST(AnalysisOnRealFaults, AFittedRampUnderManySamplesTakesNoLead) {
    for (const std::uint64_t seed : {1U, 2U, 3U, 4U, 5U, 6U}) {
        StepTrace t = stepTrace(5, seed, StepShape{100, 200, 5992, -0.006});
        const otdr::TraceAnalysis a = otdr::analyseTrace(t.record, {50, 65000, 3000});
        const otdr::AnalysedEvent* e = nearestIndex(a, 6000, 20);
        ASSERT_NE(e, nullptr) << seed;
        EXPECT_NEAR(static_cast<double>(e->index), 6000.0, 1.0) << seed;
    }
}

// A trace that opens rising onto the fibre, with no front panel's peak
// over it, opens on the pulse entering the fibre: that rise is the launch,
// not an event (PON_1, PON_2: 9 dB up over 7 samples, 0.1 dB over the
// fibre, taken for a 2.5 dB loss 15 m on). Here under 100 ns at 2.55 m a
// rise of 9 dB over 7 samples.
TEST(AnalysisOnRealFaults, ARiseOntoTheFibreIsTheLaunch) {
    StepTrace t = stepTrace(1, 1, StepShape{255, 100, 5992, 0.0});
    for (int j = 0; j < 8; ++j)
        t.levels[static_cast<std::size_t>(j)] =
            static_cast<std::uint16_t>(std::lround(1000.0 * (30.1 - 9.0 * std::pow(1.0 - j / 7.0, 2.0))));
    const otdr::TraceAnalysis a = otdr::analyseTrace(t.record, {50, 65000, 3000});
    ASSERT_FALSE(a.events.empty());
    EXPECT_EQ(a.events.front().kind, AnalysedKind::reflective);
    EXPECT_LE(a.events.front().index, 1);
    for (const auto& e : a.events)
        EXPECT_FALSE(e.index < 20 && (e.kind == AnalysedKind::loss || e.kind == AnalysedKind::gain)) << e.index;
}

// A fibre end without reflection four pulses after a connector, under
// 2500 ns at the far end of a long link, where the backscatter wanders by
// more over a pulse than the short line between them shows (KANLAN150_1550,
// KANLAN439_1550: 0.07 dB at 118 km): the end is where the trace leaves
// that line for good, within half a pulse, not where the wander first
// crosses the line's tolerance a pulse early.
TEST(AnalysisOnRealFaults, AnEndWithoutReflectionAfterAConnectorInAWanderingTrace) {
    for (const std::uint64_t seed : {1U, 2U, 3U}) {
        const double endM = 60000.0;
        const double pulseM = otdr::pulseLengthM(2500);
        otdr::LinkModel model;
        model.pulseNs = 2500;
        model.spacingM = 5.1;
        model.attenuationDbPerKm = 0.2;
        model.fibreEndM = endM;
        model.fibreEndReflective = false;
        model.rangeM = endM + 10000.0;
        model.events = {{EventKind::connector, endM - 4.0 * pulseM, 0.25, 52.0}};
        model.seed = seed;
        model = otdr::calibrated(model);
        const otdr::SimulatedLink probe = otdr::simulateLink(model);
        model.noiseLevelDb = otdr::noiseLevelForSnr(probe.idealLevelDb(endM), 18.0);
        otdr::SimulatedLink link = otdr::simulateLink(model);
        const otdr::TraceAnalysis analysis = otdr::analyseTrace(link.trace.get(), {});
        ASSERT_TRUE(analysis.fibreEnd) << seed;
        EXPECT_LE(std::abs(otdr::positionToMetres(analysis.events[*analysis.fibreEnd].position) - endM), pulseM / 2.0)
            << seed << ": at " << otdr::positionToMetres(analysis.events[*analysis.fibreEnd].position);
    }
}

}  // namespace
