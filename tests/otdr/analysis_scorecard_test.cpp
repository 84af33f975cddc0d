// The scorecard's counting: which instrument events are required, found,
// which detected events are extra, the fibre end's tolerance, the loss
// differences; on a simulated file's table against analyses set by hand.
#include "otdr/compare/analysis_scorecard.h"

#include <gtest/gtest.h>

#include "otdr/trace/positions.h"
#include "simulated_files.h"

namespace {

using otdr::AnalysedKind;

// The short link's table: splices of 0.12 dB at 1500 m and 0.08 dB at
// 4500 m, a connector at 3000 m, the end at 6000 m; 0.5 m spacing and
// 30 ns (3 m) pulses, so the tolerances are 1 m for all but a
// non-reflective end (1.5 m).
otdr::TraceFile shortLinkFile(bool reflectiveEnd = true) {
    otdr::LinkModel model = otdrtest::shortLink();
    model.fibreEndReflective = reflectiveEnd;
    return otdrtest::loadedFile(otdr::simulateLink(model));
}

otdr::AnalysedEvent detected(double metres, AnalysedKind kind, std::optional<std::int32_t> loss = std::nullopt) {
    otdr::AnalysedEvent e;
    e.kind = kind;
    e.position = otdr::positionOfMetres(metres);
    e.spliceLoss = loss;
    return e;
}

otdr::TraceAnalysis analysisOf(std::vector<otdr::AnalysedEvent> events) {
    otdr::TraceAnalysis analysis;
    analysis.events = std::move(events);
    for (std::size_t k = 0; k < analysis.events.size(); ++k)
        if (analysis.events[k].kind == AnalysedKind::fibreEnd) analysis.fibreEnd = k;
    return analysis;
}

TEST(Scorecard, ToleranceFromTheSamplesMetreAndPulse) {
    TraceRecord record;
    record.sampleSpacing = 255;  // 2.55 m: two samples beat a metre
    record.pulseWidth = 500;     // a 50 m pulse
    const otdr::ScoreTolerances t = otdr::scoreTolerances(record);
    EXPECT_EQ(t.reflective, 510);
    EXPECT_EQ(t.nonReflective, 750);  // 0.15 pulse
    EXPECT_EQ(t.nonReflectiveEnd, 2500);
    record.sampleSpacing = 20;
    record.pulseWidth = 10;
    const otdr::ScoreTolerances fine = otdr::scoreTolerances(record);
    EXPECT_EQ(fine.reflective, 100);  // a metre
    EXPECT_EQ(fine.nonReflective, 100);
    EXPECT_EQ(fine.nonReflectiveEnd, 100);
}

TEST(Scorecard, CountsRequiredFoundExtraAndTheEnd) {
    const otdr::TraceFile file = shortLinkFile();
    ASSERT_EQ(file.trace.events.size(), 4U);
    const otdr::FileScore scored = otdr::scoreAnalysis(
        analysisOf({
            detected(0.4, AnalysedKind::reflective),       // at the launch: neither found nor extra
            detected(1500.9, AnalysedKind::loss, 150),     // the 0.12 dB splice, 0.9 m off
            detected(2000.0, AnalysedKind::gain, -60),     // nothing there: extra
            detected(2500.0, AnalysedKind::echo),          // echoes are never extra
            detected(3001.5, AnalysedKind::reflective),    // 1.5 m from the connector: too far, and extra
            detected(4500.3, AnalysedKind::loss, 70),      // beside the 0.08 dB splice: not required, not extra
            detected(6000.5, AnalysedKind::fibreEnd, 40),  // the end's loss is no loss difference
            detected(6500.0, AnalysedKind::loss, 300),     // in the noise past the end
            detected(6600.0, AnalysedKind::pastEnd),
        }),
        file);
    const otdr::AnalysisScore& s = scored.score;
    EXPECT_EQ(s.files, 1U);
    EXPECT_EQ(s.required, 3U);  // splice 0.12 dB, connector, end
    EXPECT_EQ(s.found, 2U);
    ASSERT_EQ(scored.missed.size(), 1U);
    EXPECT_EQ(file.trace.events[scored.missed[0]].position, otdr::positionOfMetres(3000.0));
    EXPECT_EQ(s.extra, 2U);
    EXPECT_EQ(scored.extras, (std::vector<std::size_t>{2, 4}));
    EXPECT_EQ(s.beyondEnd, 1U);
    EXPECT_EQ(s.filesWithEnd, 1U);
    EXPECT_EQ(s.endsWithin, 1U);
    EXPECT_EQ(s.endsMissing, 0U);
    EXPECT_EQ(s.lossDifferences, (std::vector<std::int32_t>{150 - 120}));
    EXPECT_EQ(scored.endDifference, otdr::positionOfMetres(6000.5) - file.trace.events.back().position);
}

// One detected event serves one instrument event: the nearer takes it.
TEST(Scorecard, EachDetectionIsFoundOnce) {
    otdr::TraceFile file = shortLinkFile();
    sor::MappedEvent second = file.trace.events[0];  // 0.8 m after the 0.12 dB splice
    second.position += 80;
    second.loss = 200;
    file.trace.events.insert(file.trace.events.begin() + 1, second);
    const otdr::FileScore scored = otdr::scoreAnalysis(analysisOf({detected(1500.6, AnalysedKind::loss, 120)}), file);
    EXPECT_EQ(scored.score.required, 4U);
    EXPECT_EQ(scored.score.found, 1U);
    EXPECT_EQ(scored.missed, (std::vector<std::size_t>{0, 2, 4}));  // the second is nearer
    EXPECT_EQ(scored.score.endsMissing, 1U);
    EXPECT_FALSE(scored.endDifference);
}

// A table whose range ends on the fibre marks that with an event coded out
// of range at the trace's last sample: nothing there to find, so not
// required; a detection beside it is not extra either.
TEST(Scorecard, AnEventOutOfRangeIsNotRequired) {
    otdr::TraceFile file = shortLinkFile();
    sor::MappedEvent outOfRange = file.trace.events[1];  // the connector, coded '1O'
    outOfRange.outOfRange = true;
    outOfRange.position = otdr::positionOfMetres(5000.0);
    file.trace.events.insert(file.trace.events.begin() + 2, outOfRange);
    const otdr::FileScore scored = otdr::scoreAnalysis(analysisOf({detected(5000.2, AnalysedKind::reflective)}), file);
    EXPECT_EQ(scored.score.required, 3U);  // splice 0.12 dB, connector, end
    EXPECT_EQ(scored.missed, (std::vector<std::size_t>{0, 1, 4}));
    EXPECT_EQ(scored.score.extra, 0U);
}

TEST(Scorecard, ANonReflectiveEndWithinHalfAPulse) {
    const struct {
        bool reflectiveEnd;
        double offM;
        bool within;
    } cases[] = {{true, 0.9, true}, {true, 1.4, false}, {false, 1.4, true}, {false, -1.6, false}};
    for (const auto& c : cases) {
        const otdr::TraceFile file = shortLinkFile(c.reflectiveEnd);
        const otdr::FileScore scored =
            otdr::scoreAnalysis(analysisOf({detected(6000.0 + c.offM, AnalysedKind::fibreEnd)}), file);
        EXPECT_EQ(scored.score.endsWithin, c.within ? 1U : 0U) << c.reflectiveEnd << ' ' << c.offM;
        EXPECT_EQ(scored.score.nonReflectiveEnds, c.reflectiveEnd ? 0U : 1U);
        EXPECT_EQ(scored.score.nonReflectiveEndsWithin, !c.reflectiveEnd && c.within ? 1U : 0U);
    }
}

TEST(Scorecard, SumsAndTheMedianLossDifference) {
    otdr::AnalysisScore a, b;
    a.required = 3;
    a.lossDifferences = {-40, 10};
    b.required = 2;
    b.lossDifferences = {5, -20};
    EXPECT_EQ(*a.medianLossDifference(), 25.0);
    a += b;
    EXPECT_EQ(a.required, 5U);
    EXPECT_EQ(*a.medianLossDifference(), 15.0);  // of 5, 10, 20, 40
    EXPECT_FALSE(otdr::AnalysisScore{}.medianLossDifference());
}

TEST(Scorecard, AFileWithoutATableScoresNothing) {
    otdr::FileConvention bare;
    bare.eventTable = false;
    const otdr::TraceFile file = otdrtest::loadedFile(otdr::simulateLink(otdrtest::shortLink()), bare);
    const otdr::FileScore scored = otdr::scoreAnalysis(analysisOf({detected(2000.0, AnalysedKind::loss, 100)}), file);
    EXPECT_EQ(scored.score.files, 0U);
    EXPECT_EQ(scored.score.extra, 0U);
}

TEST(Scorecard, MakerFamilyFromTheSupplierBlock) {
    sor::SorFile file;
    EXPECT_EQ(otdr::makerFamily(file), "(blank) / (blank)");
    file.sup = sor::SupParams{};
    file.sup->supplier = std::string("  Maker  Inc\0", 13);
    file.sup->moduleId = "";
    EXPECT_EQ(otdr::makerFamily(file), "Maker Inc / (blank)");
}

}  // namespace
