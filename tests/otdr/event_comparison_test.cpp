// The file's events beside ours: its markers in either order, events past
// the fibre end, an end the table does not code, values written as none.
#include "otdr/compare/event_comparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "otdr/compare/file_comparison.h"
#include "otdr/measure/reflection.h"
#include "otdr/trace/positions.h"
#include "simulated_files.h"

namespace otdrtest {
namespace {

otdr::TraceFile loaded(const sor::SorFile& file) {
    const sor::WriteResult written = sor::writeSor(file);
    EXPECT_TRUE(written.ok) << written.error;
    return otdr::loadTraceBytes("made.sor", written.bytes);
}

class Comparison : public testing::Test {
protected:
    const otdr::SimulatedLink link_ = otdr::simulateLink(shortLink());
    sor::SorFile file_ = otdr::simulatedSorFile(link_);
};

TEST_F(Comparison, TheInstrumentsMarkersAndTheEarlierOrderBothGiveTheLines) {
    const otdr::TraceFile asInstruments = loaded(file_);
    const auto instruments = otdr::compareEvents(asInstruments.file, asInstruments.trace, otdr::LineKind::leastSquares);
    // Line 1's ends, the event, line 2's ends: what this tool wrote before.
    for (sor::Event& event : file_.keyEvents->events) {
        const auto m = event.markers;
        event.markers = {m[0], m[1], static_cast<std::int32_t>(event.time), m[2], m[3]};
    }
    const otdr::TraceFile earlier = loaded(file_);
    const auto reordered = otdr::compareEvents(earlier.file, earlier.trace, otdr::LineKind::leastSquares);
    ASSERT_EQ(instruments.size(), reordered.size());
    for (std::size_t k = 0; k + 1 < instruments.size(); ++k) {
        EXPECT_TRUE(instruments[k].markersFromFile) << k;
        EXPECT_TRUE(reordered[k].markersFromFile) << k;
        for (std::size_t m = 1; m <= 4; ++m)
            EXPECT_EQ(instruments[k].measured.markers[m], reordered[k].measured.markers[m]);
        EXPECT_NEAR(*instruments[k].spliceLoss() / 1000.0, link_.events[k].lossDb, 0.01);
    }
}

TEST_F(Comparison, MarkersThatDescribeNoLinesLeaveThemToTheRule) {
    for (sor::Event& event : file_.keyEvents->events) event.markers = {};
    const otdr::TraceFile file = loaded(file_);
    for (const otdr::ComparedEvent& event : otdr::compareEvents(file.file, file.trace, otdr::LineKind::leastSquares))
        EXPECT_FALSE(event.markersFromFile);
}

// A ghost past the end: reported, measured for reflectance, never a loss,
// and never the summary's largest difference.
TEST_F(Comparison, EventsPastTheEndHaveNoLossAndStayOutOfTheSummary) {
    sor::Event ghost = file_.keyEvents->events.back();
    ghost.number = static_cast<std::uint16_t>(ghost.number + 1);
    ghost.time += ghost.time / 12;  // 500 m past the end
    ghost.code = "1F9999";
    ghost.loss = 1500;
    ghost.reflectance = -10000;
    file_.keyEvents->events.push_back(ghost);
    const otdr::FileComparison comparison = otdr::compareFile(loaded(file_), otdr::LineKind::leastSquares);
    const otdr::ComparedEvent& past = comparison.events.back();
    EXPECT_TRUE(past.pastEnd);
    EXPECT_FALSE(past.fileLoss());
    EXPECT_FALSE(past.spliceLoss());
    EXPECT_TRUE(comparison.events[comparison.events.size() - 2].fibreEnd);
    ASSERT_TRUE(comparison.largestReflectanceDifferenceDb);
    EXPECT_LT(std::abs(*comparison.largestReflectanceDifferenceDb), 1.0);
}

// A table that codes no end: its last event is the end where the trace
// falls into noise after it, and nowhere else.
TEST_F(Comparison, TheEndIsTheLastEventWhereTheTraceFallsIntoNoise) {
    file_.keyEvents->events.back().code = "1F9999";
    EXPECT_EQ(otdr::fibreEndEvent(loaded(file_).trace), file_.keyEvents->events.size() - 1);
    file_.keyEvents->events.pop_back();  // the last splice now ends the table
    EXPECT_FALSE(otdr::fibreEndEvent(loaded(file_).trace));
}

// The end as the user moved it ('D') is the fibre end; a trace cut short
// at the end of its range with its last event coded there ('O') has none,
// but its link is measured up to that event.
TEST_F(Comparison, AnEndTheUserMovedOrTheRangesEndEndsTheLink) {
    file_.keyEvents->events.back().code = "2D9999";
    EXPECT_EQ(otdr::fibreEndEvent(loaded(file_).trace), file_.keyEvents->events.size() - 1);

    constexpr double cutM = 5000.0;
    auto& points = file_.data->traces[0].points;
    points.resize(static_cast<std::size_t>(cutM / link_.model.spacingM) + 1);
    for (std::uint32_t& count : file_.fxd->pointCounts) count = static_cast<std::uint32_t>(points.size());
    file_.data->totalPoints = static_cast<std::uint32_t>(points.size());
    sor::Event& last = file_.keyEvents->events.back();
    last.time = static_cast<std::uint32_t>(std::lround(cutM * 100.0 / sor::distanceOfTime(1.0, file_.fxd->groupIndex)));
    last.code = "1O9999";
    last.markers = {};
    const otdr::TraceFile cut = loaded(file_);
    EXPECT_FALSE(otdr::fibreEndEvent(cut.trace)) << "the fibre runs on past the trace";
    const otdr::FileComparison comparison = otdr::compareFile(cut, otdr::LineKind::leastSquares);
    ASSERT_TRUE(comparison.link.fibreEnd);
    EXPECT_TRUE(comparison.link.endOfRange);
    EXPECT_EQ(*comparison.link.fibreEnd, comparison.events.size() - 1);
    double truth = link_.model.attenuationDbPerKm * cutM / 1000.0;
    for (std::size_t k = 0; k + 1 < link_.events.size(); ++k) truth += link_.events[k].lossDb;
    ASSERT_TRUE(comparison.link.endToEndLoss);
    EXPECT_NEAR(*comparison.link.endToEndLoss / 1000.0, truth, 0.05);
}

// A file line that no fibre has (here line 2 laid over the connector's own
// reflection, as a program that writes the sections between events does)
// gives way to the rule, which says so; a file whose origin the trace
// contradicts is measured by the rule throughout.
TEST_F(Comparison, FileMarkersTheTraceContradictsGiveWayToTheRule) {
    sor::Event& connector = file_.keyEvents->events[1];
    connector.markers[2] = static_cast<std::int32_t>(connector.time);
    connector.markers[3] = static_cast<std::int32_t>(connector.time) + 60;  // 6 ns: 1.2 m into the reflection
    const otdr::FileComparison comparison = otdr::compareFile(loaded(file_), otdr::LineKind::leastSquares);
    const otdr::ComparedEvent& measured = comparison.events[1];
    EXPECT_FALSE(measured.markersFromFile);
    EXPECT_EQ(measured.markerFallback, otdr::MarkerFallback::lineNoFibreHas);
    ASSERT_TRUE(measured.rejectedLineAttenuation);
    EXPECT_TRUE(*measured.rejectedLineAttenuation < 0 || *measured.rejectedLineAttenuation > 10000);
    EXPECT_NEAR(*measured.spliceLoss() / 1000.0, link_.events[1].lossDb, 0.02);
    EXPECT_TRUE(comparison.events[0].markersFromFile);

    for (sor::Event& event : file_.keyEvents->events) {  // about 184 m late, markers and all
        event.time += 9000;
        for (std::int32_t& marker : event.markers) marker += 9000;
    }
    const otdr::TraceFile shifted = loaded(file_);
    ASSERT_TRUE(shifted.origin.contradicted()) << shifted.origin.explanation();
    const auto events = otdr::compareFile(shifted, otdr::LineKind::leastSquares).events;
    for (std::size_t k = 0; k < events.size(); ++k) {
        EXPECT_FALSE(events[k].markersFromFile) << k;
        // The end's line 2, shifted, leaves the trace: no markers to give way.
        if (k + 1 < events.size()) {
            EXPECT_EQ(events[k].markerFallback, otdr::MarkerFallback::originDoesNotFit) << k;
        }
    }
}

// Markers that bound the sections between events (line 1 from the previous
// event up to this one, line 2 from it to the next), as a desktop program
// writes them: no lines an instrument reads a loss from, so the rule
// places them.
TEST_F(Comparison, SectionBoundsAreNoLines) {
    auto& events = file_.keyEvents->events;
    for (std::size_t k = 0; k < events.size(); ++k) {
        const auto at = static_cast<std::int32_t>(events[k].time);
        const auto previous = k ? static_cast<std::int32_t>(events[k - 1].time) : 0;
        const auto next = k + 1 < events.size() ? static_cast<std::int32_t>(events[k + 1].time) : at;
        events[k].markers = {previous, at, at, next, at};
    }
    const otdr::FileComparison comparison = otdr::compareFile(loaded(file_), otdr::LineKind::leastSquares);
    for (std::size_t k = 0; k + 1 < comparison.events.size(); ++k) {
        EXPECT_FALSE(comparison.events[k].markersFromFile) << k;
        EXPECT_NEAR(*comparison.events[k].spliceLoss() / 1000.0, link_.events[k].lossDb, 0.02) << k;
    }
}

// Both readings of a reflection: the highest sample, and the reflection
// read as a pulse of the written width, each near the truth where the
// pulse spans many samples; the file's value is named beside the one it
// stands nearest within 1 dB, or neither.
TEST_F(Comparison, AReflectionIsReadBothWaysAndTheFilesValueNamed) {
    const std::int32_t truth = static_cast<std::int32_t>(std::lround(*link_.events[1].reflectanceDb * 1000.0));
    struct Case {
        std::int32_t fileReflectance;  // magnitude
        std::optional<otdr::ReflectanceReading> beside;
    };
    for (const Case c : {Case{truth, otdr::ReflectanceReading::samplePeak}, Case{truth + 5000, std::nullopt}}) {
        file_.keyEvents->events[1].reflectance = -c.fileReflectance;
        const otdr::ComparedEvent connector = otdr::compareFile(loaded(file_), otdr::LineKind::leastSquares).events[1];
        ASSERT_TRUE(connector.reflectance());
        ASSERT_TRUE(connector.pulseWidthReflectance);
        EXPECT_NEAR(*connector.reflectance(), truth, 500);
        EXPECT_NEAR(*connector.pulseWidthReflectance, truth, 500);
        EXPECT_EQ(connector.fileReflectanceBeside(), c.beside) << c.fileReflectance;
    }
}

// A weak reflection on a lossy connector under a long pulse (1 us over 2 m
// samples, the receiver real traces show): it rises 0.07 dB, under what
// stands out of the backscatter, and the loss falls as a ramp under the
// same pulse. Read as a pulse over that ramp it gives the connector's
// reflectance; over line 1 extended, the ramp's missing light outweighs the
// reflection's.
TEST(WeakReflection, IsReadAsAPulseOverTheLosssRamp) {
    otdr::LinkModel model = shortLink();
    model.spacingM = 2.0;
    model.pulseNs = 1000;
    model.events = {{otdr::EventKind::connector, 3000.0, 0.25, 65.0}};
    const otdr::SimulatedLink link = otdr::simulateLink(otdr::calibrated(model));
    const otdr::TraceFile file = loaded(otdr::simulatedSorFile(link));
    const otdr::ComparedEvent connector = otdr::compareFile(file, otdr::LineKind::leastSquares).events[0];
    const auto& caveats = connector.reflectanceCaveats;
    EXPECT_NE(std::find(caveats.begin(), caveats.end(), otdr::Caveat::noVisibleReflection), caveats.end());
    ASSERT_TRUE(connector.pulseWidthReflectance);
    EXPECT_NEAR(*connector.pulseWidthReflectance, 65000, 1000);

    const TraceRecord& record = *file.trace.get();
    const SpliceResult& r = connector.measured.result;
    const std::int64_t at = otdr::indexOfPosition(record, connector.measured.markers[0]);
    const auto overLine1 = otdr::pulseReflectance(record, at, at + 3 * otdr::pulseSamples(record), [&](std::int64_t i) {
        return otdr::lineLevelAt(otdr::LineKind::leastSquares, r.slopeBefore, r.refLevelBefore, 0, i);
    });
    EXPECT_TRUE(!overLine1 || std::abs(*overLine1 - 65000) > 3000);
}

// The connector held twice in the table, on one sample: the twin bounds
// neither's reflection, so both read it.
TEST_F(Comparison, AnEventHeldTwiceIsReadByBothTwins) {
    sor::Event twin = file_.keyEvents->events[1];
    twin.markers = {};
    file_.keyEvents->events.insert(file_.keyEvents->events.begin() + 1, twin);
    const auto events = otdr::compareFile(loaded(file_), otdr::LineKind::leastSquares).events;
    const std::int32_t truth = static_cast<std::int32_t>(std::lround(*link_.events[1].reflectanceDb * 1000.0));
    for (const std::size_t k : {std::size_t{1}, std::size_t{2}}) {
        ASSERT_TRUE(events[k].reflectance()) << k;
        EXPECT_NEAR(*events[k].reflectance(), truth, 500) << k;
    }
}

// What the trace says of a reflection the file does not: a top held flat
// for two pulses is clipped (saturated, though coded '1'); a reflection
// the file stores where the trace shows none is beyond the trace's reach
// only where its own reflectance gives a rise under three times the noise.
TEST_F(Comparison, TheTraceSaysWhereAStoredReflectanceIsNoReadingOfIt) {
    const otdr::TraceFile plain = loaded(file_);
    const TraceRecord& record = *plain.trace.get();
    const std::int64_t at = plain.trace.events[1].index;
    const std::int64_t pulse = otdr::pulseSamples(record);
    sor::SorFile clipped = file_;
    auto& points = clipped.data->traces[0].points;
    const std::uint16_t top = *std::min_element(points.begin() + at, points.begin() + at + pulse + 2);
    for (std::int64_t i = at + 1; i <= at + 2 * pulse; ++i) points[static_cast<std::size_t>(i)] = top;
    const otdr::ComparedEvent connector = otdr::compareFile(loaded(clipped), otdr::LineKind::leastSquares).events[1];
    EXPECT_TRUE(connector.clippedTop);
    EXPECT_TRUE(connector.measuredSaturated());
    EXPECT_NE(
        std::find(connector.reflectanceCaveats.begin(), connector.reflectanceCaveats.end(), otdr::Caveat::clippedTop),
        connector.reflectanceCaveats.end());

    // The splice at 1.5 km, coded reflective: -100 dB rises a thousandth
    // of a dB, -45 dB would stand well clear of this trace's noise.
    for (const std::int32_t stored : {100000, 45000}) {
        sor::SorFile claimed = file_;
        claimed.keyEvents->events[0].code = "1F9999";
        claimed.keyEvents->events[0].reflectance = -stored;
        const otdr::ComparedEvent splice = otdr::compareFile(loaded(claimed), otdr::LineKind::leastSquares).events[0];
        const auto& caveats = splice.reflectanceCaveats;
        EXPECT_NE(std::find(caveats.begin(), caveats.end(), otdr::Caveat::noVisibleReflection), caveats.end())
            << stored;
        EXPECT_EQ(std::find(caveats.begin(), caveats.end(), otdr::Caveat::underTheNoise) != caveats.end(),
                  stored == 100000)
            << stored;
    }
}

// Fields some makers fill with "none": the loss field's top, a reflectance
// below any instrument's range.
TEST_F(Comparison, ValuesWrittenAsNoneAreNone) {
    file_.keyEvents->events[0].loss = std::numeric_limits<std::int16_t>::max();
    file_.keyEvents->events[1].reflectance = std::numeric_limits<std::int32_t>::min() + 1;
    const otdr::TraceFile file = loaded(file_);
    EXPECT_FALSE(file.trace.events[0].loss);
    EXPECT_FALSE(file.trace.events[1].reflectance);
    EXPECT_TRUE(file.trace.events[2].loss);
}

}  // namespace
}  // namespace otdrtest
