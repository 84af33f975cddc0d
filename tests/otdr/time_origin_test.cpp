// Where event times count from, decided from the trace: simulated files
// written in each instrument's convention put every event on its sample.
#include "otdr/trace/time_origin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "otdr/trace/positions.h"
#include "simulated_files.h"

namespace otdrtest {
namespace {

struct ConventionCase {
    const char* name;
    otdr::FileConvention convention;
    bool formatReadingHolds;  // the offsets as the format reads them give the origin
};

const ConventionCase kConventions[] = {
    {"no offsets", {otdr::OffsetConvention::none, 0.0, 0.0}, true},
    {"front-panel offset", {otdr::OffsetConvention::frontPanel, 43.9, 0.0}, true},
    {"both offsets", {otdr::OffsetConvention::bothOffsets, 25.0, 0.0}, true},
    {"acquisition offset only", {otdr::OffsetConvention::acquisitionOnly, 12.0, 0.0}, true},
    {"launch fibre as user offset", {otdr::OffsetConvention::userOffset, 20.0, 503.0}, true},
    // A desktop program's copy: the offsets kept, the events counted from
    // the first sample, so the format's reading puts them 43.9 m early.
    {"re-saved from the first sample", {otdr::OffsetConvention::resaved, 43.9, 0.0}, false},
};

class Conventions : public testing::TestWithParam<ConventionCase> {};

TEST_P(Conventions, EveryEventLandsOnItsSample) {
    const ConventionCase& c = GetParam();
    const otdr::SimulatedLink link = otdr::simulateLink(shortLink());
    const otdr::TraceFile file = loadedFile(link, c.convention);

    EXPECT_TRUE(file.origin.fits) << file.origin.explanation();
    EXPECT_EQ(file.origin.firstSampleTime == sor::formatFirstSampleTime(file.file), c.formatReadingHolds)
        << file.origin.explanation();
    ASSERT_EQ(file.trace.events.size(), link.events.size());
    const TraceRecord& record = *file.trace.get();
    for (std::size_t k = 0; k < link.events.size(); ++k) {
        const auto trueSample = static_cast<std::int64_t>(std::lround(link.events[k].positionM / link.model.spacingM));
        EXPECT_LE(std::abs(otdr::indexOfPosition(record, file.trace.events[k].position) - trueSample), 1)
            << "event " << k + 1 << ": " << file.origin.explanation();
    }
}

INSTANTIATE_TEST_SUITE_P(Simulated, Conventions, testing::ValuesIn(kConventions), [](const auto& test) {
    std::string name;
    for (const char* c = test.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

// Event times from an origin no offset admits: the best candidate puts
// the events off their features, and the origin says it does not fit.
TEST(TimeOrigin, EventsOnNoFeatureDoNotFit) {
    const otdr::SimulatedLink link = otdr::simulateLink(shortLink());
    sor::SorFile file = otdr::simulatedSorFile(link);
    for (sor::Event& event : file.keyEvents->events) event.time += 9000;  // about 184 m late
    const otdr::TimeOrigin origin = otdr::chooseTimeOrigin(readBack(file));
    EXPECT_GT(origin.evidentialEvents, 0);
    EXPECT_FALSE(origin.fits);
    EXPECT_NE(origin.explanation().find("no origin the offsets admit fits"), std::string::npos) << origin.explanation();
}

// Events the trace cannot show decide nothing: a reflective event on the
// first sample (no stretch before it to judge its rise by) and reflections
// whose own reflectance puts them under a tenth of a dB above the
// backscatter. Counted as evidence, the three weak ones alone would outvote
// the connector and the end.
TEST(TimeOrigin, EventsTheTraceCannotShowDecideNothing) {
    const otdr::SimulatedLink link = otdr::simulateLink(shortLink());
    sor::SorFile file = otdr::simulatedSorFile(link);
    auto& events = file.keyEvents->events;
    sor::Event first = events.front();
    first.time = 0;
    first.code = "1F9999";
    first.reflectance = -50000;
    events.insert(events.begin(), first);
    for (const std::uint32_t time : {20000u, 60000u, 140000u}) {
        sor::Event weak = first;
        weak.time = time;
        weak.reflectance = -80000;  // 15 dB under the 30 ns backscatter
        events.push_back(weak);
    }
    std::sort(events.begin(), events.end(), [](const sor::Event& a, const sor::Event& b) { return a.time < b.time; });
    const otdr::TimeOrigin origin = otdr::chooseTimeOrigin(readBack(file));
    EXPECT_EQ(origin.evidentialEvents, 2) << origin.explanation();
    EXPECT_TRUE(origin.fits) << origin.explanation();
}

// Without events nothing decides: the format's reading stands, and says so.
TEST(TimeOrigin, NoEventsKeepTheFormatsReading) {
    const otdr::SimulatedLink link = otdr::simulateLink(shortLink());
    sor::SorFile file = otdr::simulatedSorFile(link, {otdr::OffsetConvention::frontPanel, 30.0, 0.0});
    file.keyEvents->events.clear();
    const otdr::TimeOrigin origin = otdr::chooseTimeOrigin(file);
    EXPECT_EQ(origin.firstSampleTime, sor::formatFirstSampleTime(file));
    EXPECT_EQ(origin.evidentialEvents, 0);
    EXPECT_NE(origin.explanation().find("no event stands out"), std::string::npos);
}

}  // namespace
}  // namespace otdrtest
