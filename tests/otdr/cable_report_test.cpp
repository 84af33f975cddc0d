// A cable's fibres judged from both ends and its splice report, in memory:
// the simulated 864-fibre cable whose every splice is known, a cable whose
// fibres share no closure, and fibres measured from one end only.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include "grouped_fits.h"
#include "otdr/fibre/fibre_trace.h"
#include "otdr/fibre/trace_grouping.h"
#include "otdr/report/cable_report.h"
#include "otdr/report/parallel.h"
#include "otdr/simulate/simulated_cable.h"

namespace otdrtest {
namespace {

using otdr::FibreEnd;

// The cable's traces, each fibre's A->B then its B->A, made on every core.
otdr::LoadedTraces cableTraces(const otdr::SimulatedCable& cable, bool bothEnds = true) {
    const std::size_t perFibre = bothEnds ? 2 : 1;
    std::vector<std::optional<otdr::FibreTrace>> made(cable.fibres.size() * perFibre);
    otdr::forEachParallel(made.size(), 0, [&](std::size_t k) {
        const FibreEnd end = k % perFibre ? FibreEnd::b : FibreEnd::a;
        made[k] = otdr::fibreTraceOf(otdr::cableTraceFile(cable, k / perFibre, end), false);
    });
    otdr::LoadedTraces loaded;
    for (auto& trace : made) {
        loaded.paths.push_back(trace->path);
        loaded.traces.push_back(std::move(*trace));
    }
    return loaded;
}

std::vector<std::pair<std::size_t, std::size_t>> pairsOf(std::size_t fibres) {
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t f = 0; f < fibres; ++f) pairs.emplace_back(2 * f, 2 * f + 1);
    return pairs;
}

const otdr::Limits& defaultLimits() {
    static const otdr::Limits limits = otdr::presetLimits(otdr::kDefaultPreset);
    return limits;
}

// 864 fibres, 1,728 traces of 24 km, closures every 2 to 6 km, each
// fibre's splices within 3 m of its closure, 0.02 to 0.25 dB, across
// backscatter steps of up to 0.4 dB, at 20 dB SNR at the farthest
// closure: every closure found where it is, and every cell the average of
// both ends within 0.01 dB of the splice's true loss, judged against
// the limit.
TEST(CableReport, EveryCellOfTheSimulatedCableIsWithinAHundredthOfADecibelOfTheTruth) {
    otdr::CableModel model;
    const otdr::SimulatedCable cable = otdr::simulatedCable(model);
    ASSERT_GE(cable.closuresM.size(), 3u);
    const otdr::CableReport report =
        otdr::reportLinkedCable(cableTraces(cable), pairsOf(cable.fibres.size()), defaultLimits());
    ASSERT_EQ(report.groups.size(), cable.fibres.size());
    ASSERT_TRUE(report.alone.empty());
    ASSERT_EQ(report.splices.size(), 1u);
    const otdr::SpliceGrid& grid = report.splices.front();
    EXPECT_EQ(grid.wavelengthNm, 1550);
    ASSERT_EQ(grid.closures.size(), cable.closuresM.size()) << grid.note;
    for (std::size_t c = 0; c < grid.closures.size(); ++c) {
        EXPECT_NEAR(grid.closures[c].position / 100.0, cable.closuresM[c], 5.0) << "closure " << c + 1;
        EXPECT_EQ(grid.closures[c].fibres, cable.fibres.size());
    }
    ASSERT_EQ(grid.rows.size(), cable.fibres.size());
    double worst = 0.0;
    std::size_t cells = 0;
    for (std::size_t f = 0; f < grid.rows.size(); ++f) {
        const otdr::SpliceRow& row = grid.rows[f];
        ASSERT_EQ(row.cells.size(), cable.closuresM.size());
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const otdr::SpliceCell& cell = row.cells[c];
            const otdr::FibreJoint& truth = cable.fibres[f].joints[c];
            ASSERT_TRUE(cell.lossDb) << row.fibre << " closure " << c + 1 << ": " << cell.empty;
            const double error = std::abs(*cell.lossDb - truth.lossDb);
            worst = std::max(worst, error);
            ++cells;
            EXPECT_LE(error, 0.01) << row.fibre << " closure " << c + 1 << " at " << truth.positionM << " m: "
                                   << *cell.lossDb << " dB, truly " << truth.lossDb;
            ASSERT_TRUE(cell.verdict);
            EXPECT_EQ(cell.verdict->outcome, otdr::Outcome::pass);
        }
    }
    std::cout << cells << " cells, the worst " << worst << " dB from the truth\n";
}

