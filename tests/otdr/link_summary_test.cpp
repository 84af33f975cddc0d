// The link as the instruments give it, on simulated links whose truth is
// known: the end-to-end loss from the backscatter lines, the ORL through
// the fibre end's reflection, and what each says of its range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "otdr/compare/file_comparison.h"
#include "otdr/measure/reflection.h"
#include "otdr/trace/positions.h"
#include "simulated_files.h"
#include "trace_fixture.h"

namespace otdrtest {
namespace {

double trueEndToEndDb(const otdr::SimulatedLink& link) {
    double total = link.model.attenuationDbPerKm * link.model.fibreEndM / 1000.0;
    for (const otdr::LinkEvent& event : link.events) total += event.lossDb;
    return total;
}

otdr::FileComparison compared(const otdr::SimulatedLink& link, const otdr::FileConvention& convention = {}) {
    return otdr::compareFile(loadedFile(link, convention), otdr::LineKind::leastSquares);
}

// An end whose reflection stays below full scale: the ORL runs through it
// and is the light the whole link returns.
TEST(LinkSummary, AnUnsaturatedEndIsIntegratedThroughItsReflection) {
    otdr::LinkModel model = shortLink();
    model.fibreEndReflectanceDb = 50.0;
    const otdr::SimulatedLink link = otdr::simulateLink(model);
    const otdr::LinkSummary summary = compared(link).link;
    ASSERT_TRUE(summary.fibreEnd);
    EXPECT_FALSE(summary.endSaturated);
    EXPECT_TRUE(summary.orlCaveats.empty());
    EXPECT_GT(summary.orlTo, otdr::positionOfMetres(model.fibreEndM));
    ASSERT_TRUE(otdr::present(summary.orl.returnLoss));
    EXPECT_NEAR(summary.orl.returnLoss / 1000.0, link.trueReturnLossDb(0.0, model.fibreEndM + 1.0), 0.3);
    EXPECT_FALSE(summary.orlIsBound);
    // The other figure stops at the end's foot, where the simulated file's
    // own ORL stops too: that is the one the file stands beside.
    ASSERT_TRUE(otdr::present(summary.orlWithoutEnd.returnLoss));
    EXPECT_NEAR(summary.orlWithoutEnd.returnLoss / 1000.0, link.trueReturnLossDb(0.0, model.fibreEndM - 1.0), 0.3);
    EXPECT_GT(summary.orlWithoutEnd.returnLoss, summary.orl.returnLoss) << "the end adds its light";
    EXPECT_EQ(summary.fileOrlBeside, otdr::OrlFigure::withoutEnd);
    EXPECT_EQ(summary.endToEndMethod, otdr::EndToEndMethod::lineFits);
    EXPECT_NEAR(*summary.endToEndLoss / 1000.0, trueEndToEndDb(link), 0.03);
}

// A saturated end's flat top says nothing of its light: the ORL stops at
// its foot, counts the top over one pulse, and says it is an estimate.
TEST(LinkSummary, ASaturatedEndIsCountedOverOnePulse) {
    const otdr::SimulatedLink link = otdr::simulateLink(shortLink());
    const otdr::LinkSummary summary = compared(link).link;
    EXPECT_TRUE(summary.endSaturated);
    EXPECT_EQ(summary.orlCaveats, std::vector<otdr::LinkCaveat>{otdr::LinkCaveat::saturatedEnd});
    EXPECT_LT(summary.orlTo, otdr::positionOfMetres(link.model.fibreEndM));
    const otdr::TraceFile file = loadedFile(link);
    const otdr::ReturnLossMeasurement toFoot =
        otdr::measureReturnLoss(file.trace.record, summary.orlFrom, summary.orlTo);
    EXPECT_LT(summary.orl.returnLoss, toFoot.returnLoss) << "the top adds light";
    EXPECT_TRUE(summary.orlIsBound) << "the clipped top understates the end's light";
    // The same range, referred to the launch stretch's line rather than the
    // sample at its start: on a clean simulated launch, hundredths apart.
    EXPECT_NEAR(summary.orlWithoutEnd.returnLoss, toFoot.returnLoss, 20);
    EXPECT_FALSE(summary.orlWithoutEndIsBound);
}

// The launch point is where the file's range starts, however the file
// counts its times; the loss never comes from the raw first sample.
TEST(LinkSummary, TheEndToEndLossFollowsTheLinkNotTheFirstSample) {
    const otdr::SimulatedLink link = otdr::simulateLink(shortLink());
    for (const otdr::FileConvention& convention :
         {otdr::FileConvention{}, otdr::FileConvention{otdr::OffsetConvention::frontPanel, 43.9, 0.0}}) {
        const otdr::LinkSummary summary = compared(link, convention).link;
        ASSERT_TRUE(summary.endToEndLoss);
        EXPECT_NEAR(*summary.endToEndLoss / 1000.0, trueEndToEndDb(link), 0.03);
        ASSERT_TRUE(summary.twoPointLoss);
    }
}

// A first section too short to fit: the sum of the events and sections,
// named as such.
TEST(LinkSummary, ShortSectionsFallBackToTheSumOfEventsAndSections) {
    otdr::LinkModel model = shortLink();
    model.events.front().positionM = 11.0;  // line 1: 9 samples between the launch dead zone and the event
    const otdr::SimulatedLink link = otdr::simulateLink(model);
    const otdr::LinkSummary summary = compared(link).link;
    EXPECT_EQ(summary.endToEndMethod, otdr::EndToEndMethod::eventSum);
    ASSERT_TRUE(summary.endToEndLoss);
    EXPECT_NEAR(*summary.endToEndLoss / 1000.0, trueEndToEndDb(link), 0.05);
}

// The instrument's own reflection at the front panel, with its floor
// written before it: an event there has no fibre before it. Its "loss"
// between the floor and the fibre (tens of dB) is no splice loss, and the
// link from it is the same whether its lines fit (the first event a
// kilometre on) or the events and sections are summed (the first event
// 40 m on).
TEST(LinkSummary, AnEventInTheFrontPanelsDeadZoneCountsInNoLinkFigure) {
    constexpr double frontPanelM = 43.9;
    for (const double firstEventM : {1500.0, 140.0}) {
        otdr::LinkModel model = shortLink();
        model.events.front().positionM = firstEventM;
        const otdr::SimulatedLink link = otdr::simulateLink(model);
        sor::SorFile file = otdr::simulatedSorFile(link, {otdr::OffsetConvention::frontPanel, frontPanelM, 0.0});
        auto& points = file.data->traces[0].points;
        const auto panel = static_cast<std::size_t>(frontPanelM / model.spacingM);
        for (std::size_t i = 0; i < panel; ++i) points[i] = 65535;          // the instrument's floor
        for (std::size_t i = panel; i < panel + 40; ++i) points[i] = 2000;  // its saturated front reflection
        sor::Event front = file.keyEvents->events.front();
        front.time = 0;
        front.code = "1F9999";
        front.markers = {};
        file.keyEvents->events.insert(file.keyEvents->events.begin(), front);
        file.keyEvents->events[1].markers = {};  // placed by the rule, after the front panel's reflection
        const otdr::FileComparison comparison = otdr::compareFile(
            otdr::loadTraceBytes("front.sor", sor::writeSor(file).bytes), otdr::LineKind::leastSquares);
        SCOPED_TRACE(firstEventM);
        const otdr::ComparedEvent& atPanel = comparison.events.front();
        EXPECT_TRUE(atPanel.inLaunchDeadZone);
        EXPECT_FALSE(atPanel.spliceLoss());
        EXPECT_EQ(atPanel.lossCaveats, std::vector<otdr::Caveat>{otdr::Caveat::inLaunchDeadZone});
        ASSERT_TRUE(comparison.link.endToEndLoss);
        double truth = model.attenuationDbPerKm * (model.fibreEndM - frontPanelM) / 1000.0;
        for (const otdr::LinkEvent& event : model.events) truth += event.lossDb;
        EXPECT_NEAR(*comparison.link.endToEndLoss / 1000.0, truth, 0.05);
    }
}

// A link cannot gain light over its length, nor lose more than its trace
// falls: a figure that says so is reported as a fault of its lines, not
// given. A 3 dB gainer on a 2.1 dB link; a line over a steep stretch taken
// 1000 samples back.
TEST(LinkSummary, ALinkFigureTheLinkCannotHaveIsAFault) {
    otdr::LinkModel model = shortLink();
    model.events = {{otdr::EventKind::splice, 3000.0, -3.0, std::nullopt}};
    const otdr::LinkSummary gained = compared(otdr::simulateLink(model)).link;
    EXPECT_FALSE(gained.endToEndLoss);
    EXPECT_EQ(gained.endToEndFault, otdr::LinkFault::negative);
    ASSERT_TRUE(gained.rejectedEndToEndLoss);
    EXPECT_NEAR(*gained.rejectedEndToEndLoss / 1000.0, model.attenuationDbPerKm * model.fibreEndM / 1000.0 - 3.0, 0.05);

    meastest::Trace t(2000);
    t.fillLevels([](std::int64_t i) { return i < 1000 ? 30000 : 30000 - 10 * (i - 1000); });
    t.record.startLevel = 30000;
    otdr::ComparedEvent splice;
    splice.file.position = t.at(1500);
    splice.measured.markers = {t.at(1500), t.at(1100), t.at(1400), t.at(1600), t.at(1700), t.at(1500)};
    otdr::ComparedEvent end;
    end.file.position = t.at(1999);
    end.fibreEnd = true;
    end.measured.markers = {t.at(1999), t.at(1800), t.at(1990), t.at(1999), t.at(1999), t.at(1999)};
    otdr::LinkTrace trace;
    trace.record = t.get();
    trace.launchFibre = true;
    const otdr::ComparedEvent events[] = {splice, end};
    const otdr::LinkSummary steep = otdr::summariseLink(trace, events);
    EXPECT_FALSE(steep.endToEndLoss);
    EXPECT_EQ(steep.endToEndFault, otdr::LinkFault::beyondTraceFall);
}

// The two end-to-end readings, and the one the file's value stands
// beside: the whole link, and the events' losses with their lines' (the
// rule's lines run 1 km before each event, so 2 of the link's 6 km lie
// between lines and are left out).
TEST(LinkSummary, TheEndToEndLossIsGivenBothWaysAndTheFilesNamed) {
    const otdr::SimulatedLink link = otdr::simulateLink(shortLink());
    const otdr::LinkSummary whole = compared(link).link;
    ASSERT_TRUE(whole.eventsAndLinesLoss);
    double lined = 0.0;
    for (const otdr::LinkEvent& event : link.events) lined += event.lossDb;
    lined += 4 * link.model.attenuationDbPerKm;
    EXPECT_NEAR(*whole.eventsAndLinesLoss / 1000.0, lined, 0.02);
    EXPECT_EQ(whole.fileEndToEndBeside, otdr::EndToEndReading::wholeLink);
    sor::SorFile file = otdr::simulatedSorFile(link);
    file.keyEvents->endToEndLoss = *whole.eventsAndLinesLoss + 30;
    const otdr::FileComparison besideLines =
        otdr::compareFile(otdr::loadTraceBytes("lines.sor", sor::writeSor(file).bytes), otdr::LineKind::leastSquares);
    EXPECT_EQ(besideLines.link.fileEndToEndBeside, otdr::EndToEndReading::eventsAndLines);
    file.keyEvents->endToEndLoss = *whole.endToEndLoss + 2000;
    const otdr::FileComparison beside =
        otdr::compareFile(otdr::loadTraceBytes("neither.sor", sor::writeSor(file).bytes), otdr::LineKind::leastSquares);
    EXPECT_FALSE(beside.link.fileEndToEndBeside);
    EXPECT_EQ(otdr::endToEndBesideText(beside.link), "neither");
}

// Markers that give the fibre end a line 1 of a few samples (a file's own
// can): the link's end is read off the last event's line 1, plus its loss
// read from its own line 2.
TEST(LinkSummary, AnEndWithoutALineIsReadOffTheLastEventsLine) {
    const otdr::SimulatedLink link = otdr::simulateLink(shortLink());
    sor::SorFile file = otdr::simulatedSorFile(link);
    auto& end = file.keyEvents->events.back();
    end.markers[0] = end.markers[1] - 40;  // line 1: 40 time steps, 8 samples
    const otdr::LinkSummary summary =
        otdr::compareFile(otdr::loadTraceBytes("short.sor", sor::writeSor(file).bytes), otdr::LineKind::leastSquares)
            .link;
    EXPECT_EQ(summary.endToEndMethod, otdr::EndToEndMethod::lineFits);
    ASSERT_TRUE(summary.endToEndLoss);
    EXPECT_NEAR(*summary.endToEndLoss / 1000.0, trueEndToEndDb(link), 0.03);
}

// A connector 6 m before the open end (12 samples, inside its reflection
// and the end's dead zone): neither the end nor the connector has a line
// between them, so the connector's loss is not on the trace; the link's end
// is read off the line before the connector, its loss left out.
TEST(LinkSummary, AConnectorJustBeforeTheEndIsReadOffTheLineBeforeIt) {
    otdr::LinkModel model = shortLink();
    model.events.push_back({otdr::EventKind::connector, model.fibreEndM - 6.0, 0.3, 45.0});
    const otdr::SimulatedLink link = otdr::simulateLink(model);
    const otdr::LinkSummary summary = compared(link).link;
    EXPECT_EQ(summary.endToEndMethod, otdr::EndToEndMethod::lineFits);
    ASSERT_TRUE(summary.endToEndLoss);
    EXPECT_NEAR(*summary.endToEndLoss / 1000.0, trueEndToEndDb(link) - 0.3, 0.03);
}

// What the file codes saturated, the trace may show rounded, under the
// receiver's full scale: then it is integrated as its samples stand (only
// a top clipped flat is counted over one pulse), and a larger reflection
// 4 pulses after the end's own (a connector just before an open end) adds
// its light too.
TEST(LinkSummary, ASaturatedEndTheTraceShowsRoundedIsIntegratedThroughItsReflections) {
    otdr::LinkModel model = shortLink();
    model.fibreEndReflectanceDb = 55.0;
    const otdr::SimulatedLink link = otdr::simulateLink(model);
    sor::SorFile file = otdr::simulatedSorFile(link);
    file.keyEvents->events.back().code = "2E9999";
    const auto summaryOf = [](const sor::SorFile& f) {
        return otdr::compareFile(otdr::loadTraceBytes("rounded.sor", sor::writeSor(f).bytes),
                                 otdr::LineKind::leastSquares)
            .link;
    };
    const otdr::LinkSummary endAlone = summaryOf(file);
    const otdr::TraceFile plain = loadedFile(link);
    const TraceRecord& record = *plain.trace.get();
    const std::int64_t end = otdr::indexOfPosition(record, otdr::positionOfMetres(model.fibreEndM));
    const std::int64_t pulse = otdr::pulseSamples(record);
    // Points are dB/1000 under the file's reference: 2 dB over the end's top.
    auto& points = file.data->traces[0].points;
    const std::uint16_t endTop = *std::min_element(points.begin() + end, points.begin() + end + pulse + 2);
    for (std::int64_t i = 0; i < pulse; ++i)
        points[static_cast<std::size_t>(end + 4 * pulse + i)] =
            static_cast<std::uint16_t>(endTop - 2000 + 300 * std::abs(i - pulse / 2));
    const otdr::LinkSummary withConnector = summaryOf(file);
    for (const otdr::LinkSummary* summary : {&endAlone, &withConnector}) {
        EXPECT_TRUE(summary->endSaturated);
        EXPECT_TRUE(summary->orlIsBound);
        EXPECT_TRUE(summary->orlCaveats.empty()) << otdr::describe(summary->orlCaveats.front());
        EXPECT_LT(summary->orl.returnLoss, summary->orlWithoutEnd.returnLoss);
    }
    EXPECT_GT(otdr::indexOfPosition(record, withConnector.orlTo), end + 5 * pulse - 1);
    EXPECT_LT(withConnector.orl.returnLoss, endAlone.orl.returnLoss);
}

// The ORL refers its light to the launch stretch's line at its first
// sample: that sample 0.5 dB low (noise, a dip) moves it by hundredths,
// where referred to the sample itself it would move by 1 dB.
TEST(LinkSummary, TheOrlIsReferredToTheLaunchLineNotItsFirstSample) {
    const otdr::SimulatedLink link = otdr::simulateLink(shortLink());
    const otdr::TraceFile plain = loadedFile(link);
    ASSERT_TRUE(plain.trace.launchStretch);
    const otdr::LinkSummary before = otdr::compareFile(plain, otdr::LineKind::leastSquares).link;
    sor::SorFile file = otdr::simulatedSorFile(link);
    file.data->traces[0].points[static_cast<std::size_t>((*plain.trace.launchStretch)[0])] += 500;
    const otdr::TraceFile dipped = otdr::loadTraceBytes("dipped.sor", sor::writeSor(file).bytes);
    ASSERT_EQ(dipped.trace.launchStretch, plain.trace.launchStretch);
    const otdr::LinkSummary after = otdr::compareFile(dipped, otdr::LineKind::leastSquares).link;
    EXPECT_NEAR(after.orlWithoutEnd.returnLoss, before.orlWithoutEnd.returnLoss, 20);
}

// No table, no end: the whole trace is integrated, and no end-to-end loss.
TEST(LinkSummary, WithoutAFibreEndTheWholeTraceIsIntegrated) {
    const otdr::SimulatedLink link = otdr::simulateLink(shortLink());
    sor::SorFile file = otdr::simulatedSorFile(link);
    file.keyEvents->events.clear();
    const sor::WriteResult written = sor::writeSor(file);
    const otdr::FileComparison comparison =
        otdr::compareFile(otdr::loadTraceBytes("made.sor", written.bytes), otdr::LineKind::leastSquares);
    EXPECT_TRUE(comparison.link.wholeTrace);
    EXPECT_FALSE(comparison.link.endToEndLoss);
    EXPECT_TRUE(otdr::present(comparison.link.orl.returnLoss));
}

}  // namespace
}  // namespace otdrtest
