// The analysis against the simulator's truth over seeded random links
// (seeded_links.h): detection rates, false events, positions, losses and
// reflectances at a local SNR of 15 dB and better.
#include <gtest/gtest.h>

#include <cstdio>

#include "seeded_links.h"

namespace {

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
    const analysistest::Tally tally = analysistest::sweep(snr, 20);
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
