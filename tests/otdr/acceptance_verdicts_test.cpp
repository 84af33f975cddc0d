// Verdicts: simulated links made to sit just inside and just outside each
// limit; what cannot be judged says why and is never a pass; a cable's
// fibres in sum.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "otdr/acceptance/trace_acceptance.h"
#include "simulated_files.h"

namespace otdrtest {
namespace {

using otdr::EventKind;
using otdr::Outcome;

otdr::Limits limitsOf(const std::string& text) { return otdr::parseLimits(text, "test.toml", otdr::Limits{}); }

// A quiet link of 8 km: a splice at 2 km, a connector at 4 km, a fibre end;
// the backscatter 18 dB below the receiver's full scale (on the level
// scale), so that no reflection of -36 dB or less saturates it.
otdr::LinkModel quietLink() {
    otdr::LinkModel model;
    model.fibreEndM = 8000.0;
    model.rangeM = 9000.0;
    model.spacingM = 1.0;
    model.pulseNs = 100;
    model.startLevelDb = 30.0;
    model.noiseLevelDb = -5.0;
    model.attenuationDbPerKm = 0.35;
    model.fibreEndReflectanceDb = 40.0;
    model.events = {{EventKind::splice, 2000.0, 0.2, std::nullopt}, {EventKind::connector, 4000.0, 0.5, 45.0}};
    model.seed = 5;
    return model;
}

const otdr::Verdict* findVerdict(const otdr::LinkVerdicts& verdicts, const std::string& field) {
    for (const otdr::EventVerdicts& e : verdicts.events)
        for (const otdr::Verdict& v : e.verdicts)
            if (v.field == field) return &v;
    for (const otdr::SectionVerdict& s : verdicts.sections)
        if (s.verdict.field == field) return &s.verdict;
    for (const otdr::Verdict& v : verdicts.link)
        if (v.field == field) return &v;
    return nullptr;
}

otdr::TraceAcceptance accepted(const otdr::LinkModel& model, const otdr::Limits& limits,
                               const otdr::FileConvention& convention = {}) {
    return otdr::acceptTrace(loadedFile(otdr::simulateLink(model), convention), limits);
}

// Each limit with a link a little inside it and one a little outside: the
// margins are a few times the measurement's error at this noise.
TEST(AcceptanceVerdicts, LinksJustInsideAndJustOutsideEachLimit) {
    const otdr::LinkModel base = quietLink();
    const double trueTotal = 0.35 * 8.0 + 0.2 + 0.5;
    const struct {
        const char* field;
        const char* limits;
        std::function<void(otdr::LinkModel&)> inside, outside;
    } cases[] = {
        {"splice.loss_max", "[splice]\nloss_max = 0.3",  //
         [](auto& m) { m.events[0].lossDb = 0.28; }, [](auto& m) { m.events[0].lossDb = 0.32; }},
        {"connector.loss_max", "[connector]\nloss_max = 0.75",  //
         [](auto& m) { m.events[1].lossDb = 0.72; }, [](auto& m) { m.events[1].lossDb = 0.78; }},
        {"connector.reflectance_max", "[connector]\nreflectance_max = -40",  //
         [](auto& m) { m.events[1].reflectanceDb = 41.0; }, [](auto& m) { m.events[1].reflectanceDb = 39.0; }},
        {"section.attenuation_max.1550", "[section]\nattenuation_max = { 1550 = 0.35 }",  //
         [](auto& m) { m.attenuationDbPerKm = 0.34; }, [](auto& m) { m.attenuationDbPerKm = 0.36; }},
        {"link.loss_max", "[link]\nloss_max = 3.5",  //
         [](auto& m) { m.events[0].lossDb = 0.15; }, [](auto& m) { m.events[0].lossDb = 0.25; }},
        // 1 connector x 0.5 + 1 splice x 0.2 + 8 km x 0.35 = the true total, 3.5 dB.
        {"link.budget", "[link.budget]\nconnector = 0.5\nsplice = 0.2\nper_km = { 1550 = 0.35 }",
         [](auto& m) { m.attenuationDbPerKm = 0.34; }, [](auto& m) { m.attenuationDbPerKm = 0.36; }},
        {"link.length_max", "[link]\nlength_max = 8.0",  //
         [](auto& m) { m.fibreEndM = 7990.0; }, [](auto& m) { m.fibreEndM = 8010.0; }},
        {"link.length_min", "[link]\nlength_min = 8.0",  //
         [](auto& m) { m.fibreEndM = 8010.0; }, [](auto& m) { m.fibreEndM = 7990.0; }},
    };
    ASSERT_NEAR(trueTotal, 3.5, 1e-12);
    for (const auto& c : cases) {
        const otdr::Limits limits = limitsOf(c.limits);
        for (const bool inside : {true, false}) {
            otdr::LinkModel model = base;
            (inside ? c.inside : c.outside)(model);
            const otdr::TraceAcceptance a = accepted(model, limits);
            const otdr::Verdict* v = findVerdict(a.verdicts, c.field);
            ASSERT_NE(v, nullptr) << c.field;
            EXPECT_EQ(v->outcome, inside ? Outcome::pass : Outcome::fail)
                << c.field << (inside ? " inside: " : " outside: ") << v->value.value_or(NAN) << " against "
                << v->limit.value_or(NAN) << " " << v->note;
            EXPECT_EQ(v->origin.rfind("test.toml line 2", 0), 0U) << c.field << ": " << v->origin;
            EXPECT_EQ(a.verdicts.outcome, inside ? Outcome::pass : Outcome::fail) << c.field;
        }
    }
}

// The ORL against its minimum, with the link's true ORL known: half a dB
// either side.
TEST(AcceptanceVerdicts, TheOrlJustAboveAndJustBelowItsMinimum) {
    const otdr::SimulatedLink link = otdr::simulateLink(quietLink());
    const double trueOrl = link.trueReturnLossDb(0.0, link.model.fibreEndM + 1.0);
    for (const double offset : {-0.5, 0.5}) {
        const otdr::Limits limits = limitsOf("[link]\norl_min = " + std::to_string(trueOrl + offset));
        const otdr::LinkVerdicts v = otdr::acceptTrace(loadedFile(link), limits).verdicts;
        const otdr::Verdict* orl = findVerdict(v, "link.orl_min");
        ASSERT_NE(orl, nullptr);
        EXPECT_EQ(orl->outcome, offset < 0 ? Outcome::pass : Outcome::fail) << *orl->value << " vs " << trueOrl;
    }
}

// Behind a launch fibre the first connector is measured and judged by its
// own limits, and neither the launch fibre's loss nor its length counts.
TEST(AcceptanceVerdicts, TheFirstConnectorIsJudgedBehindALaunchFibre) {
    otdr::LinkModel model = quietLink();
    model.events.insert(model.events.begin(), {EventKind::connector, 500.0, 0.5, 45.0});
    const otdr::FileConvention launch{otdr::OffsetConvention::userOffset, 0.0, 500.0};
    for (const double limit : {0.45, 0.55}) {
        const otdr::Limits limits =
            limitsOf("[first_connector]\nloss_max = " + std::to_string(limit) + "\n[link]\nlength_max = 7.51");
        const otdr::TraceAcceptance a = accepted(model, limits, launch);
        const otdr::Verdict* first = findVerdict(a.verdicts, "first_connector.loss_max");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->outcome, limit < 0.5 ? Outcome::fail : Outcome::pass) << *first->value;
        EXPECT_EQ(findVerdict(a.verdicts, "link.length_max")->outcome, Outcome::pass) << "7.5 km from the launch fibre";
    }
    // Without one, the first connector is hidden in the front panel's dead zone.
    const otdr::TraceAcceptance bare = accepted(quietLink(), limitsOf("[first_connector]\nloss_max = 0.5"));
    const otdr::Verdict* hidden = findVerdict(bare.verdicts, "first_connector.loss_max");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->outcome, Outcome::notJudged);
    EXPECT_NE(hidden->note.find("no launch fibre"), std::string::npos) << hidden->note;
    EXPECT_EQ(bare.verdicts.outcome, Outcome::notJudged) << "a value not judged leaves the link unaccepted";
}

