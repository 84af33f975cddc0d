// The analysis against the simulator's truth over seeded random links:
// detection rates, false events, positions and losses at a local SNR of
// 15 dB and better (SNR as in otdr/simulator.h: the backscatter's linear
// power over the receiver noise's rms, in dB).
#include <gtest/gtest.h>

#include <cmath>

#include "../../otdr/src/noise.h"
#include "otdr/event_analysis.h"
#include "otdr/positions.h"
#include "otdr/simulator.h"

namespace {

using otdr::EventKind;

struct Rmse {
    double squares = 0.0;
    int count = 0;
    void add(double error) {
        squares += error * error;
        ++count;
    }
    double value() const { return count ? std::sqrt(squares / count) : 0.0; }
};

struct Tally {
    int splices = 0, splicesFound = 0;
    int reflections = 0, reflectionsFound = 0;
    int falseEvents = 0;
    double fibreKm = 0.0;
    Rmse reflectiveSamples;             // reflective events, in sample spacings
    Rmse shortPulseSpliceM;             // non-reflective events under pulses up to 300 ns, metres
    Rmse longPulseSplice;               // non-reflective events under longer pulses, in pulse lengths
    double endErrorMax = 0.0;           // fibre end, metres beyond a sample spacing's rounding
    double longPulseEndErrorMax = 0.0;  // a non-reflective end under a pulse over 300 ns, in pulse lengths
    int ends = 0, endsFound = 0;
    double lossErrorMax = 0.0;         // splices and gains of 0.1 to 1 dB
    double reflectanceErrorMax = 0.0;  // reflections the analysis did not find saturated
};

// One random link: a pulse and spacing an instrument would pair (spacing at
// most the pulse's length), splices of 0.1 to 1 dB, gains of 0.1 to 0.3 dB
// and reflections of -60 to -30 dB at least 20 pulse lengths apart, a fibre
// end with a reflection (two links in three) or without, the noise set for
// the given SNR at the far end of the fibre.
otdr::SimulatedLink randomLink(std::uint64_t seed, double snrDb) {
    otdr::GaussianNoise random(seed);
    const auto uniform = [&](double lo, double hi) {
        const double u = std::erf(random.next() / std::sqrt(2.0)) * 0.5 + 0.5;
        return lo + (hi - lo) * u;
    };
    static const std::int32_t pulses[] = {10, 30, 100, 300, 1000};
    otdr::LinkModel model;
    model.pulseNs = pulses[seed % 5];
    const double pulseM = otdr::pulseLengthM(model.pulseNs);
    model.spacingM = std::clamp(std::round(uniform(0.08, std::min(5.0, pulseM)) * 100.0) / 100.0, 0.08, 5.0);
    model.fibreEndM = std::min(30000.0, 25000.0 * model.spacingM);
    model.rangeM = model.fibreEndM * 1.1;
    model.attenuationDbPerKm = 0.2 + uniform(0.0, 0.2);
    model.seed = seed;
    model.fibreEndReflective = seed % 3 != 0;
    const double gap = std::max(20.0 * pulseM + 100.0, model.fibreEndM / 12.0);
    for (double x = gap; x < model.fibreEndM - gap; x += gap * uniform(1.0, 1.4)) {
        const double kind = uniform(0.0, 1.0);
        if (kind < 0.5)
            model.events.push_back({EventKind::splice, x, uniform(0.1, 1.0), std::nullopt});
        else if (kind < 0.6)
            model.events.push_back({EventKind::gain, x, -uniform(0.1, 0.3), std::nullopt});
        else
            model.events.push_back({EventKind::connector, x, uniform(0.1, 0.5), uniform(30.0, 60.0)});
    }
    otdr::SimulatedLink probe = otdr::simulateLink(model);
    model.noiseLevelDb = otdr::noiseLevelForSnr(probe.idealLevelDb(model.fibreEndM), snrDb);
    return otdr::simulateLink(model);
}

double metresOf(const otdr::AnalysedEvent& e) { return otdr::positionToMetres(e.position); }

// The peak over the event point, level units. A lower peak than 1 dB is
// lowered by the event's own loss ramping in under the pulse, which the
// reflectance read from the event point and the peak cannot tell apart.
int peakHeight(const TraceRecord& record, const otdr::AnalysedEvent& e) {
    return record.levels[otdr::indexOfPosition(record, e.measured.markers[5])] - record.levels[e.index];
}

void score(otdr::SimulatedLink link, Tally& tally) {
    const TraceRecord& record = link.trace.get();
    const otdr::TraceAnalysis analysis = otdr::analyseTrace(record, {});
    const double spacingM = record.sampleSpacing / 100.0;
    const double pulseM = otdr::pulseLengthM(link.model.pulseNs);
    const double tolerance = std::max(3.0 * spacingM, pulseM / 2.0);
    std::vector<bool> used(analysis.events.size(), false);
    for (const otdr::LinkEvent& truth : link.events) {
        std::optional<std::size_t> best;
        for (std::size_t k = 0; k < analysis.events.size(); ++k) {
            const double d = std::abs(metresOf(analysis.events[k]) - truth.positionM);
            if (!used[k] && d <= tolerance &&
                (!best || d < std::abs(metresOf(analysis.events[*best]) - truth.positionM)))
                best = k;
        }
        if (best) used[*best] = true;
        const double error = best ? metresOf(analysis.events[*best]) - truth.positionM : 0.0;
        if (truth.kind == EventKind::fibreEnd) {
            ++tally.ends;
            if (!best || analysis.fibreEnd != best) continue;
            ++tally.endsFound;
            if (!truth.reflectanceDb && link.model.pulseNs > 300)
                tally.longPulseEndErrorMax = std::max(tally.longPulseEndErrorMax, std::abs(error) / pulseM);
            else  // the truth lies anywhere within a sample: half a spacing is rounding
                tally.endErrorMax = std::max(tally.endErrorMax, std::abs(error) - spacingM / 2.0);
            continue;
        }
        const bool reflective = truth.reflectanceDb.has_value();
        (reflective ? tally.reflections : tally.splices)++;
        if (!best) continue;
        const otdr::AnalysedEvent& found = analysis.events[*best];
        (reflective ? tally.reflectionsFound : tally.splicesFound)++;
        if (reflective)
            tally.reflectiveSamples.add(error / spacingM);
        else if (link.model.pulseNs <= 300)
            tally.shortPulseSpliceM.add(error);
        else
            tally.longPulseSplice.add(error / pulseM);
        if (found.spliceLoss && !reflective)
            tally.lossErrorMax = std::max(tally.lossErrorMax, std::abs(*found.spliceLoss / 1000.0 - truth.lossDb));
        if (found.reflectance && !found.saturated && peakHeight(record, found) >= 1000)
            tally.reflectanceErrorMax =
                std::max(tally.reflectanceErrorMax, std::abs(*found.reflectance / 1000.0 - *truth.reflectanceDb));
    }
    for (std::size_t k = 0; k < analysis.events.size(); ++k)
        if (!used[k] && analysis.events[k].kind != otdr::AnalysedKind::pastEnd) ++tally.falseEvents;
    tally.fibreKm += link.model.fibreEndM / 1000.0;
}

class Accuracy : public testing::TestWithParam<double> {};

// Position targets: reflective events within a sample spacing (RMSE);
// non-reflective ones within 3 m RMSE under pulses up to 300 ns, the fibre
// end within 1 m. Under longer pulses the fall of a small step, or into
// the noise at a fibre end without reflection, spreads over the pulse's
// length (100 m at 1 us) and its start sinks into the noise, so there the
// bound is 0.15 pulse lengths (RMSE for steps, each for the end) instead.
// Reflectances within 1 dB where the peak stands 1 dB or more (peakHeight).
TEST_P(Accuracy, SeededLinksAgainstTheTruth) {
    const double snr = GetParam();
    Tally tally;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) score(randomLink(seed * 7919, snr), tally);
    std::printf(
        "SNR %.0f dB: splices %d/%d, reflections %d/%d, ends %d/%d, false %d in %.0f km; position RMSE: reflective "
        "%.2f samples, splices %.2f m (<= 300 ns), %.3f pulse lengths (longer); fibre end within %.2f m, "
        "%.3f pulse lengths (no reflection, longer pulses); largest errors: loss %.3f dB, reflectance %.2f dB\n",
        snr, tally.splicesFound, tally.splices, tally.reflectionsFound, tally.reflections, tally.endsFound, tally.ends,
        tally.falseEvents, tally.fibreKm, tally.reflectiveSamples.value(), tally.shortPulseSpliceM.value(),
        tally.longPulseSplice.value(), tally.endErrorMax, tally.longPulseEndErrorMax, tally.lossErrorMax,
        tally.reflectanceErrorMax);
    EXPECT_GE(tally.splicesFound, 0.99 * tally.splices);
    EXPECT_GE(tally.reflectionsFound, 0.995 * tally.reflections);
    EXPECT_EQ(tally.endsFound, tally.ends);
    EXPECT_LE(tally.falseEvents, tally.fibreKm / 100.0 + 0.5);
    EXPECT_LE(tally.reflectiveSamples.value(), 1.0);
    EXPECT_LE(tally.shortPulseSpliceM.value(), 3.0);
    EXPECT_LE(tally.longPulseSplice.value(), 0.15);
    EXPECT_LE(tally.endErrorMax, 1.0);
    EXPECT_LE(tally.longPulseEndErrorMax, 0.15);
    if (snr >= 20.0) {
        EXPECT_LE(tally.lossErrorMax, 0.02);
    }
    EXPECT_LE(tally.reflectanceErrorMax, 1.0);
}

INSTANTIATE_TEST_SUITE_P(LocalSnr, Accuracy, testing::Values(15.0, 20.0, 30.0),
                         [](const auto& test) { return "snr" + std::to_string(static_cast<int>(test.param)); });

}  // namespace
