// Seeded random links and the analysis scored against the simulator's
// truth: what the accuracy tests assert and the curves script plots (SNR as
// in otdr/simulate/simulator.h: the backscatter's linear power over the receiver
// noise's rms, in dB).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "../../otdr/src/noise.h"
#include "otdr/analysis/event_analysis.h"
#include "otdr/simulate/simulator.h"
#include "otdr/trace/positions.h"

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
    int splices = 0, splicesFound = 0;                  // non-reflective events of 0.1 dB or more
    int reflections = 0, reflectionsFound = 0;          // reflections above -65 dB, but those of close pairs
    int smallSplices = 0, smallSplicesFound = 0;        // below 0.1 dB: need not be found, no false event when found
    int weakReflections = 0, weakReflectionsFound = 0;  // below -65 dB: likewise
    int pairs = 0, pairsResolved = 0;                   // two reflections 1.5 to 3 pulses apart: both found
    int echoes = 0, echoesFlagged = 0;                  // ghosts at twice a strong reflector's distance
    int saturated = 0;                                  // reflections found that the analysis saw saturated
    int falseEvents = 0;
    double fibreKm = 0.0;
    Rmse reflectiveSamples;             // reflective events, in resolutions (positionResolutionM)
    Rmse shortPulseSpliceM;             // non-reflective events under pulses up to 300 ns, metres
    Rmse longPulseSplice;               // non-reflective events under longer pulses, in pulse lengths
    Rmse shortPulseEventM;              // every event found but the fibre end under pulses up to 300 ns, metres
    double endErrorMax = 0.0;           // fibre end, metres beyond a sample spacing's rounding
    double longPulseEndErrorMax = 0.0;  // a non-reflective end under a pulse over 300 ns, in pulse lengths
    int ends = 0, endsFound = 0;
    double lossErrorMax = 0.0;         // splices and gains of 0.1 to 1 dB
    double reflectanceErrorMax = 0.0;  // reflections the analysis did not find saturated, 4 samples a pulse or more
    // Scored apart, printed and not held to the targets (see the accuracy
    // test): close pairs' positions (resolutions) and reflectances, the
    // reflectances under pulses of fewer than 4 samples, and the fibre
    // end's error under sample spacings over 1 m.
    Rmse pairSamples;
    double pairReflectanceErrorMax = 0.0;
    double coarseReflectanceErrorMax = 0.0;
    double coarseEndErrorMax = 0.0;
};

// The links of pulses up to 1 us and those of 3 and 10 us, scored apart:
// the test holds the longer pulses' close pairs to being found, not to
// their positions.
struct Sweep {
    Tally shortPulses, longPulses;
};

// The pulses of the sweep, 5 ns to 10 us.
inline constexpr std::int32_t kPulses[] = {5, 10, 30, 100, 300, 1000, 3000, 10000};
inline constexpr std::size_t kPulseCount = sizeof kPulses / sizeof kPulses[0];

// The weakest reflection the analysis must report: its default threshold.
inline constexpr double kReflectanceThresholdDb = 65.0;

// The least gap between the end of a close pair's first pulse and the
// second reflection: three samples, so that the sampling shows the dip
// between them, and 6 deviations of the calibrated receiver's rounding,
// which fills a narrower dip (both sweeps have the same links).
inline double pairGapM(const otdr::LinkModel& model) {
    return std::max(3.0 * model.spacingM,
                    6.0 * otdr::receiverRoundingM(otdr::calibratedReceiver(), model.pulseNs, model.spacingM));
}