// What is not measurable is not judged, with its reason: a loss in a
// reflection's dead zone, a wavelength the limits lack, a saturated peak
// that does not already fail.
TEST(AcceptanceVerdicts, WhatCannotBeMeasuredIsNotJudgedWithItsReason) {
    otdr::LinkModel model = quietLink();
    model.wavelengthNm = 1625;
    model.events = {{EventKind::connector, 1000.0, 0.3, 20.0},       // saturates the receiver
                    {EventKind::splice, 1012.0, 0.2, std::nullopt},  // inside the connector's dead zone
                    {EventKind::splice, 4000.0, 0.1, std::nullopt}};
    const otdr::Limits limits = limitsOf(
        "[connector]\nreflectance_max = -15\n[splice]\nloss_max = 0.3\n"
        "[section]\nattenuation_max = { 1550 = 0.4 }");
    const otdr::TraceAcceptance a = accepted(model, limits);
    ASSERT_GE(a.verdicts.events.size(), 3U);
    const otdr::Verdict& reflectance = a.verdicts.events[0].verdicts.at(0);
    EXPECT_EQ(reflectance.outcome, Outcome::notJudged);
    EXPECT_NE(reflectance.note.find("saturated"), std::string::npos) << reflectance.note;
    const otdr::Verdict& inDeadZone = a.verdicts.events[1].verdicts.at(0);
    EXPECT_EQ(inDeadZone.outcome, Outcome::notJudged);
    EXPECT_NE(inDeadZone.note.find("dead zone"), std::string::npos) << inDeadZone.note;
    EXPECT_EQ(a.verdicts.events[2].verdicts.at(0).outcome, Outcome::pass);
    ASSERT_FALSE(a.verdicts.sections.empty());
    for (const otdr::SectionVerdict& s : a.verdicts.sections) {
        EXPECT_EQ(s.verdict.outcome, Outcome::notJudged);
        EXPECT_EQ(s.verdict.note, "no attenuation limit at 1625 nm");
    }
    EXPECT_EQ(a.verdicts.outcome, Outcome::notJudged);

    // A saturated peak already above the limit is a sure failure.
    const otdr::TraceAcceptance sure = accepted(model, limitsOf("[connector]\nreflectance_max = -50"));
    const otdr::Verdict& floor = sure.verdicts.events[0].verdicts.at(0);
    EXPECT_EQ(floor.outcome, Outcome::fail) << floor.note;
    EXPECT_EQ(sure.verdicts.outcome, Outcome::fail);
}