// A folder of 32 fibres' traces from both ends, no pairs given: each
// fibre's two traces make its group, A->B first, every fit as fitting its
// two traces alone gives it (the folder's fits share the traces'
// measurements).
TEST(CableReport, ACableFolderWithoutPairsGroupsEachFibresTwoEnds) {
    otdr::CableModel model;
    model.fibres = 32;
    const otdr::SimulatedCable cable = otdr::simulatedCable(model);
    const otdr::LoadedTraces loaded = cableTraces(cable);
    const otdr::Grouping grouping = otdr::groupTraces(loaded.traces);
    EXPECT_TRUE(grouping.alone.empty());
    ASSERT_EQ(grouping.groups.size(), cable.fibres.size());
    for (std::size_t f = 0; f < cable.fibres.size(); ++f) {
        const otdr::TraceGroup& group = grouping.groups[f];
        ASSERT_EQ(group.members.size(), 2u) << group.why;
        EXPECT_EQ(group.members[0].trace, 2 * f) << group.why;
        EXPECT_EQ(group.members[1].trace, 2 * f + 1) << group.why;
        EXPECT_EQ(group.members[1].direction, otdr::FibreDirection::bToA) << group.why;
    }
    otdrtest::expectEveryFitOfThePairsAlone(loaded.traces, grouping);
}

// Three fibres from both ends and a fourth from end A only: the three
// make the splice report, the fourth is judged alone and listed with why;
// a cable of one-ended traces alone has no splice report, and says so.
TEST(CableReport, AFibreMeasuredFromOneEndIsJudgedAloneAndKeptOutOfTheSpliceReport) {
    otdr::CableModel model;
    model.fibres = 4;
    model.lengthM = 9000.0;
    const otdr::SimulatedCable cable = otdr::simulatedCable(model);
    otdr::LoadedTraces loaded = cableTraces(cable);
    loaded.traces.pop_back();  // fibre 4's B->A
    loaded.paths.pop_back();
    const otdr::CableReport report = otdr::reportLinkedCable(loaded, pairsOf(3), defaultLimits());
    ASSERT_EQ(report.groups.size(), 3u);
    ASSERT_EQ(report.alone.size(), 1u);
    EXPECT_EQ(report.traces[report.alone.front().trace].path, "SIM-F0004-A.sor");
    ASSERT_EQ(report.fibres.size(), 1u);
    EXPECT_GT(report.fibres.front().acceptance.verdicts.passed, 0u) << "judged as a single trace";
    EXPECT_EQ(report.summary.fibres, 4u);
    EXPECT_EQ(report.summary.rows.back().name, "SIM F0004") << "the groups first";
    ASSERT_EQ(report.splices.size(), 1u);
    EXPECT_EQ(report.splices.front().rows.size(), 3u);
    EXPECT_EQ(report.splices.front().closures.size(), cable.closuresM.size());

    otdr::LoadedTraces oneEnded;
    for (std::size_t k = 0; k < loaded.traces.size(); k += 2) {
        oneEnded.traces.push_back(loaded.traces[k]);
        oneEnded.paths.push_back(loaded.paths[k]);
    }
    const otdr::CableReport alone = otdr::reportLinkedCable(oneEnded, {}, defaultLimits());
    EXPECT_TRUE(alone.groups.empty());
    EXPECT_EQ(alone.fibres.size(), 4u);
    ASSERT_EQ(alone.splices.size(), 1u);
    EXPECT_TRUE(alone.splices.front().rows.empty());
    EXPECT_EQ(alone.splices.front().note, "no fibre measured from both ends: no two of the files make a fibre");
}

}  // namespace
}  // namespace otdrtest
