// A file's trace on a TraceRecord: positions, levels, linear words, saturation, against the library's own measurements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "made_file.h"
#include "measqelm.h"
#include "sample_files.h"
#include "sorfile/sor.h"

namespace {

// 4.9 time steps a sample: 10.0067 cm at n = 1.468, not a whole number,
// so the record is resampled onto 10 cm.
constexpr std::uint32_t kSpacing = 49000;
constexpr std::size_t kCount = 5000;
constexpr std::int64_t kFirstTime = -300 - 4000;  // front-panel offset, user offset

// Time of file sample j from the fibre's start.
std::uint32_t timeOfSample(std::int64_t j) { return static_cast<std::uint32_t>(j * 49 / 10 + kFirstTime); }

sor::MappedTrace mapped(const sor::SorFile& file, std::size_t trace = 0) {
    auto result = sor::mapTrace(file, trace);
    EXPECT_TRUE(result.ok) << result.error;
    return std::move(result.trace);
}

// 20 dB/km of attenuation, 2 units a sample.
std::uint16_t slopedTrace(std::size_t i) { return static_cast<std::uint16_t>(20000 + 2 * i); }

TEST(Mapping, ResampledTraceKeepsDistancesAndLossPerKm) {
    const auto trace = mapped(sortest::madeFile(kCount, kSpacing, slopedTrace));
    const TraceRecord& r = *trace.get();
    EXPECT_TRUE(trace.resampled);
    EXPECT_EQ(r.sampleSpacing, 10);
    EXPECT_EQ(r.distStart % r.sampleSpacing, 0);
    EXPECT_NEAR(trace.fileSpacing, 10.0067, 1e-4);
    // The whole trace's length is kept: the first and last samples lie
    // within half a spacing of the file's.
    EXPECT_LE(std::abs(trace.fileStart - r.distStart), r.sampleSpacing / 2.0);
    EXPECT_LE(std::abs(trace.fileStart + trace.fileSpacing * (kCount - 1) - r.distEnd), r.sampleSpacing / 2.0);
    const std::int32_t markers[2] = {r.distEnd - 1000, r.distStart + 1000};
    LossResult loss{};
    MeasLossTORL(0, markers, &r, &loss);
    EXPECT_NEAR(loss.lossPerKm, 20000, 20);  // within 0.1%
    MeasLossTORL(1, markers, &r, &loss);
    EXPECT_NEAR(loss.lossPerKm, 20000, 20);
}

// A scale factor is applied as written, also where it equals the group
// index in thousandths (1470 at n = 1.470): files with a factor of 1470
// beside other indices show it is a factor.
TEST(Mapping, AScaleFactorEqualToTheIndexIsAppliedAsWritten) {
    auto file = sortest::madeFile(kCount, kSpacing, slopedTrace);
    file.fxd->groupIndex = 147000;
    file.data->traces[0].scaleFactor = 1470;
    const auto trace = mapped(file);
    EXPECT_EQ(trace.normalised.scaleFactors, (std::vector<std::int32_t>{1470, 1000}));
    const TraceRecord& r = *trace.get();
    const std::int32_t markers[2] = {r.distEnd - 1000, r.distStart + 1000};
    LossResult loss{};
    MeasLossTORL(0, markers, &r, &loss);
    EXPECT_NEAR(loss.lossPerKm, 29400, 30);  // 20 dB/km times 1.47, within 0.1%
}

// The library turns a position into the sample whose remainder it reaches
// from half the spacing, truncated: for an odd spacing that is half a unit
// short of the midpoint. A two-point loss from the first sample reads the
// level at the sample the library picks; on a trace falling 2 units a
// sample that names the sample, which must be the position's nearest.
TEST(Mapping, EveryPositionFindsItsNearestSample) {
    struct Case {
        std::uint32_t spacing;  // time steps / 10000 per sample
        std::int32_t recordSpacing;
        bool resampled;
        const char* what;
    };
    for (const Case c : {Case{1248660, 255, false, "an odd spacing taken one to one"},
                         Case{1250000, 255, true, "an odd spacing resampled"},
                         Case{kSpacing, 10, true, "an even spacing resampled"},
                         Case{1253560, 256, false, "an even spacing taken one to one"}}) {
        SCOPED_TRACE(c.what);
        auto file = sortest::madeFile(300, c.spacing, slopedTrace);
        file.gen->userOffset = 0;
        file.fxd->frontPanelOffset = 0;
        file.fxd->acquisitionOffset = 0;
        const auto trace = mapped(file);
        const TraceRecord& r = *trace.get();
        ASSERT_EQ(r.sampleSpacing, c.recordSpacing);
        EXPECT_EQ(trace.resampled, c.resampled);
        for (std::int32_t p = std::max(0, r.distStart + 1); p <= r.distEnd; ++p) {
            const std::int32_t markers[2] = {p, r.distStart};
            const auto loss = MeasLossLsa2pa(1, markers, &r);
            const auto picked = std::find(trace.levels.begin(), trace.levels.end(), trace.levels[0] - loss);
            ASSERT_NE(picked, trace.levels.end()) << p;
            const double off = std::abs(trace.positionOf(picked - trace.levels.begin()) - p);
            ASSERT_LE(2.0 * off, r.sampleSpacing) << "position " << p << " read at a sample " << off << " away";
        }
    }
}

// A trace cut short at the end of the instrument's range: its end event
// at the last file sample's time (the time's rounding puts it a fraction
// past) lies on the record's last sample, also where the record is
// resampled onto a grid that does not meet the file's last sample.
TEST(Mapping, AnEndEventAtTheLastSamplesTimeLiesOnTheTrace) {
    // 5800 samples put the file's last one 7.5 units past a multiple of 10.
    constexpr std::size_t count = 5800;
    for (const std::uint32_t extra : {0u, 1u}) {
        const auto trace = mapped(sortest::madeFile(
            count, kSpacing, slopedTrace, {sortest::madeEvent(1, timeOfSample(count - 1) + extra, "1O9999")}));
        const TraceRecord& r = *trace.get();
        ASSERT_TRUE(trace.resampled);
        EXPECT_LE(trace.events[0].position, r.distEnd) << extra;
        EXPECT_EQ(trace.events[0].index, trace.levels.size() - 1) << extra;
    }
}

// Values no link or reflection can have: an ORL under 1 dB is none, and a
// file whose every reflectance lies above 0 dB wrote magnitudes, whose
// events read negative; beside negative ones, a reflectance above 0 dB is
// none.
TEST(Mapping, ValuesNoLinkHasAreReadForWhatTheyAre) {
    struct Case {
        std::uint16_t orl;
        std::int32_t first, second;  // the two events' reflectances as written
        std::optional<std::uint32_t> readOrl;
        std::optional<std::int32_t> readFirst, readSecond;  // as mapped: magnitudes of negative dB
        const char* what;
    };
    for (const Case c : {Case{31000, -40000, -50000, 31000u, 40000, 50000, "as written"},
                         Case{34, -40000, -50000, std::nullopt, 40000, 50000, "an ORL of 0.034 dB"},
                         Case{31000, 40000, 50000, 31000u, 40000, 50000, "every reflectance above 0 dB"},
                         Case{31000, -40000, 4000, 31000u, 40000, std::nullopt, "signs mixed"}}) {
        SCOPED_TRACE(c.what);
        auto file = sortest::madeFile(kCount, kSpacing, slopedTrace,
                                      {sortest::madeEvent(1, timeOfSample(1000), "1F9999", c.first),
                                       sortest::madeEvent(2, timeOfSample(3000), "1E9999", c.second)});
        file.keyEvents->orl = c.orl;
        const auto trace = mapped(file);
        EXPECT_EQ(trace.normalised.orl, c.readOrl);
        EXPECT_EQ(trace.events[0].reflectance, c.readFirst);
        EXPECT_EQ(trace.events[1].reflectance, c.readSecond);
    }
}

TEST(Mapping, EventsLandOnTheirSamples) {
    // Reflections at file samples 1000 and 3000 (times after the user's offset).
    const auto file = sortest::madeFile(
        kCount, kSpacing,
        [](std::size_t i) { return static_cast<std::uint16_t>(i == 1000 || i == 3000 ? 5000 : 30000); },
        {sortest::madeEvent(1, timeOfSample(1000), "1F9999", -40000),
         sortest::madeEvent(2, timeOfSample(3000), "1F9999", -40000)});
    const auto trace = mapped(file);
    ASSERT_EQ(trace.events.size(), 2u);
    for (const auto& event : trace.events) {
        const auto peak =
            std::max_element(trace.levels.begin() + event.index - 5, trace.levels.begin() + event.index + 6);
        EXPECT_EQ(peak - trace.levels.begin(), event.index) << "event " << event.number;
        EXPECT_EQ(event.markerPositions[0], event.position);
    }
}

TEST(Mapping, EachTraceTakesItsOwnPulseWidth) {
    const auto file = sortest::madeFile(kCount, kSpacing, slopedTrace);
    const auto first = mapped(file, 0);
    const auto second = mapped(file, 1);
    EXPECT_EQ(first.get()->pulseWidth, 100);
    EXPECT_EQ(first.get()->bscLevel, 81000 - 20000);
    EXPECT_EQ(second.get()->pulseWidth, 1000);
    EXPECT_EQ(second.get()->bscLevel, 81000 - 30000);
    EXPECT_FALSE(sor::mapTrace(file, 2).ok);
}

// The integration's sum of the linear words is the sum of the levels'
// powers: the return loss from the library equals the one formed from
// the levels directly, to a unit.
TEST(Mapping, LinearWordsSumThePowerTheLevelsSay) {
    const auto trace = mapped(sortest::madeFile(kCount, kSpacing, [](std::size_t i) {
        return static_cast<std::uint16_t>(i % 97 == 0 ? 8000 : 20000 + 3 * i);
    }));
    const TraceRecord& r = *trace.get();
    for (const auto& [near, far] : {std::pair{10, 4000}, std::pair{300, 310}, std::pair{2000, 4900}}) {
        const std::int32_t markers[2] = {trace.positionOf(far), trace.positionOf(near)};
        std::int32_t returnLoss = 0;
        ASSERT_NE(MeasTotalReturnLoss(markers, &r, &returnLoss), 0);
        double power = 0.0;
        for (int i = near; i <= far; ++i) power += std::pow(10.0, trace.levels[static_cast<std::size_t>(i)] / 5000.0);
        const auto expected = r.bscLevel - static_cast<std::int32_t>(10000.0 * std::log10(r.sampleSpacing * 0.01)) +
                              static_cast<std::int32_t>(10000.0 * std::log10(r.pulseWidth * 0.1)) +
                              2 * trace.levels[static_cast<std::size_t>(near)] -
                              static_cast<std::int32_t>(10000.0 * std::log10(power));
        EXPECT_NEAR(returnLoss, expected, 1) << near << ".." << far;
    }
}

TEST(Mapping, OnlyReflectionsTheFileCodesSaturatedCountAsSaturated) {
    const auto flatTop = [](std::size_t i) {
        if (i >= 1000 && i < 1010) return std::uint16_t{2000};
        if (i >= 3000 && i < 3010) return std::uint16_t{2000};
        return std::uint16_t{30000};
    };
    const auto file = sortest::madeFile(kCount, kSpacing, flatTop,
                                        {sortest::madeEvent(1, timeOfSample(1000), "1F9999", -30000),
                                         sortest::madeEvent(2, timeOfSample(3000), "2E9999", -20000)});
    const auto trace = mapped(file);
    EXPECT_EQ(trace.saturatedEvents, std::vector<std::uint16_t>{2});
    for (const auto& event : trace.events) {
        const std::int32_t markers[6] = {event.position - 200, event.position - 2000, event.position - 300,
                                         event.position + 500, event.position + 2000, event.position + 30};
        SpliceResult splice{};
        MeasSpliceReturn(0, markers, trace.get(), &splice);
        EXPECT_EQ(splice.saturated, event.saturated ? 1 : 0) << "event " << event.number;
    }
}

// The first samples lie before the front panel (file samples 0..60, no
// backscatter), then come the front panel's reflection and the receiver's
// tail, then the fibre. The record's start level is the fibre's line taken
// back to the first sample, not the first sample and not the tail.
TEST(Mapping, StartLevelIsTheLaunchedBackscatterBehindTheDeadZone) {
    const auto launch = [](std::size_t i) {
        const double fibre = 20000.0 + 2.0 * static_cast<double>(i);
        if (i <= 60) return std::uint16_t{40000};
        if (i <= 70) return std::uint16_t{8000};
        if (i <= 200)
            return static_cast<std::uint16_t>(
                std::lround(fibre - 3000.0 * std::exp(-(static_cast<double>(i) - 70.0) / 10.0)));
        return static_cast<std::uint16_t>(fibre);
    };
    const auto trace = mapped(
        sortest::madeFile(kCount, kSpacing, launch, {sortest::madeEvent(1, timeOfSample(3000), "1F9999", -40000)}));
    const double fileIndexOfStart = (trace.positionOf(0) - trace.fileStart) / trace.fileSpacing;
    const double fibreAtStart = trace.levelBase - (20000.0 + 2.0 * fileIndexOfStart);
    EXPECT_EQ(trace.levels[0], 0);
    EXPECT_NEAR(trace.get()->startLevel, fibreAtStart, 1.0);
}

// A front panel's reflection the receiver clipped for one pulse (100
// samples, 10 m: a pulse covers half its duration's distance), and the
// first event under four pulses on: the stretch's line is the fibre's, its
// start lies past the clipped top and its end a pulse before the event.
TEST(Mapping, ALaunchStretchAfterAClippedTopShortOfTheFirstEvent) {
    const auto clipped = [](std::size_t i) {
        if (i <= 60) return std::uint16_t{40000};
        if (i <= 161) return std::uint16_t{5000};
        return static_cast<std::uint16_t>(20000 + 2 * i);
    };
    // No launch fibre: the event's time counts from the front panel.
    auto file = sortest::madeFile(kCount, kSpacing, clipped, {sortest::madeEvent(1, (441 - 61) * 49 / 10, "0F9999")});
    file.gen->userOffset = 0;
    const auto trace = mapped(file);
    ASSERT_TRUE(trace.launchStretch);
    const double fileIndexOfStart = (trace.positionOf(0) - trace.fileStart) / trace.fileSpacing;
    const double fibreAtStart = trace.levelBase - (20000.0 + 2.0 * fileIndexOfStart);
    EXPECT_GT(trace.positionOf((*trace.launchStretch)[0]), trace.fileStart + 161.0 * trace.fileSpacing);
    // It ends a pulse before the event, not two.
    EXPECT_GT(trace.positionOf((*trace.launchStretch)[1]), trace.fileStart + (441.0 - 150.0) * trace.fileSpacing);
    EXPECT_NEAR(trace.get()->startLevel, fibreAtStart, 5.0);
}

// Without an event table the trace alone bounds the launch stretch: it
// ends before the first reflection (with a 1 dB step after it) or before
// the fibre end, each in the trace's first half, and its line is the
// first fibre's: the launch's tail and the front panel's reflection before
// it, then 130 m of fibre (a pulse is 100 samples, 10 m).
TEST(Mapping, WithoutATableTheLaunchStretchEndsWhereTheTraceBreaksOff) {
    const auto launch = [](std::size_t i, double fibre) -> std::optional<std::uint16_t> {
        if (i <= 60) return std::uint16_t{40000};
        if (i <= 70) return std::uint16_t{8000};
        if (i <= 200)
            return static_cast<std::uint16_t>(
                std::lround(fibre - 3000.0 * std::exp(-(static_cast<double>(i) - 70.0) / 10.0)));
        return std::nullopt;
    };
    const auto noise = [](std::size_t i) { return static_cast<std::uint16_t>(45000 + i * 7919 % 3000); };
    struct Case {
        const char* what;
        std::function<std::uint16_t(std::size_t)> value;
    };
    const Case cases[] = {
        {"a reflection and a step at 150 m",
         [&](std::size_t i) {
             const double fibre = 20000.0 + 2.0 * static_cast<double>(i);
             if (const auto start = launch(i, fibre)) return *start;
             if (i >= 1500 && i < 1600) return std::uint16_t{12000};
             return static_cast<std::uint16_t>(fibre + (i >= 1600 ? 1000.0 : 0.0));
         }},
        {"the fibre end at 150 m",
         [&](std::size_t i) {
             const double fibre = 20000.0 + 2.0 * static_cast<double>(i);
             if (const auto start = launch(i, fibre)) return *start;
             return i < 1500 ? static_cast<std::uint16_t>(fibre) : noise(i);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto trace = mapped(sortest::madeFile(kCount, kSpacing, c.value));
        ASSERT_TRUE(trace.launchStretch);
        const double fileIndexOfStart = (trace.positionOf(0) - trace.fileStart) / trace.fileSpacing;
        const double fibreAtStart = trace.levelBase - (20000.0 + 2.0 * fileIndexOfStart);
        EXPECT_GT((*trace.launchStretch)[0], 70);
        EXPECT_LT((*trace.launchStretch)[0], 400);
        EXPECT_LT((*trace.launchStretch)[1], 1500);
        EXPECT_NEAR(trace.get()->startLevel, fibreAtStart, 5.0);
    }
}

TEST(MappingOfSamples, AUserOffsetMovesTheEventsOntoTheLaunchFibresEnd) {
    SOR_READ_SAMPLE_OR_SKIP(read, "example1-noyes-ofl280.sor");
    const auto trace = mapped(read.file);
    // Event 1 at time 0 is the connector after the 503 m launch fibre.
    EXPECT_EQ(trace.events[0].position, 0);
    EXPECT_NEAR(trace.get()->distStart, -54724, 10);
    const auto peak = std::max_element(trace.levels.begin() + trace.events[0].index - 3,
                                       trace.levels.begin() + trace.events[0].index + 8);
    EXPECT_GT(*peak, trace.levels[static_cast<std::size_t>(trace.events[0].index - 5)] + 5000);
}

}  // namespace