// One random link: a pulse and spacing an instrument would pair (spacing at
// most the pulse's length, and coarse enough under the longest pulses that
// the fibre holds 60 of them in 25000 samples), splices of 0.02 to 1.5 dB,
// gains of 0.1 to 0.3 dB and reflections of -70 to -14 dB at least 20 pulse
// lengths apart, the strong ones near the start saturating the receiver; a
// reflection in four followed 1.5 to 3 pulses later by a second (and three
// samples past the first's pulse at least, so that the sampling shows the
// dip between them); in three links of four whose strongest lone
// reflection (-40 dB or stronger) has its double distance clear of the
// other events and within the range, that reflection's echo, 10 to 20 dB
// weaker; a fibre of up to 30 km (100 km, 100 pulses, under 10 us) ending
// with a reflection (two links in three) or without; the noise set for the
// given SNR at the far end. `calibrated`: the same link on the receiver,
// floor and front panel measured on real traces (otdr::calibrated).
inline otdr::SimulatedLink randomLink(std::uint64_t seed, double snrDb, bool calibrated = false) {
    otdr::GaussianNoise random(seed);
    const auto uniform = [&](double lo, double hi) {
        const double u = std::erf(random.next() / std::sqrt(2.0)) * 0.5 + 0.5;
        return lo + (hi - lo) * u;
    };
    otdr::LinkModel model;
    model.pulseNs = kPulses[seed % kPulseCount];
    const double pulseM = otdr::pulseLengthM(model.pulseNs);
    const double longestFibreM = std::max(30000.0, 100.0 * pulseM);
    const double finestSpacingM = std::max(0.08, 60.0 * pulseM / 25000.0);
    model.spacingM =
        std::clamp(std::round(uniform(finestSpacingM, std::min(5.0, pulseM)) * 100.0) / 100.0, finestSpacingM, 5.0);
    model.fibreEndM = std::min(longestFibreM, 25000.0 * model.spacingM);
    model.rangeM = model.fibreEndM * 1.1;
    model.attenuationDbPerKm = 0.2 + uniform(0.0, 0.2);
    model.seed = seed;
    model.fibreEndReflective = seed % 3 != 0;
    const double gap = std::max(20.0 * pulseM + 100.0, model.fibreEndM / 12.0);
    for (double x = gap; x < model.fibreEndM - gap; x += gap * uniform(1.0, 1.4)) {
        const double kind = uniform(0.0, 1.0);
        if (kind < 0.5) {
            model.events.push_back({EventKind::splice, x, uniform(0.02, 1.5), std::nullopt});
        } else if (kind < 0.6) {
            model.events.push_back({EventKind::gain, x, -uniform(0.1, 0.3), std::nullopt});
        } else if (kind < 0.9) {
            model.events.push_back({EventKind::connector, x, uniform(0.1, 0.5), uniform(14.0, 70.0)});
        } else {
            model.events.push_back({EventKind::connector, x, uniform(0.1, 0.5), uniform(20.0, 60.0)});
            // With the gap after the first pulse three samples wide at
            // least: a coarser sampling shows no dip between the two.
            x += std::max(uniform(1.5, 3.0) * pulseM, pulseM + pairGapM(model));
            model.events.push_back({EventKind::connector, x, uniform(0.1, 0.5), uniform(20.0, 60.0)});
        }
    }
    if (seed % 4 != 1) {
        // The strongest reflection that stands alone: a close pair's echo
        // would be a pair too.
        const auto alone = [&](const otdr::LinkEvent& e) {
            for (const otdr::LinkEvent& other : model.events)
                if (&other != &e && other.reflectanceDb &&
                    std::abs(other.positionM - e.positionM) <= std::max(3.0 * pulseM, pulseM + pairGapM(model)))
                    return false;
            return true;
        };
        const auto strongest =
            std::min_element(model.events.begin(), model.events.end(), [&](const auto& a, const auto& b) {
                return (alone(a) ? a.reflectanceDb.value_or(99.0) : 99.0) <
                       (alone(b) ? b.reflectanceDb.value_or(99.0) : 99.0);
            });
        if (strongest != model.events.end() && alone(*strongest) && strongest->reflectanceDb &&
            *strongest->reflectanceDb <= 40.0) {
            const double echoM = 2.0 * strongest->positionM;
            const double clearance = 5.0 * pulseM + 20.0 * model.spacingM;
            bool clear = echoM < model.rangeM - clearance && std::abs(echoM - model.fibreEndM) > clearance;
            for (const otdr::LinkEvent& e : model.events) clear = clear && std::abs(echoM - e.positionM) > clearance;
            const double echoDb = std::min(60.0, *strongest->reflectanceDb + uniform(10.0, 20.0));
            if (clear) model.events.push_back({EventKind::echo, echoM, 0.0, echoDb});
        }
    }
    if (calibrated) model = otdr::calibrated(model);
    otdr::SimulatedLink probe = otdr::simulateLink(model);
    model.noiseLevelDb = otdr::noiseLevelForSnr(probe.idealLevelDb(model.fibreEndM), snrDb);
    return otdr::simulateLink(model);
}

inline double metresOf(const otdr::AnalysedEvent& e) { return otdr::positionToMetres(e.position); }

