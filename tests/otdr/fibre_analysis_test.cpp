// One fibre's traces analysed together, on simulated links whose truth is
// known: the average of both ends through segments of different
// backscatter, bends that grow with the wavelength, launch and receive
// fibres kept out of the span, events one end cannot see, and the
// grouping of several fibres' traces.
#include "otdr/fibre/fibre_analysis.h"

#include <gtest/gtest.h>

#include <cmath>

#include "grouped_fits.h"
#include "otdr/fibre/trace_grouping.h"
#include "otdr/simulate/fibre_link.h"
#include "simulated_files.h"

namespace otdrtest {
namespace {

using otdr::EventKind;
using otdr::FibreEnd;
using otdr::FibreJoint;

// A 10 km fibre measured under 100 ns at 1 m, the noise set for a local
// SNR of `snrDb` at `worstM` from the measuring end, by the simulator
// calibrated on real traces (the front panel's reflection, the receiver's
// rounding and settling, its noise and floor).
otdr::LinkModel instrument(std::int32_t wavelengthNm, double snrDb, double worstM, std::uint64_t seed) {
    otdr::LinkModel model;
    model.rangeM = 12000.0;
    model.spacingM = 1.0;
    model.pulseNs = 100;
    model.wavelengthNm = wavelengthNm;
    model.attenuationDbPerKm = wavelengthNm < 1400 ? 0.33 : 0.19;
    model.noiseLevelDb = otdr::noiseLevelForSnr(model.startLevelDb - model.attenuationDbPerKm * worstM / 1000.0, snrDb);
    model.seed = seed;
    return otdr::calibrated(model);
}

otdr::FibreTrace traceFrom(const otdr::FibreLinkModel& fibre, FibreEnd end, const otdr::LinkModel& instrument,
                           const std::string& name) {
    otdr::TraceFile file = loadedFile(otdr::simulateFromEnd(fibre, end, instrument));
    file.path = name;
    return otdr::fibreTraceOf(std::move(file), false);
}

// The event of the combined table nearest a position, metres on end A's axis.
const otdr::FibreEvent& eventAt(const otdr::FibreAnalysis& analysis, double metres) {
    const auto distance = [&](const otdr::FibreEvent& e) { return std::abs(e.position / 100.0 - metres); };
    const otdr::FibreEvent* nearest = &analysis.events.front();
    for (const otdr::FibreEvent& e : analysis.events)
        if (distance(e) < distance(*nearest)) nearest = &e;
    EXPECT_LT(distance(*nearest), 15.0) << "no event near " << metres << " m";
    return *nearest;
}

otdr::FibreAnalysis analysedAlone(const std::vector<otdr::FibreTrace>& traces, const otdr::FibreOptions& options = {}) {
    const otdr::Grouping grouping = otdr::groupTraces(traces);
    EXPECT_EQ(grouping.groups.size(), 1u);
    EXPECT_TRUE(grouping.alone.empty());
    if (grouping.groups.empty()) return {};
    EXPECT_EQ(grouping.groups.front().members.size(), traces.size()) << grouping.groups.front().why;
    return otdr::analyseFibre(traces, grouping.groups.front(), options);
}

// Segments of different backscatter: one end reads a gain, the other too
// much loss; their average is the joint's true loss, their half-difference
// the backscatter step, at 20 dB SNR.
TEST(FibreAnalysis, BothEndsAverageToTheTrueLossAcrossABackscatterStep) {
    otdr::FibreLinkModel fibre;
    fibre.lengthM = 10000.0;
    fibre.joints = {{EventKind::splice, 4000.0, 0.05, {}, std::nullopt},
                    {EventKind::splice, 7000.0, 0.10, {}, std::nullopt}};
    fibre.segmentBackscatterDb = {80.0, 80.4, 79.8};  // steps of +0.2 and -0.3 dB on the trace from end A
    const std::vector<otdr::FibreTrace> traces = {
        traceFrom(fibre, FibreEnd::a, instrument(1550, 20.0, 7000.0, 3), "a.sor"),
        traceFrom(fibre, FibreEnd::b, instrument(1550, 20.0, 6000.0, 4), "b.sor")};
    const otdr::FibreAnalysis analysis = analysedAlone(traces);
    ASSERT_FALSE(analysis.events.empty());
    EXPECT_EQ(analysis.group.members[1].direction, otdr::FibreDirection::bToA);

    struct Truth {
        double positionM, lossDb, stepDb;  // stepDb: the half-difference A->B less B->A
    };
    for (const Truth& truth : {Truth{4000.0, 0.05, 0.2}, Truth{7000.0, 0.10, -0.3}}) {
        const otdr::EventAtWavelength& at = eventAt(analysis, truth.positionM).wavelengths.front();
        ASSERT_EQ(at.seenFrom, otdr::SeenFrom::both) << truth.positionM;
        ASSERT_TRUE(at.lossDb && at.asymmetryDb);
        EXPECT_NEAR(*at.lossDb, truth.lossDb, 0.01) << truth.positionM;
        EXPECT_NEAR(*at.asymmetryDb, truth.stepDb, 0.02) << truth.positionM;
        // One end alone is wrong by the step, one way or the other.
        EXPECT_NEAR(*at.ab->loss / 1000.0, truth.lossDb + truth.stepDb, 0.02);
        EXPECT_NEAR(*at.ba->loss / 1000.0, truth.lossDb - truth.stepDb, 0.02);
    }
    EXPECT_LT(*eventAt(analysis, 4000.0).wavelengths.front().ba->loss, 0) << "end B reads a gain";
    EXPECT_LT(*eventAt(analysis, 7000.0).wavelengths.front().ab->loss, 0) << "end A reads a gain";
}

// A bend loses more at the longer wavelength; a splice does not. The bend
// is flagged at the default 0.5 dB, not at a threshold above its excess.
TEST(FibreAnalysis, ABendIsFlaggedWhereTheLossGrowsWithTheWavelength) {
    otdr::FibreLinkModel fibre;
    fibre.lengthM = 10000.0;
    fibre.joints = {{EventKind::splice, 3000.0, 0.08, {}, std::nullopt},
                    {EventKind::splice, 6000.0, 0.10, {{1310, 0.10}, {1550, 0.90}}, std::nullopt}};
    std::vector<otdr::FibreTrace> traces;
    for (const std::int32_t wavelength : {1310, 1550})
        for (const FibreEnd end : {FibreEnd::a, FibreEnd::b})
            traces.push_back(traceFrom(fibre, end, instrument(wavelength, 25.0, 7000.0, traces.size() + 1),
                                       std::to_string(wavelength) + (end == FibreEnd::a ? "a" : "b") + ".sor"));
    otdr::FibreAnalysis analysis = analysedAlone(traces);
    ASSERT_EQ(analysis.wavelengths, (std::vector<std::int32_t>{1310, 1550}));
    const otdr::FibreEvent& splice = eventAt(analysis, 3000.0);
    const otdr::FibreEvent& bend = eventAt(analysis, 6000.0);
    EXPECT_FALSE(splice.bend);
    ASSERT_TRUE(splice.lossDifferenceDb);
    EXPECT_NEAR(*splice.lossDifferenceDb, 0.0, 0.02);
    EXPECT_TRUE(bend.bend);
    ASSERT_TRUE(bend.lossDifferenceDb);
    EXPECT_NEAR(*bend.lossDifferenceDb, 0.8, 0.03);
    for (const otdr::EventAtWavelength& at : bend.wavelengths) EXPECT_EQ(at.seenFrom, otdr::SeenFrom::both);

    otdr::FibreOptions higher;
    higher.bendThresholdDb = 1.0;
    const otdr::Grouping grouping = otdr::groupTraces(traces);
    analysis = otdr::analyseFibre(traces, grouping.groups.front(), higher);
    EXPECT_FALSE(eventAt(analysis, 6000.0).bend);

    // Healthy fibre attenuates less at 1550 nm: no section is bent. Fibre
    // bent along its length attenuates more there than at 1310 nm.
    for (const otdr::FibreSection& section : analysis.sections) {
        EXPECT_FALSE(section.bend);
        if (section.attenuationRatio) {
            EXPECT_NEAR(*section.attenuationRatio, 0.19 / 0.33, 0.05);
        }
    }
    fibre.attenuationByWavelength = {{1550, 0.40}};
    std::vector<otdr::FibreTrace> bent;
    for (const std::int32_t wavelength : {1310, 1550})
        bent.push_back(traceFrom(fibre, FibreEnd::a, instrument(wavelength, 25.0, 7000.0, bent.size() + 9),
                                 std::to_string(wavelength) + "-bent.sor"));
    const otdr::FibreAnalysis alongTheFibre = analysedAlone(bent);
    int bentSections = 0;
    for (const otdr::FibreSection& section : alongTheFibre.sections) {
        if (!section.attenuationRatio) continue;
        ++bentSections;
        EXPECT_TRUE(section.bend) << section.from;
        EXPECT_NEAR(*section.attenuationRatio, 0.40 / 0.33, 0.05);
    }
    EXPECT_GE(bentSections, 2);
}

// Launch and receive fibres of 1 km at both ends: found where each meets
// the link, their connectors measured from the fibres' backscatter, and
// kept out of the span's loss and length.
TEST(FibreAnalysis, LaunchAndReceiveFibresAreFoundAndKeptOutOfTheSpan) {
    otdr::FibreLinkModel fibre;
    fibre.lengthM = 10000.0;
    fibre.joints = {{EventKind::connector, 1000.0, 0.30, {}, 50.0},
                    {EventKind::splice, 5000.0, 0.10, {}, std::nullopt},
                    {EventKind::connector, 9000.0, 0.40, {}, 48.0}};
    const std::vector<otdr::FibreTrace> traces = {
        traceFrom(fibre, FibreEnd::a, instrument(1550, 30.0, 9000.0, 5), "a.sor"),
        traceFrom(fibre, FibreEnd::b, instrument(1550, 30.0, 9000.0, 6), "b.sor")};
    otdr::FibreAnalysis analysis = analysedAlone(traces);
    ASSERT_TRUE(analysis.launch.connector && analysis.receive.connector) << analysis.launch.why;
    EXPECT_NEAR(analysis.events[*analysis.launch.connector].position / 100.0, 1000.0, 2.0);
    EXPECT_NEAR(analysis.events[*analysis.receive.connector].position / 100.0, 9000.0, 2.0);
    EXPECT_NEAR(analysis.launch.lengthM, 1000.0, 2.0);
    EXPECT_NEAR(analysis.receive.lengthM, 1000.0, 2.0);
    for (std::size_t k = 0; k < analysis.events.size(); ++k) {
        const std::int32_t at = analysis.events[k].position;
        const otdr::FibreRole expected = at < 90000    ? otdr::FibreRole::launchFibre
                                         : at < 110000 ? otdr::FibreRole::launchConnector
                                         : at < 890000 ? otdr::FibreRole::link
                                         : at < 910000 ? otdr::FibreRole::receiveConnector
                                                       : otdr::FibreRole::receiveFibre;
        EXPECT_EQ(analysis.events[k].role, expected) << at;
    }

    const otdr::LinkAtWavelength& link = analysis.links.front();
    const double spanLoss = 0.30 + 0.10 + 0.40 + 0.19 * 8.0;
    ASSERT_TRUE(link.endToEndAbDb && link.endToEndBaDb && link.endToEndDb);
    EXPECT_NEAR(*link.endToEndDb, spanLoss, 0.03);
    EXPECT_NEAR(*link.endToEndAbDb, spanLoss, 0.05);
    EXPECT_NEAR(*link.endToEndBaDb, spanLoss, 0.05);
    ASSERT_TRUE(link.lengthM && link.fibreLengthAbM && link.fibreLengthBaM);
    EXPECT_NEAR(*link.lengthM, 8000.0, 2.0);
    EXPECT_NEAR(*link.fibreLengthAbM, 10000.0, 2.0);
    ASSERT_TRUE(link.firstConnectorLossDb && link.lastConnectorLossDb);
    EXPECT_NEAR(*link.firstConnectorLossDb, 0.30, 0.02);
    EXPECT_NEAR(*link.lastConnectorLossDb, 0.40, 0.02);
    ASSERT_TRUE(link.orlAbDb && link.orlBaDb);

    // Set by hand: by length (the connector within the tolerance of it, or a
    // point where none lies), by event number, or none.
    otdr::FibreOptions set;
    set.launch = {otdr::EndFibreSetting::How::length, 1003.0, 0};
    set.receive = {otdr::EndFibreSetting::How::none, 0.0, 0};
    const otdr::TraceGroup& group = analysis.group;
    otdr::FibreAnalysis byHand = otdr::analyseFibre(traces, group, set);
    ASSERT_TRUE(byHand.launch.connector);
    EXPECT_EQ(byHand.events[*byHand.launch.connector].position, analysis.events[*analysis.launch.connector].position);
    EXPECT_FALSE(byHand.receive.connector);
    EXPECT_NEAR(*byHand.links.front().endToEndDb, 0.30 + 0.10 + 0.40 + 0.19 * 9.0, 0.04) << "to the fibre's end";

    set.launch = {otdr::EndFibreSetting::How::length, 2500.0, 0};
    byHand = otdr::analyseFibre(traces, group, set);
    ASSERT_TRUE(byHand.launch.connector);
    EXPECT_EQ(byHand.events.size(), analysis.events.size() + 1) << "a point added at 2.5 km";
    EXPECT_NEAR(byHand.events[*byHand.launch.connector].position / 100.0, 2500.0, 0.5);

    set.launch = {otdr::EndFibreSetting::How::event, 0.0, *analysis.launch.connector + 1};
    byHand = otdr::analyseFibre(traces, group, set);
    EXPECT_EQ(byHand.launch.connector, analysis.launch.connector);
    set.launch.event = 99;
    EXPECT_FALSE(otdr::analyseFibre(traces, group, set).launch.connector);
}

// A splice 40 m from end B lies in the first dead zone of B's 1 us trace
// (2 pulses and 5 samples: 205 m), before any line can be fitted: seen from
// A alone, with A's value. A's own fibre end is seen from A alone, by its
// reflectance.
TEST(FibreAnalysis, AnEventInOneEndsDeadZoneIsSeenFromTheOtherEndOnly) {
    otdr::FibreLinkModel fibre;
    fibre.lengthM = 10000.0;
    fibre.joints = {{EventKind::splice, 5000.0, 0.15, {}, std::nullopt},
                    {EventKind::splice, 9960.0, 0.20, {}, std::nullopt}};
    otdr::LinkModel shortPulse = instrument(1550, 30.0, 9960.0, 7);
    shortPulse.pulseNs = 30;
    otdr::LinkModel longPulse = instrument(1550, 30.0, 5000.0, 8);
    longPulse.pulseNs = 1000;
    const std::vector<otdr::FibreTrace> traces = {traceFrom(fibre, FibreEnd::a, shortPulse, "a.sor"),
                                                  traceFrom(fibre, FibreEnd::b, longPulse, "b.sor")};
    const otdr::FibreAnalysis analysis = analysedAlone(traces);
    const otdr::EventAtWavelength& near = eventAt(analysis, 9960.0).wavelengths.front();
    EXPECT_EQ(near.seenFrom, otdr::SeenFrom::endA);
    ASSERT_TRUE(near.lossDb && near.ab->loss);
    EXPECT_FALSE(near.ba->seen);
    EXPECT_FALSE(near.asymmetryDb);
    EXPECT_EQ(*near.lossDb, *near.ab->loss / 1000.0);
    EXPECT_NEAR(*near.lossDb, 0.20, 0.03);
    EXPECT_EQ(eventAt(analysis, 5000.0).wavelengths.front().seenFrom, otdr::SeenFrom::both);
    const otdr::EventAtWavelength& end = eventAt(analysis, 10000.0).wavelengths.front();
    EXPECT_FALSE(end.lossDb);
    ASSERT_TRUE(end.ab->reflectance);
    EXPECT_EQ(end.seenFrom, otdr::SeenFrom::endA);
}

// Several fibres' traces in one heap: each fibre's two ends go together,
// a third trace of one end and wavelength stays alone, and a fibre of
// another length joins none.
TEST(TraceGrouping, EachFibresTracesGoTogetherAndNoOthers) {
    otdr::FibreLinkModel first;
    first.lengthM = 10000.0;
    // Not symmetric: a connector at 2 km and a splice at 6 km would mirror
    // onto themselves about 6 km, as if measured through a 2 km launch
    // fibre from either end.
    first.joints = {{EventKind::connector, 2000.0, 0.3, {}, 50.0}, {EventKind::splice, 7000.0, 0.2, {}, std::nullopt}};
    otdr::FibreLinkModel second;
    second.lengthM = 8500.0;
    second.joints = {{EventKind::splice, 3000.0, 0.25, {}, std::nullopt},
                     {EventKind::connector, 5000.0, 0.4, {}, 45.0}};
    const std::vector<otdr::FibreTrace> traces = {
        traceFrom(first, FibreEnd::a, instrument(1550, 30.0, 6000.0, 11), "first-a.sor"),
        traceFrom(second, FibreEnd::b, instrument(1550, 30.0, 5500.0, 12), "second-b.sor"),
        traceFrom(first, FibreEnd::b, instrument(1550, 30.0, 8000.0, 13), "first-b.sor"),
        traceFrom(second, FibreEnd::a, instrument(1550, 30.0, 5000.0, 14), "second-a.sor"),
        traceFrom(first, FibreEnd::a, instrument(1550, 30.0, 6000.0, 15), "first-a-again.sor"),
    };
    const otdr::Grouping grouping = otdr::groupTraces(traces);
    ASSERT_EQ(grouping.groups.size(), 2u);
    const auto members = [&](const otdr::TraceGroup& group) {
        std::vector<std::size_t> out;
        for (const otdr::GroupMember& m : group.members) out.push_back(m.trace);
        return out;
    };
    EXPECT_EQ(members(grouping.groups[0]), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(members(grouping.groups[1]), (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(grouping.groups[1].members[1].direction, otdr::FibreDirection::bToA);
    ASSERT_EQ(grouping.alone.size(), 1u);
    EXPECT_EQ(grouping.alone.front().trace, 4u);
    EXPECT_NE(grouping.alone.front().why.find("better fit"), std::string::npos) << grouping.alone.front().why;
    EXPECT_NE(grouping.groups[0].why.find("mirrored"), std::string::npos);

    // A file saved again (its samples the same) is its original, not a trace of its own.
    std::vector<otdr::FibreTrace> withCopy = traces;
    withCopy.push_back(traces[2]);
    withCopy.back().path = "first-b-saved-again.sor";
    const otdr::Grouping again = otdr::groupTraces(withCopy);
    ASSERT_EQ(again.groups.size(), 2u);
    ASSERT_EQ(again.alone.size(), 2u);
    EXPECT_EQ(again.alone.back().trace, 5u);
    EXPECT_NE(again.alone.back().why.find("the same samples as first-b.sor"), std::string::npos)
        << again.alone.back().why;
}

// A trace fitted first to another fibre with a splice more, then to its
// own far end: the extra splice bounds its first splice's line in the
// first fit only, so the second fit measures it anew (each fit tells what
// it would alone).
TEST(TraceGrouping, AFitMeasuresATracesEventsBetweenTheNeighboursItsPairGives) {
    otdr::FibreLinkModel fibre;
    fibre.lengthM = 10000.0;
    fibre.joints = {{EventKind::splice, 2000.0, 0.1, {}, std::nullopt},
                    {EventKind::splice, 7500.0, 0.3, {}, std::nullopt}};
    otdr::FibreLinkModel other = fibre;
    other.joints.insert(other.joints.begin() + 1, {EventKind::splice, 2600.0, 0.2, {}, std::nullopt});
    std::vector<otdr::FibreTrace> traces = {
        traceFrom(fibre, FibreEnd::a, instrument(1550, 30.0, 8000.0, 21), "fibre-a.sor"),
        traceFrom(other, FibreEnd::b, instrument(1550, 30.0, 8000.0, 22), "other-b.sor"),
        traceFrom(fibre, FibreEnd::b, instrument(1550, 30.0, 8000.0, 23), "fibre-b.sor"),
    };
    for (std::size_t t = 0; t < traces.size(); ++t) traces[t].witness.fibreId = t == 1 ? "F2" : "F1";
    const otdr::Grouping grouping = otdr::groupTraces(traces);
    ASSERT_EQ(grouping.groups.size(), 1u);
    ASSERT_EQ(grouping.groups[0].members.size(), 2u);
    EXPECT_EQ(grouping.groups[0].members[1].trace, 2u) << grouping.groups[0].why;
    expectEveryFitOfThePairsAlone(traces, grouping);
}

// What the fibre ids say: their numbers, with any leading zeros.
TEST(TraceGrouping, FibreNumbers) {
    struct Case {
        const char* id;
        const char* number;
    };
    for (const Case& c : {Case{"ELMMIL0005", "5"}, Case{"MILELM0005", "5"}, Case{"Fiber1", "1"}, Case{"seed 12", "12"},
                          Case{"K1 AB", "1"}, Case{" ", ""}, Case{"0", ""}, Case{"", ""}})
        EXPECT_EQ(otdr::fibreNumber(c.id), c.number) << c.id;
}

// An alignment and its inverse undo each other, mirrored or not, and
// compose as the positions do.
TEST(TraceAlignment, AlignmentsInvertAndCompose) {
    for (const otdr::Alignment a : {otdr::Alignment{false, 12345}, otdr::Alignment{true, 700000}}) {
        for (const std::int32_t x : {0, 100, -5000, 999999}) {
            EXPECT_EQ(a.inverse().toReference(a.toReference(x)), x);
            EXPECT_EQ(a.fromReference(a.toReference(x)), x);
            const otdr::Alignment b{true, 250};
            EXPECT_EQ(a.followedBy(b).toReference(x), b.toReference(a.toReference(x)));
        }
    }
}

// A joint's loss and the segments' backscatter from each end, as the
// trace shows them.
TEST(FibreLinkModel, EachEndSeesTheJointPlusTheBackscatterStep) {
    otdr::FibreLinkModel fibre;
    fibre.lengthM = 10000.0;
    fibre.joints = {{EventKind::connector, 2000.0, 0.3, {{1550, 0.5}}, 50.0},
                    {EventKind::splice, 6000.0, 0.05, {}, std::nullopt}};
    fibre.segmentBackscatterDb = {80.0, 80.0, 81.0};
    otdr::LinkModel instrumentModel;
    instrumentModel.wavelengthNm = 1550;
    const otdr::LinkModel fromA = otdr::linkFromEnd(fibre, FibreEnd::a, instrumentModel);
    const otdr::LinkModel fromB = otdr::linkFromEnd(fibre, FibreEnd::b, instrumentModel);
    ASSERT_EQ(fromA.events.size(), 2u);
    EXPECT_EQ(fromA.events[0].lossDb, 0.5);
    EXPECT_DOUBLE_EQ(fromA.events[1].lossDb, 0.55);
    EXPECT_EQ(fromA.events[1].kind, EventKind::splice);
    EXPECT_EQ(fromB.events[0].positionM, 4000.0);
    EXPECT_DOUBLE_EQ(fromB.events[0].lossDb, -0.45);
    EXPECT_EQ(fromB.events[0].kind, EventKind::gain);
    EXPECT_EQ(fromB.events[1].positionM, 8000.0);
    EXPECT_EQ(fromB.startLevelDb, instrumentModel.startLevelDb - 0.5) << "a segment that backscatters less";
    fibre.segmentBackscatterDb.pop_back();
    EXPECT_THROW(otdr::linkFromEnd(fibre, FibreEnd::a, instrumentModel), std::invalid_argument);
}

}  // namespace
}  // namespace otdrtest

namespace otdrtest {
namespace {

// The launch and receive settings as people write them.
TEST(FibreOptions, EndFibreSettingsAsPeopleWriteThem) {
    using How = otdr::EndFibreSetting::How;
    struct Case {
        const char* text;
        std::optional<How> how;
        double lengthM;
        std::size_t event;
    };
    for (const Case& c :
         {Case{"auto", How::find, 0.0, 0}, Case{"none", How::none, 0.0, 0}, Case{"3", How::event, 0.0, 3},
          Case{"1000m", How::length, 1000.0, 0}, Case{"1.5km", How::length, 1500.0, 0}, Case{"0m", How::length, 0.0, 0},
          Case{"0", std::nullopt, 0.0, 0}, Case{"2.5", std::nullopt, 0.0, 0}, Case{"1km5", std::nullopt, 0.0, 0},
          Case{"-1m", std::nullopt, 0.0, 0}, Case{"2000km", std::nullopt, 0.0, 0}, Case{"soon", std::nullopt, 0.0, 0},
          Case{"", std::nullopt, 0.0, 0}}) {
        const auto setting = otdr::endFibreSettingOf(c.text);
        ASSERT_EQ(setting.has_value(), c.how.has_value()) << c.text;
        if (!setting) continue;
        EXPECT_EQ(setting->how, *c.how) << c.text;
        EXPECT_EQ(setting->lengthM, c.lengthM) << c.text;
        EXPECT_EQ(setting->event, c.event) << c.text;
    }
}

}  // namespace
}  // namespace otdrtest
