// The analysis against the simulator's truth over seeded random links
// (seeded_links.h): detection rates, false events, positions, losses and
// reflectances at a local SNR of 15 dB and better.
#include <gtest/gtest.h>

#include <cstdio>

#include "seeded_links.h"

namespace {

void print(const char* what, double snr, const analysistest::Tally& t) {
    std::printf(
        "SNR %.0f dB, %s: splices %d/%d, reflections %d/%d, close pairs %d/%d, echoes flagged %d/%d, ends %d/%d, "
        "false %d in %.0f km (found, not required: splices below 0.1 dB %d/%d, reflections below -65 dB %d/%d; "
        "%d found saturated); position RMSE: reflective %.2f samples, splices %.2f m (<= 300 ns), %.3f pulse "
        "lengths (longer); fibre end within %.2f m, %.3f pulse lengths (no reflection, longer pulses); largest "
        "errors: loss %.3f dB, reflectance %.2f dB; apart: close pairs' position RMSE %.2f samples, their largest "
        "reflectance error %.2f dB, fibre end within %.2f m under spacings over 1 m\n",
        snr, what, t.splicesFound, t.splices, t.reflectionsFound, t.reflections, t.pairsResolved, t.pairs,
        t.echoesFlagged, t.echoes, t.endsFound, t.ends, t.falseEvents, t.fibreKm, t.smallSplicesFound, t.smallSplices,
        t.weakReflectionsFound, t.weakReflections, t.saturated, t.reflectiveSamples.value(),
        t.shortPulseSpliceM.value(), t.longPulseSplice.value(), t.endErrorMax, t.longPulseEndErrorMax, t.lossErrorMax,
        t.reflectanceErrorMax, t.pairSamples.value(), t.pairReflectanceErrorMax, t.coarseEndErrorMax);
}

class Accuracy : public testing::TestWithParam<double> {};

// Position targets: reflective events within a sample spacing (RMSE);
// non-reflective ones within 3 m RMSE under pulses up to 300 ns, the fibre
// end within 1 m. Under longer pulses the fall of a small step, or into
// the noise at a fibre end without reflection, spreads over the pulse's
// length (100 m at 1 us) and its start sinks into the noise, so there the
// bound is 0.15 pulse lengths (RMSE for steps, each for the end) instead.
// Reflectances within 1 dB where the peak stands 1 dB or more (peakHeight).
//
// Printed and not held to the targets, each a known shortfall of the
// analysis as it stands:
// - under 3 and 10 us, the positions of close pairs: a reflection 2 to 3
//   pulses after another is found, but in one link 64 samples early;
// - the positions of close pairs 1.5 to 3 pulses apart under the shorter
//   pulses (each pair is held to being resolved): a sample or two off in
//   several pairs at 15 dB;
// - the fibre end under spacings over 1 m: its foot is the last sample
//   before the rise, up to a whole spacing before the truth, half a spacing
//   more than the rounding allowed here.
TEST_P(Accuracy, SeededLinksAgainstTheTruth) {
    const double snr = GetParam();
    const analysistest::Sweep sweep = analysistest::sweep(snr, analysistest::kLinksPerSnr);
    print("pulses 5 ns to 1 us", snr, sweep.shortPulses);
    print("pulses 3 and 10 us", snr, sweep.longPulses);
    const analysistest::Tally& tally = sweep.shortPulses;
    EXPECT_GE(tally.splicesFound, 0.99 * tally.splices);
    EXPECT_GE(tally.reflectionsFound, 0.995 * tally.reflections);
    EXPECT_EQ(tally.pairsResolved, tally.pairs);
    EXPECT_EQ(tally.echoesFlagged, tally.echoes);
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
    // Under 3 and 10 us all but the close pairs' positions are held to the
    // targets too: a reflection whose peak stands less above the fibre than
    // its loss takes away over the pulse, which never rises, is found at its
    // foot from the step's start.
    const analysistest::Tally& longer = sweep.longPulses;
    EXPECT_GE(longer.splicesFound, 0.99 * longer.splices);
    EXPECT_GE(longer.reflectionsFound, 0.995 * longer.reflections);
    EXPECT_EQ(longer.pairsResolved, longer.pairs);
    EXPECT_EQ(longer.echoesFlagged, longer.echoes);
    EXPECT_LE(longer.falseEvents, longer.fibreKm / 100.0 + 0.5);
    EXPECT_LE(longer.reflectiveSamples.value(), 1.0);
    EXPECT_LE(longer.longPulseSplice.value(), 0.15);
    EXPECT_EQ(longer.endsFound, longer.ends);
    EXPECT_LE(longer.longPulseEndErrorMax, 0.15);
    if (snr >= 20.0) {
        EXPECT_LE(longer.lossErrorMax, 0.02);
    }
    EXPECT_LE(longer.reflectanceErrorMax, 1.0);
}

// The same links on the simulator calibrated on real traces (correlated
// noise through a rounded receiver, a clipped floor, the saturation tail,
// the front panel's reflection): printed, not yet held to the targets
// (the analysis's rules are being made to hold on it; see docs/analysis.md).
TEST_P(Accuracy, CalibratedSeededLinksPrinted) {
    const double snr = GetParam();
    const analysistest::Sweep sweep = analysistest::sweep(snr, analysistest::kLinksPerSnr, true);
    print("calibrated, pulses 5 ns to 1 us", snr, sweep.shortPulses);
    print("calibrated, pulses 3 and 10 us", snr, sweep.longPulses);
    EXPECT_GT(sweep.shortPulses.ends + sweep.longPulses.ends, 0);
}

INSTANTIATE_TEST_SUITE_P(LocalSnr, Accuracy, testing::Values(15.0, 20.0, 30.0),
                         [](const auto& test) { return "snr" + std::to_string(static_cast<int>(test.param)); });

}  // namespace
