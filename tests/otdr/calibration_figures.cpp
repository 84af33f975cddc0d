// Prints what the trace files of a folder show of their instruments (the
// simulator's calibration figures, otdr/src/simulate/CALIBRATION.md): per
// file its pulse and spacing, the noise of its event-free stretches and
// after the end, its quantisation, and the shapes of its isolated
// reflections, steps and saturated reflections.
//
//     calibration_figures [FOLDER] [--windows]
//     calibration_figures --compare FILE...
//
// FOLDER defaults to the shared sample files; --windows also prints every
// noise window (level over the floor, rms, correlation). --compare sets
// each file's measures beside those of the simulator under its settings
// (simulated_like.h), uncalibrated and calibrated.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "otdr/trace/trace_file.h"
#include "simulated_like.h"
#include "trace_calibration.h"

namespace {

double medianOf(const std::vector<double>& v) { return calibration::quantile(v, 0.5); }

void printFile(const std::filesystem::path& path, bool windows) {
    otdr::TraceFile file;
    try {
        file = otdr::loadTraceFile(path.string());
    } catch (const std::exception& error) {
        std::printf("%s: %s\n", path.filename().c_str(), error.what());
        return;
    }
    const calibration::Trace t = calibration::fromMapped(file.trace);
    const auto after = calibration::afterEnd(t);
    const double lowest = t.db.empty() ? 0.0 : *std::min_element(t.db.begin(), t.db.end());
    const double floorDb = after ? lowest + after->medianDb : lowest;
    const calibration::Quantisation q = calibration::quantisation(t);
    std::printf(
        "== %s: pulse %d ns (%.1f m), spacing %.3f m (%.1f samples a pulse), %zu samples, %zu events, q %d/%d\n",
        path.filename().c_str(), file.trace.record.pulseWidth, t.pulseM, t.spacingM, t.pulseM / t.spacingM, t.db.size(),
        t.events.size(), q.smallestStep, q.commonStep);
    if (after)
        std::printf(
            "  after end: %d samples, median %.2f dB over the lowest; quantiles about it 1%% %.2f 5%% %.2f 25%% %.2f "
            "75%% %.2f 95%% %.2f 99%% %.2f 99.9%% %.2f; spikes %.4f clipped %.4f lag1 %.2f\n",
            after->samples, after->medianDb, after->q01, after->q05, after->q25, after->q75, after->q95, after->q99,
            after->q999, after->spikeFraction, after->clippedFraction, after->lag1);
    const std::vector<calibration::NoiseStats> noise = calibration::stretchNoise(t, floorDb);
    if (!noise.empty()) {
        // Noise against the level: rms * 10^(level/5) is constant for an
        // additive receiver noise (the rms in dB then grows tenfold per 5 dB).
        std::vector<double> lag1, lagPulse, half, q01, q99, q05, q95, additive, high, low;
        for (const auto& n : noise) {
            lag1.push_back(n.lag1);
            lagPulse.push_back(n.lagPulse);
            half.push_back(n.halfCorrelationSamples);
            q01.push_back(n.q01);
            q05.push_back(n.q05);
            q95.push_back(n.q95);
            q99.push_back(n.q99);
            additive.push_back(std::log10(n.rmsDb) + n.levelDb / 5.0);
            (n.levelDb > 10.0 ? high : low).push_back(n.rmsDb);
            if (windows)
                std::printf("  window level %.2f rms %.4f lag1 %.2f lagP %.2f half %.1f q01 %.2f q99 %.2f\n", n.levelDb,
                            n.rmsDb, n.lag1, n.lagPulse, n.halfCorrelationSamples, n.q01, n.q99);
        }
        std::printf(
            "  stretches: %zu windows; median lag1 %.2f, lag pulse %.2f, half correlation %.1f samples (%.2f "
            "pulses); quantiles/rms 1%% %.2f 5%% %.2f 95%% %.2f 99%% %.2f; log10(rms)+level/5 median %.2f "
            "(10-90%% %.2f..%.2f); rms median %.4f dB above 10 dB over the floor (%zu), %.4f below (%zu)\n",
            noise.size(), medianOf(lag1), medianOf(lagPulse), medianOf(half), medianOf(half) * t.spacingM / t.pulseM,
            medianOf(q01), medianOf(q05), medianOf(q95), medianOf(q99), medianOf(additive),
            calibration::quantile(additive, 0.1), calibration::quantile(additive, 0.9), medianOf(high), high.size(),
            medianOf(low), low.size());
    }
    for (const auto& r : calibration::reflectionShapes(t))
        std::printf(
            "  reflection at %.1f m, %.2f dB: rise %.3f top %.3f fwhm %.3f fall %.3f tail %.3f pulses; 10%% of the "
            "rise %.2f, 50%% %.2f samples after the event\n",
            r.positionM, r.peakDb, r.rise, r.top, r.fwhm, r.fall, r.tail, r.rise10Samples, r.rise50Samples);
    for (const auto& s : calibration::stepShapes(t))
        std::printf("  step at %.1f m, %.3f dB: 10%% at %.3f, 50%% at %.3f, 90%% at %.3f, width %.3f pulses\n",
                    s.positionM, s.lossDb, s.at10, s.at50, s.at90, s.width);
    for (const auto& s : calibration::saturationTails(t)) {
        std::printf(
            "  saturated at %.1f m: top %.2f pulses; within 1 dB after %.2f, 0.3 dB %.2f, 0.1 dB %.2f pulses; over the "
            "base",
            s.positionM, s.topPulses, s.to1Db, s.to03Db, s.to01Db);
        for (std::size_t k = 0; k < s.excessDb.size(); ++k)
            std::printf(" %g:%.2f", calibration::kTailPulses[k], s.excessDb[k]);
        std::printf("\n");
    }
}

void printSummary(const char* what, const calibration::Summary& s) {
    std::printf(
        "  %-12s noise lag1 %.2f half %.1f q01 %.2f q99 %.2f | reflection rise %.3f top %.3f fwhm %.3f fall %.3f "
        "tail %.3f, its 10%% and 50%% %.2f and %.2f samples after the event | step width %.3f, its 10%% and 50%% "
        "%.3f and %.3f pulses after the event",
        what, s.lag1, s.halfCorrelation, s.noiseQ01, s.noiseQ99, s.rise, s.top, s.fwhm, s.fall, s.tail, s.rise10,
        s.rise50, s.stepWidth, s.stepAt10, s.stepAt50);
    if (s.after)
        std::printf(" | after end median %.2f q05 %.2f q25 %.2f q75 %.2f q95 %.2f q99 %.2f q999 %.2f clipped %.3f",
                    s.after->medianDb, s.after->q05, s.after->q25, s.after->q75, s.after->q95, s.after->q99,
                    s.after->q999, s.after->clippedFraction);
    if (!s.saturationExcessDb.empty()) {
        std::printf(" | end tail");
        for (double e : s.saturationExcessDb) std::printf(" %.1f", e);
    }
    std::printf("\n");
}

// The file beside the simulator under its settings, before and after the
// calibration.
void compare(const std::filesystem::path& path) {
    const otdr::TraceFile file = otdr::loadTraceFile(path.string());
    const calibration::Trace real = calibration::fromMapped(file.trace);
    std::printf("== %s\n", path.filename().c_str());
    printSummary("real", calibration::summarise(real));
    for (const bool calibrated : {false, true}) {
        const otdr::LinkModel model = calibration::simulatedLike(
            file.trace, real, calibrated ? otdr::calibratedReceiver() : otdr::ReceiverModel{},
            calibrated ? otdr::calibratedFloor() : otdr::FloorModel{});
        const otdr::SimulatedLink link = otdr::simulateLink(model);
        printSummary(calibrated ? "calibrated" : "uncalibrated", calibration::summarise(calibration::traceOf(link)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path folder = OTDR_SOR_SAMPLES;
    bool windows = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--compare") == 0 && i + 1 < argc) {
            for (++i; i < argc; ++i) compare(argv[i]);
            return 0;
        }
        if (std::strcmp(argv[i], "--windows") == 0)
            windows = true;
        else
            folder = argv[i];
    }
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".sor") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) printFile(path, windows);
    return 0;
}