// The rules on values given by hand: a budget lacking a part says which,
// a fixed count replaces the link's, an ORL that is a ceiling fails only
// below its minimum; the worst event is the one nearest its limit
// relative to that limit.
TEST(AcceptanceVerdicts, TheJudgeOnValuesGivenByHand) {
    otdr::LinkValues values;
    values.wavelengthNm = 1550.0;
    values.events = {{1, 0, otdr::EventRole::splice, 100, "", false, std::nullopt, "", false, "", {}, {}},
                     {2, 100000, otdr::EventRole::connector, 500, "", true, 50000, "", false, "", {}, {}},
                     {3, 200000, otdr::EventRole::splice, std::nullopt, "in the dead zone of the event before", false,
                      std::nullopt, "", false, "", {}, {}}};
    values.endToEndLoss = 2000;
    values.length = 400000;  // 4 km
    values.orl = 29000;
    values.orlOverstated = true;
    values.connectors = 1;
    values.splices = 2;

    // A value equal to its limit, as people read both, passes.
    EXPECT_EQ(otdr::judgeLink(values, limitsOf("[splice]\nloss_max = 0.1")).events[0].verdicts.at(0).outcome,
              Outcome::pass);

    const otdr::Limits noSplice = limitsOf("[link.budget]\nconnector = 0.75\nper_km = { 1550 = 0.3 }");
    const otdr::Verdict lacking = otdr::judgeLink(values, noSplice).link.at(0);
    EXPECT_EQ(lacking.outcome, Outcome::notJudged);
    EXPECT_EQ(lacking.note, "no budget: no splice allowance (link.budget.splice)");

    // 1 x 0.75 + 0 x 0.3 + 4 km x 0.3 = 1.95 dB: the loss of 2 dB fails it.
    const otdr::Limits fixedCount =
        limitsOf("[link.budget]\nconnector = 0.75\nsplice = 0.3\nsplices = 0\nper_km = { 1550 = 0.3 }");
    const otdr::Verdict budget = otdr::judgeLink(values, fixedCount).link.at(0);
    EXPECT_EQ(budget.limit, 1.95);
    EXPECT_EQ(budget.outcome, Outcome::fail);
    EXPECT_EQ(budget.note, "1 connector x 0.75 dB + 0 splices x 0.3 dB + 4 km x 0.3 dB/km");

    for (const auto& [minimum, outcome] : {std::pair{30.0, Outcome::fail}, std::pair{28.0, Outcome::notJudged}}) {
        const otdr::Verdict orl =
            otdr::judgeLink(values, limitsOf("[link]\norl_min = " + std::to_string(minimum))).link.at(0);
        EXPECT_EQ(orl.outcome, outcome) << minimum << ": " << orl.note;
    }

    // The splice uses a third of its limit, the connector's loss two thirds
    // and its reflectance -50 against -35 less: the connector's loss is the worst.
    const otdr::LinkVerdicts judged =
        otdr::judgeLink(values, limitsOf("[splice]\nloss_max = 0.3\n[connector]\nloss_max = 0.75\n"
                                         "reflectance_max = -35"));
    ASSERT_TRUE(judged.worst);
    EXPECT_EQ(judged.worst->event, 1U);
    EXPECT_EQ(judged.events[1].verdicts[judged.worst->verdict].quantity, "loss");
    EXPECT_EQ(judged.events[2].verdicts.at(0).note, "in the dead zone of the event before");
    EXPECT_EQ(judged.outcome, Outcome::notJudged);
    EXPECT_EQ(judged.passed, 3U);
    EXPECT_EQ(judged.notJudged, 1U);
}

