// Seeded random links and the analysis scored against the simulator's
// truth: what the accuracy tests assert and the curves script plots (SNR as
// in otdr/simulator.h: the backscatter's linear power over the receiver
// noise's rms, in dB).
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "../../otdr/src/noise.h"
#include "otdr/event_analysis.h"
#include "otdr/positions.h"
#include "otdr/simulator.h"

namespace analysistest {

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
    Rmse shortPulseEventM;              // every event found but the fibre end under pulses up to 300 ns, metres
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
inline otdr::SimulatedLink randomLink(std::uint64_t seed, double snrDb) {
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

inline double metresOf(const otdr::AnalysedEvent& e) { return otdr::positionToMetres(e.position); }

// The peak over the event point, level units. A lower peak than 1 dB is
// lowered by the event's own loss ramping in under the pulse, which the
// reflectance read from the event point and the peak cannot tell apart.
inline int peakHeight(const TraceRecord& record, const otdr::AnalysedEvent& e) {
    return record.levels[otdr::indexOfPosition(record, e.measured.markers[5])] - record.levels[e.index];
}

inline void score(otdr::SimulatedLink link, Tally& tally) {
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
        if (link.model.pulseNs <= 300) tally.shortPulseEventM.add(error);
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

// The tally over links 1..count of the seeded series at one SNR.
inline Tally sweep(double snrDb, int count) {
    Tally tally;
    for (std::uint64_t seed = 1; seed <= static_cast<std::uint64_t>(count); ++seed)
        score(randomLink(seed * 7919, snrDb), tally);
    return tally;
}

}  // namespace analysistest
