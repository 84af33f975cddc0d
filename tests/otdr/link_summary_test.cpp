// The link as the instruments give it, on simulated links whose truth is
// known: the end-to-end loss from the backscatter lines, the ORL through
// the fibre end's reflection, and what each says of its range.
#include <gtest/gtest.h>

#include "otdr/compare/file_comparison.h"
#include "otdr/trace/positions.h"
#include "simulated_files.h"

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
    model.events.front().positionM = 13.5;  // line 1: 9 samples between the launch dead zone and the event
    const otdr::SimulatedLink link = otdr::simulateLink(model);
    const otdr::LinkSummary summary = compared(link).link;
    EXPECT_EQ(summary.endToEndMethod, otdr::EndToEndMethod::eventSum);
    ASSERT_TRUE(summary.endToEndLoss);
    EXPECT_NEAR(*summary.endToEndLoss / 1000.0, trueEndToEndDb(link), 0.05);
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