// The header is the file's: identifiers, locations, operator, date and
// acquisition; a text in a legacy code page keeps what is UTF-8.
TEST(AcceptanceVerdicts, TheHeaderComesFromTheFile) {
    sor::SorFile file = otdr::simulatedSorFile(otdr::simulateLink(quietLink()));
    file.gen->cableId = "  K-12 ";
    file.gen->fiberId = "F\xCE\xCC 7 \xC3\xA9";  // two bytes of cp1251, then an e acute in UTF-8
    file.gen->originatingLocation = "Hall A";
    file.gen->terminatingLocation = "Hall B";
    file.gen->operatorName = "J. Doe";
    file.fxd->dateTime = 1557237780;  // 2019-05-07 14:03 UTC
    const otdr::TraceFile loaded = otdr::loadTraceBytes("cable/k12-7.sor", sor::writeSor(file).bytes);
    const otdr::FibreHeader header = otdr::fibreHeaderOf(loaded);
    EXPECT_EQ(header.cableId, "K-12");
    EXPECT_EQ(header.fibreId, "F\xEF\xBF\xBD\xEF\xBF\xBD 7 \xC3\xA9");
    EXPECT_EQ(header.locationA, "Hall A");
    EXPECT_EQ(header.locationB, "Hall B");
    EXPECT_EQ(header.operatorName, "J. Doe");
    ASSERT_TRUE(header.dateTime);
    EXPECT_EQ(otdr::formatDateTime(*header.dateTime), "2019-05-07 14:03 UTC");
    EXPECT_EQ(header.instrument, "otdrmeas simulator");
    EXPECT_EQ(header.acquisition.pulseWidthNs, 100);
    ASSERT_TRUE(header.rangeKm);
    EXPECT_NEAR(*header.rangeKm, 9.0, 0.01);
    EXPECT_EQ(otdr::fibreName(header, loaded.path), "K-12 " + header.fibreId);
    EXPECT_EQ(otdr::fibreName(otdr::FibreHeader{}, loaded.path), "k12-7.sor");
}

// A cable's sum counts its fibres by outcome and keeps each one's worst event.
TEST(AcceptanceVerdicts, ACableSumCountsItsFibres) {
    const otdr::Limits limits = limitsOf("[splice]\nloss_max = 0.3");
    otdr::LinkValues values;
    values.wavelengthNm = 1310.0;
    std::vector<otdr::FibreSummary> rows;
    for (const std::optional<std::int32_t> loss :
         {std::optional<std::int32_t>(100), std::optional<std::int32_t>(400), std::optional<std::int32_t>()}) {
        values.events = {
            {1, 5000, otdr::EventRole::splice, loss, loss ? "" : "no line", false, std::nullopt, "", false, "", {}, {}}};
        rows.push_back(otdr::fibreSummary("f.sor", "fibre", otdr::judgeLink(values, limits)));
    }
    const otdr::CableSummary sum = otdr::summariseCable(rows, 2);
    EXPECT_EQ(sum.fibres, 3U);
    EXPECT_EQ(sum.passed, 1U);
    EXPECT_EQ(sum.failed, 1U);
    EXPECT_EQ(sum.notJudged, 1U);
    EXPECT_EQ(sum.unreadable, 2U);
    EXPECT_EQ(sum.events, 3U);
    EXPECT_EQ(sum.verdictsFailed, 1U);
    ASSERT_TRUE(sum.rows[1].worstVerdict);
    EXPECT_EQ(sum.rows[1].worstVerdict->value, 0.4);
    EXPECT_FALSE(sum.rows[2].worstVerdict) << "nothing judged, nothing worst";
}

}  // namespace
}  // namespace otdrtest