// What a reflection's position is judged in: the larger of a sample
// spacing and the deviation of the receiver's rounding, which spreads the
// rise over 2.6 deviations. A reflection's point is where its rise leaves
// the line, which moves along the rise's first deviation with the peak's
// height (instruments' points scatter by 1.2 to 4.8 deviations before the
// rise's middle on the real files); under a rounding of many samples (a
// 1 us pulse at 0.44 m rounds over 16) a sample is no unit for that.
inline double positionResolutionM(const otdr::LinkModel& model) {
    return std::max(model.spacingM, otdr::receiverRoundingM(model.receiver, model.pulseNs, model.spacingM));
}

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
    const double resolutionM = positionResolutionM(link.model);
    std::vector<bool> used(analysis.events.size(), false);
    // A link with a front panel's reflection at 0 m has it as its first
    // event, as instruments list it: no false event.
    const auto frontPanel = [&](const otdr::AnalysedEvent& e) {
        return link.model.frontPanelReflectanceDb && e.kind == otdr::AnalysedKind::reflective &&
               std::abs(metresOf(e)) <= tolerance;
    };
    // Close pairs: a reflection within 3 pulses of the one before it (or
    // a pulse and three samples, as randomLink places them).
    std::vector<bool> inPair(link.events.size(), false);
    const double pairReachM = std::max(3.0 * pulseM, pulseM + pairGapM(link.model)) + 1e-9;
    for (std::size_t t = 1; t < link.events.size(); ++t)
        if (link.events[t].kind == EventKind::connector && link.events[t - 1].kind == EventKind::connector &&
            link.events[t].positionM - link.events[t - 1].positionM <= pairReachM)
            inPair[t] = inPair[t - 1] = true;
    bool pairFirstFound = false;
    for (std::size_t t = 0; t < link.events.size(); ++t) {
        const otdr::LinkEvent& truth = link.events[t];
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
                (spacingM > 1.0 ? tally.coarseEndErrorMax : tally.endErrorMax) = std::max(
                    spacingM > 1.0 ? tally.coarseEndErrorMax : tally.endErrorMax, std::abs(error) - spacingM / 2.0);
            continue;
        }
        if (truth.kind == EventKind::echo) {
            ++tally.echoes;
            if (best && analysis.events[*best].kind == otdr::AnalysedKind::echo) ++tally.echoesFlagged;
            continue;
        }
        const bool reflective = truth.reflectanceDb.has_value();
        if (reflective && *truth.reflectanceDb > kReflectanceThresholdDb) {
            ++tally.weakReflections;
            if (best) ++tally.weakReflectionsFound;
            continue;
        }
        if (!reflective && std::abs(truth.lossDb) < 0.1) {
            ++tally.smallSplices;
            if (best) ++tally.smallSplicesFound;
            continue;
        }
        if (inPair[t] && !(t > 0 && inPair[t - 1])) {
            pairFirstFound = best.has_value();
        } else if (inPair[t]) {
            ++tally.pairs;
            if (pairFirstFound && best) ++tally.pairsResolved;
        } else {
            (reflective ? tally.reflections : tally.splices)++;
        }
        if (!best) continue;
        const otdr::AnalysedEvent& found = analysis.events[*best];
        if (!inPair[t]) (reflective ? tally.reflectionsFound : tally.splicesFound)++;
        if (inPair[t]) {
            tally.pairSamples.add(error / resolutionM);
            if (found.reflectance && !found.saturated && peakHeight(record, found) >= 1000)
                tally.pairReflectanceErrorMax = std::max(tally.pairReflectanceErrorMax,
                                                         std::abs(*found.reflectance / 1000.0 - *truth.reflectanceDb));
            if (found.saturated) ++tally.saturated;
            continue;
        }
        if (link.model.pulseNs <= 300) tally.shortPulseEventM.add(error);
        if (reflective)
            tally.reflectiveSamples.add(error / resolutionM);
        else if (link.model.pulseNs <= 300)
            tally.shortPulseSpliceM.add(error);
        else
            tally.longPulseSplice.add(error / pulseM);
        if (found.spliceLoss && !reflective && std::abs(truth.lossDb) <= 1.0)
            tally.lossErrorMax = std::max(tally.lossErrorMax, std::abs(*found.spliceLoss / 1000.0 - truth.lossDb));
        if (found.saturated) ++tally.saturated;
        if (found.reflectance && !found.saturated && peakHeight(record, found) >= 1000) {
            double& largest = pulseM >= 4.0 * spacingM ? tally.reflectanceErrorMax : tally.coarseReflectanceErrorMax;
            largest = std::max(largest, std::abs(*found.reflectance / 1000.0 - *truth.reflectanceDb));
        }
    }
    for (std::size_t k = 0; k < analysis.events.size(); ++k)
        if (!used[k] && analysis.events[k].kind != otdr::AnalysedKind::pastEnd && !frontPanel(analysis.events[k]))
            ++tally.falseEvents;
    tally.fibreKm += link.model.fibreEndM / 1000.0;
}

// Links per SNR in the accuracy tests and the curves: every pulse five times.
inline constexpr int kLinksPerSnr = 5 * static_cast<int>(kPulseCount);

// The tallies over links 1..count of the seeded series at one SNR.
inline Sweep sweep(double snrDb, int count, bool calibrated = false) {
    Sweep tallies;
    for (std::uint64_t seed = 1; seed <= static_cast<std::uint64_t>(count); ++seed) {
        otdr::SimulatedLink link = randomLink(seed * 7919, snrDb, calibrated);
        Tally& tally = link.model.pulseNs <= 1000 ? tallies.shortPulses : tallies.longPulses;
        score(std::move(link), tally);
    }
    return tallies;
}

}  // namespace analysistest
