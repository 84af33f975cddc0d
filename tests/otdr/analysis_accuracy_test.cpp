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

struct Tally {
    int splices = 0, splicesFound = 0;
    int reflections = 0, reflectionsFound = 0;
    int falseEvents = 0;
    double fibreKm = 0.0;
    double reflectivePositionSq = 0.0, splicePositionSq = 0.0;
    int reflectivePositions = 0, splicePositions = 0;
    double lossErrorMax = 0.0;
    int losses = 0;
};

// One random link: a pulse and spacing an instrument would pair (spacing at
// most the pulse's length), splices of 0.1 to 1 dB and reflections of -60 to
// -30 dB at least 20 pulse lengths apart, the noise set for the given SNR
// at the far end of the fibre.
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
    const double gap = std::max(20.0 * pulseM + 100.0, model.fibreEndM / 12.0);
    for (double x = gap; x < model.fibreEndM - gap; x += gap * uniform(1.0, 1.4)) {
        if (uniform(0.0, 1.0) < 0.6)
            model.events.push_back({EventKind::splice, x, uniform(0.1, 1.0), std::nullopt});
        else
            model.events.push_back({EventKind::connector, x, uniform(0.1, 0.5), uniform(30.0, 60.0)});
    }
    otdr::SimulatedLink probe = otdr::simulateLink(model);
    model.noiseLevelDb = otdr::noiseLevelForSnr(probe.idealLevelDb(model.fibreEndM), snrDb);
    return otdr::simulateLink(model);
}

void score(otdr::SimulatedLink link, Tally& tally) {
    const TraceRecord& record = link.trace.get();
    const otdr::TraceAnalysis analysis = otdr::analyseTrace(record, {});
    const double spacingM = record.sampleSpacing / 100.0;
    const double tolerance = std::max(3.0 * spacingM, otdr::pulseLengthM(link.model.pulseNs) / 2.0);
    std::vector<bool> used(analysis.events.size(), false);
    for (const otdr::LinkEvent& truth : link.events) {
        const bool reflective = truth.reflectanceDb.has_value();
        std::optional<std::size_t> best;
        for (std::size_t k = 0; k < analysis.events.size(); ++k) {
            const double d = std::abs(otdr::positionToMetres(analysis.events[k].position) - truth.positionM);
            if (!used[k] && d <= tolerance &&
                (!best || d < std::abs(otdr::positionToMetres(analysis.events[*best].position) - truth.positionM)))
                best = k;
        }
        (reflective ? tally.reflections : tally.splices)++;
        if (!best) continue;
        used[*best] = true;
        (reflective ? tally.reflectionsFound : tally.splicesFound)++;
        const double error = otdr::positionToMetres(analysis.events[*best].position) - truth.positionM;
        if (reflective) {
            tally.reflectivePositionSq += error * error / (spacingM * spacingM);
            ++tally.reflectivePositions;
        } else {
            tally.splicePositionSq += error * error;
            ++tally.splicePositions;
        }
        if (const auto loss = analysis.events[*best].spliceLoss; loss && truth.kind == EventKind::splice) {
            tally.lossErrorMax = std::max(tally.lossErrorMax, std::abs(*loss / 1000.0 - truth.lossDb));
            ++tally.losses;
        }
    }
    for (std::size_t k = 0; k < analysis.events.size(); ++k)
        if (!used[k] && analysis.events[k].kind != otdr::AnalysedKind::pastEnd) ++tally.falseEvents;
    tally.fibreKm += link.model.fibreEndM / 1000.0;
}

class Accuracy : public testing::TestWithParam<double> {};

TEST_P(Accuracy, SeededLinksAgainstTheTruth) {
    const double snr = GetParam();
    Tally tally;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) score(randomLink(seed * 7919, snr), tally);
    const double spliceRate = static_cast<double>(tally.splicesFound) / tally.splices;
    const double reflectionRate = static_cast<double>(tally.reflectionsFound) / tally.reflections;
    RecordProperty("splices", tally.splices);
    std::printf(
        "SNR %.0f dB: splices %d/%d, reflections %d/%d, false %d in %.0f km, position RMSE refl %.2f "
        "samples, splices %.2f m, largest loss error %.3f dB over %d\n",
        snr, tally.splicesFound, tally.splices, tally.reflectionsFound, tally.reflections, tally.falseEvents,
        tally.fibreKm, std::sqrt(tally.reflectivePositionSq / std::max(1, tally.reflectivePositions)),
        std::sqrt(tally.splicePositionSq / std::max(1, tally.splicePositions)), tally.lossErrorMax, tally.losses);
    EXPECT_GE(spliceRate, 0.99);
    EXPECT_GE(reflectionRate, 0.995);
    EXPECT_LE(tally.falseEvents, tally.fibreKm / 100.0 + 0.5);
    EXPECT_LE(std::sqrt(tally.reflectivePositionSq / tally.reflectivePositions), 1.0);
    EXPECT_LE(std::sqrt(tally.splicePositionSq / tally.splicePositions), 3.0);
}

INSTANTIATE_TEST_SUITE_P(LocalSnr, Accuracy, testing::Values(15.0, 20.0, 30.0),
                         [](const auto& test) { return "snr" + std::to_string(static_cast<int>(test.param)); });

}  // namespace
