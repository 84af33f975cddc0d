// The simulator's measured receiver (otdr::measuredReceiver) beside the
// sample files it was measured on, under the same pulses and spacings: the
// noise past the fibre end over the converter's floor, the noise's
// correlation along the fibre, an isolated reflection's rise.
#include <gtest/gtest.h>

#include "otdr/simulate/simulator.h"
#include "sample_statistics.h"

namespace {

struct Range {
    double lo = INFINITY, hi = -INFINITY;
    void add(double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    bool holds(double v) const { return v >= lo && v <= hi; }
};

const std::vector<tracestats::SampleFigures>& samples() {
    static const std::vector<tracestats::SampleFigures> figures = tracestats::sampleFigures(OTDR_SOR_SAMPLES);
    return figures;
}

// A link of the sample files' kind: 500 ns at 2.55 m or 2500 ns at 5.1 m,
// a -45 dB connector and a splice, the end at `snrDb` local SNR.
otdr::SimulatedLink measuredLink(std::int32_t pulseNs, double spacingM, bool measured, double snrDb = 25.0) {
    otdr::LinkModel model;
    model.pulseNs = pulseNs;
    model.spacingM = spacingM;
    model.fibreEndM = 40000.0;
    model.rangeM = 60000.0;
    model.attenuationDbPerKm = 0.2;
    model.events = {{otdr::EventKind::connector, 10000.0, 0.3, 45.0},
                    {otdr::EventKind::splice, 25000.0, 0.2, std::nullopt}};
    if (measured) model.receiver = otdr::measuredReceiver();
    model.noiseLevelDb = otdr::noiseLevelForSnr(otdr::simulateLink(model).idealLevelDb(model.fibreEndM), snrDb);
    return otdr::simulateLink(model);
}

std::int64_t indexAt(const otdr::SimulatedLink& link, double metres) {
    return static_cast<std::int64_t>(std::llround(metres * 100.0 / link.trace.record.sampleSpacing));
}

// Past the end the simulated noise lies on the floor and over it as the
// real ones do: its quantiles' gaps within those of the files whose noise
// reaches a floor; the white noise's magnitude, the plain model, does not.
TEST(SimulatorCalibration, TheNoisePastTheEndAsRealTracesShowIt) {
    Range share, q99, q999;
    for (const auto& f : samples())
        if (f.noise && f.noise->floorShare >= 0.2) {
            share.add(f.noise->floorShare);
            q99.add(f.noise->q99OverQ90Db);
            q999.add(f.noise->q999OverQ99Db);
        }
    if (!(share.hi > 0.0)) GTEST_SKIP() << "no sample files at " << OTDR_SOR_SAMPLES;
    for (const auto& [pulseNs, spacingM] : {std::pair{500, 2.55}, std::pair{2500, 5.1}}) {
        otdr::SimulatedLink link = measuredLink(pulseNs, spacingM, true);
        const TraceRecord& record = link.trace.get();
        const auto pulse = static_cast<std::int64_t>(std::ceil(pulseNs * 10.0 / record.sampleSpacing));
        const std::int64_t count = otdr::lastIndex(record) + 1;
        const auto noise = tracestats::noiseAfterEnd(record, count, indexAt(link, 40000.0), pulse);
        ASSERT_TRUE(noise);
        EXPECT_TRUE(share.holds(noise->floorShare))
            << pulseNs << ": " << noise->floorShare << " [" << share.lo << ", " << share.hi << "]";
        EXPECT_TRUE(q99.holds(noise->q99OverQ90Db))
            << pulseNs << ": " << noise->q99OverQ90Db << " [" << q99.lo << ", " << q99.hi << "]";
        EXPECT_TRUE(q999.holds(noise->q999OverQ99Db)) << pulseNs << ": " << noise->q999OverQ99Db;
        otdr::SimulatedLink plain = measuredLink(pulseNs, spacingM, false);
        const auto white = tracestats::noiseAfterEnd(plain.trace.get(), count, indexAt(plain, 40000.0), pulse);
        ASSERT_TRUE(white);
        EXPECT_FALSE(share.holds(white->floorShare)) << pulseNs << ": the plain model has no floor";
    }
}

// Along the fibre the noise is correlated as on the sample files of
// similar pulses in samples (within half to twice as many): the simulated
// ratio within the real ones' range; the plain model's white noise gives 1,
// under the real ones' median. At 10 dB SNR at the end, so that the noise
// and not the level's unit sets the samples' differences.
TEST(SimulatorCalibration, TheNoiseAlongTheFibreIsCorrelatedAsRealTraces) {
    for (const auto& [pulseNs, spacingM] : {std::pair{500, 2.55}, std::pair{2500, 5.1}}) {
        const double pulseSamples = pulseNs * 10.0 / (spacingM * 100.0);
        Range real;
        std::vector<double> all;
        for (const auto& f : samples())
            if (f.pulseSamples >= pulseSamples / 2.0 && f.pulseSamples <= pulseSamples * 2.0)
                for (const double c : f.correlations) {
                    real.add(c);
                    all.push_back(c);
                }
        if (all.empty()) GTEST_SKIP() << "no sample files at " << OTDR_SOR_SAMPLES;
        std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2), all.end());
        const auto pulse = static_cast<std::int64_t>(std::ceil(pulseSamples));
        const auto ratio = [&](bool measured) {
            otdr::SimulatedLink link = measuredLink(pulseNs, spacingM, measured, 10.0);
            return tracestats::noiseCorrelation(link.trace.get(), indexAt(link, 11000.0), indexAt(link, 24000.0),
                                                pulse);
        };
        const auto simulated = ratio(true), white = ratio(false);
        ASSERT_TRUE(simulated && white);
        EXPECT_TRUE(real.holds(*simulated))
            << pulseNs << ": " << *simulated << " [" << real.lo << ", " << real.hi << "]";
        EXPECT_LT(*white, all[all.size() / 2]) << pulseNs;
    }
}

// An isolated, unsaturated reflection rises from 10% to 90% of its peak
// within the range the sample files' reflections of pulses of 10 samples
// and more show.
TEST(SimulatorCalibration, AReflectionRisesAsRealOnes) {
    Range real;
    for (const auto& f : samples())
        if (f.pulseSamples >= 10.0)
            for (const double r : f.rises) real.add(r);
    if (!(real.hi > 0.0)) GTEST_SKIP() << "no sample files at " << OTDR_SOR_SAMPLES;
    for (const auto& [pulseNs, spacingM] : {std::pair{500, 2.55}, std::pair{2500, 5.1}}) {
        otdr::SimulatedLink link = measuredLink(pulseNs, spacingM, true);
        const TraceRecord& record = link.trace.get();
        const auto rise = tracestats::risePulses(record, otdr::lastIndex(record) + 1, indexAt(link, 10000.0),
                                                 pulseNs * 10.0 / record.sampleSpacing, 65535);
        ASSERT_TRUE(rise);
        EXPECT_TRUE(real.holds(*rise)) << pulseNs << ": " << *rise << " [" << real.lo << ", " << real.hi << "]";
    }
}

}  // namespace
