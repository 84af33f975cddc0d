// The calibrated simulator beside real traces: under each file's own
// settings (simulated_like.h) its noise, floor and reflection shapes lie
// within stated bounds of the file's, and the uncalibrated simulator's do
// not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "otdr/trace/trace_file.h"
#include "simulated_like.h"

namespace {

// The bounds, each measured the same way on both traces (trace_calibration.h):
// - the noise's correlation between neighbouring samples within 0.2, its
//   half-correlation length within a factor 1.8;
// - an isolated reflection's rise (10-90 %) and fall (90-10 %) within 30 %,
//   its width at half height within 0.25 pulses; where its rise crosses
//   10 % and 50 % of its peak, counted from its event (the file's, the
//   simulator's truth), within 3 samples: the simulator's truth stands
//   where an instrument places the event;
// - after the end, the share of samples on the floor within 0.15, the 75th
//   and 95th percentiles over the median within 2 dB.
// One calibrated receiver stands for every instrument, so the bounds hold
// the median instrument's spread (CALIBRATION.md); the uncalibrated
// simulator misses them by factors (white noise, no floor).
struct Check {
    std::string what;
    bool ok;
};

bool within(double simulated, double real, double absolute) {
    return std::isfinite(simulated) && std::abs(simulated - real) <= absolute;
}
bool withinShare(double simulated, double real, double share) {
    return std::isfinite(simulated) && std::abs(simulated - real) <= share * std::abs(real);
}
bool withinFactor(double simulated, double real, double factor) {
    return std::isfinite(simulated) && simulated > 0.0 && simulated <= real * factor && simulated >= real / factor;
}

std::vector<Check> checks(const calibration::Summary& real, const calibration::Summary& sim) {
    std::vector<Check> out;
    if (std::isfinite(real.lag1)) {
        out.push_back({"noise lag-1 correlation", within(sim.lag1, real.lag1, 0.2)});
        out.push_back({"noise half-correlation length", withinFactor(sim.halfCorrelation, real.halfCorrelation, 1.8)});
    }
    if (std::isfinite(real.rise)) {
        out.push_back({"reflection rise", withinShare(sim.rise, real.rise, 0.3)});
        out.push_back({"reflection width at half height", within(sim.fwhm, real.fwhm, 0.25)});
    }
    if (std::isfinite(real.fall)) out.push_back({"reflection fall", withinShare(sim.fall, real.fall, 0.3)});
    if (std::isfinite(real.rise10))
        out.push_back({"reflection's rise after its event",
                       within(sim.rise10, real.rise10, 3.0) && within(sim.rise50, real.rise50, 3.0)});
    if (real.after) {
        const bool simulated = sim.after.has_value();
        out.push_back({"share on the floor after the end",
                       simulated && within(sim.after->clippedFraction, real.after->clippedFraction, 0.15)});
        out.push_back({"75th percentile after the end", simulated && within(sim.after->q75, real.after->q75, 2.0)});
        out.push_back({"95th percentile after the end", simulated && within(sim.after->q95, real.after->q95, 2.0)});
    }
    return out;
}

std::string describe(const calibration::Summary& s) {
    char text[500];
    std::snprintf(text, sizeof text,
                  "lag1 %.2f half %.1f rise %.3f fwhm %.3f fall %.3f, 10 %% and 50 %% of the rise %.2f and %.2f "
                  "samples after the event; after end clipped %.3f q75 %.2f q95 %.2f",
                  s.lag1, s.halfCorrelation, s.rise, s.fwhm, s.fall, s.rise10, s.rise50,
                  s.after ? s.after->clippedFraction : NAN, s.after ? s.after->q75 : NAN, s.after ? s.after->q95 : NAN);
    return text;
}

// Files of three pulse regimes from the development set (a 500 ns trace
// with reflections and a clipped floor, a 10 ns trace at three samples a
// pulse, a 2500 ns trace) and two from the confirmation set (30 ns and
// 100 ns traces of other makers' instruments).
const char* const kFiles[] = {
    "lakeosoyoos__splice_A__ELMMIL0005_1550.sor",   "lakeosoyoos__continuous__WSC_SUIsh_0015.sor",
    "lakeosoyoos__otdr-suite__CHYPTV0249.sor",      "fabry44__otdr-parser__F1_TT07_FO_004_1310_OE.sor",
    "moosler__Sor-Viewer__EXFO_FTB7400_1550_U.sor",
};

TEST(SimulatorCalibration, NoiseFloorAndReflectionsStandBesideRealTraces) {
    const std::filesystem::path folder = OTDR_SOR_SAMPLES;
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no sample folder at " << folder;
    int compared = 0;
    for (const char* name : kFiles) {
        const std::filesystem::path path = folder / name;
        if (!std::filesystem::exists(path)) continue;
        SCOPED_TRACE(name);
        const otdr::TraceFile file = otdr::loadTraceFile(path.string());
        const calibration::Trace realTrace = calibration::fromMapped(file.trace);
        const calibration::Summary real = calibration::summarise(realTrace);
        const auto simulated = [&](const otdr::ReceiverModel& receiver, const otdr::FloorModel& floor) {
            const otdr::SimulatedLink link =
                otdr::simulateLink(calibration::simulatedLike(file.trace, realTrace, receiver, floor, 7));
            return calibration::summarise(calibration::traceOf(link));
        };
        const calibration::Summary calibrated = simulated(otdr::calibratedReceiver(), otdr::calibratedFloor());
        const calibration::Summary uncalibrated = simulated({}, {});
        const std::vector<Check> held = checks(real, calibrated);
        ASSERT_GE(held.size(), 2u) << "the file shows too little to compare";
        for (const Check& check : held)
            EXPECT_TRUE(check.ok) << check.what << "\n real:       " << describe(real)
                                  << "\n calibrated: " << describe(calibrated);
        int missed = 0;
        for (const Check& check : checks(real, uncalibrated)) missed += check.ok ? 0 : 1;
        EXPECT_GE(missed, 2) << "the bounds do not tell the uncalibrated simulator from the real trace\n real: "
                             << describe(real) << "\n uncalibrated: " << describe(uncalibrated);
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "none of the compared files in " << folder;
}

// The calibrated receiver answers after the light arrives: the trace
// leaves the backscatter no earlier than the rounding's last half
// deviation before a reflection, and the front panel's reflection at 0 m
// brings the power of the same reflection inside the fibre (the rounding
// spreads it, but none is lost before the trace's start).
TEST(SimulatorCalibration, TheReceiverAnswersAfterTheLightArrives) {
    for (const std::int32_t pulseNs : {10, 100, 1000}) {
        SCOPED_TRACE(pulseNs);
        otdr::LinkModel model;
        model.pulseNs = pulseNs;
        model.spacingM = pulseNs >= 1000 ? 2.0 : 0.25;
        model.fibreEndM = 3000.0;
        model.rangeM = 3500.0;
        model.startLevelDb = 30.0;
        model.noiseLevelDb = 0.0;  // 60 dB under the backscatter
        model.events = {{otdr::EventKind::connector, 1500.0, 0.0, 55.0}};
        model.frontPanelReflectanceDb = 55.0;
        model = otdr::calibrated(model);
        model.frontPanelReflectanceDb = 55.0;
        const otdr::SimulatedLink link = otdr::simulateLink(model);
        const double spacingM = link.trace.record.sampleSpacing / 100.0;
        const double sigmaM = otdr::receiverRoundingM(model.receiver, pulseNs, spacingM);
        const auto level = [&](double metres) {
            return link.trace.levels[static_cast<std::size_t>(std::lround(metres / spacingM))] / 1000.0;
        };
        const double before = 1500.0 - 0.5 * sigmaM - spacingM;
        EXPECT_LE(std::abs(level(before) - level(before - spacingM)), 0.002) << "the trace rises before the reflection";
        // The power a reflection adds over the backscatter, in metres of
        // backscatter: the backscatter the fibre's line drawn back from
        // past the reflection's reach.
        const double reach = otdr::pulseLengthM(pulseNs) + 8.0 * sigmaM;
        const auto area = [&](double atM) {
            const double after = atM + reach;
            double sum = 0.0;
            for (double x = std::max(0.0, atM - reach); x <= after; x += spacingM) {
                const double backscatter = level(after) + model.attenuationDbPerKm * (after - x) / 1000.0;
                sum += std::pow(10.0, (level(x) - backscatter) / 5.0) - 1.0;
            }
            return sum * spacingM;
        };
        const double inFibre = area(1500.0);
        EXPECT_GT(inFibre, 0.0);
        EXPECT_NEAR(area(0.0) / inFibre, 1.0, 0.05);
    }
}

}  // namespace
