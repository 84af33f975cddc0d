// The splice report's grid: closures found where the fibres' splices line
// up (or given), each cell the bidirectional average judged, an empty one
// saying why; a cable without closures says so.
#include "otdr/acceptance/splice_grid.h"

#include <gtest/gtest.h>

namespace {

using otdr::FibreSplices;
using otdr::SpliceReading;

SpliceReading both(double km, double ab, double ba) {
    return {static_cast<std::int32_t>(km * 100000.0), ab, ba, (ab + ba) / 2.0, false};
}

otdr::Limits spliceLimit(double db) { return otdr::parseLimits("[splice]\nloss_max = " + std::to_string(db), "t", {}); }

// Three fibres spliced at 2 and 5 km (a few metres apart from fibre to
// fibre); one has a splice of its own at 3.3 km, one misses the 5 km
// splice, one sees the 2 km splice from one end only.
std::vector<FibreSplices> cable() {
    return {
        {"1", "a1+b1", 1550.0, {both(2.0, 0.12, 0.06), both(3.3, 0.2, 0.2), both(5.0, 0.05, 0.03)}},
        {"2", "a2+b2", 1550.0, {both(2.003, 0.31, 0.35), both(4.998, 0.1, 0.08)}},
        {"3", "a3+b3", 1550.0, {{199800, 0.09, std::nullopt, 0.09, false}}},
    };
}

TEST(SpliceGrid, ClosuresAreTheSplicesTheFibresShare) {
    const otdr::SpliceGrid grid = otdr::spliceGrid(cable(), spliceLimit(0.3));
    ASSERT_EQ(grid.closures.size(), 2U) << "the 3.3 km splice is one fibre's only";
    EXPECT_EQ(grid.closures[0].position, 200000);  // the median of 199800, 200000, 200300
    EXPECT_EQ(grid.closures[0].fibres, 3U);
    EXPECT_EQ(grid.closures[1].fibres, 2U);
    EXPECT_TRUE(grid.note.empty());

    const otdr::SpliceCell& averaged = grid.rows[0].cells[0];
    ASSERT_TRUE(averaged.lossDb);
    EXPECT_DOUBLE_EQ(*averaged.lossDb, 0.09);
    EXPECT_EQ(averaged.verdict->outcome, otdr::Outcome::pass);
    EXPECT_EQ(grid.rows[1].cells[0].verdict->outcome, otdr::Outcome::fail);  // 0.33 dB

    const otdr::SpliceCell& oneEnd = grid.rows[2].cells[0];
    EXPECT_FALSE(oneEnd.lossDb);
    EXPECT_EQ(oneEnd.lossAbDb, 0.09);
    EXPECT_EQ(oneEnd.empty, "only one direction (A->B)");
    EXPECT_EQ(oneEnd.verdict->outcome, otdr::Outcome::notJudged) << "one direction is never a pass";
    const otdr::SpliceCell& missing = grid.rows[2].cells[1];
    EXPECT_EQ(missing.empty, "not seen");
    EXPECT_EQ(missing.verdict->outcome, otdr::Outcome::notJudged);

    const otdr::ClosureSummary& first = grid.summary[0];
    EXPECT_EQ(first.averaged, 2U);
    EXPECT_DOUBLE_EQ(*first.meanDb, (0.09 + 0.33) / 2.0);
    EXPECT_DOUBLE_EQ(*first.worstDb, 0.33);
    EXPECT_EQ(first.worstFibre, 1U);
    EXPECT_EQ(first.overLimit, 1U);
    EXPECT_EQ(first.oneDirection, 1U);
    EXPECT_EQ(grid.summary[1].notSeen, 1U);
}

// Closures given by the user stand where given, whether a fibre shows an
// event there or not.
TEST(SpliceGrid, GivenClosuresStandWhereGiven) {
    otdr::ClosureOptions options;
    options.positions = {330000, 200000};
    const otdr::SpliceGrid grid = otdr::spliceGrid(cable(), spliceLimit(0.3), options);
    ASSERT_EQ(grid.closures.size(), 2U);
    EXPECT_EQ(grid.closures[0].position, 200000);
    EXPECT_TRUE(grid.closures[1].given);
    EXPECT_EQ(grid.closures[1].fibres, 1U);
    EXPECT_DOUBLE_EQ(*grid.rows[0].cells[1].lossDb, 0.2);
    EXPECT_EQ(grid.rows[1].cells[1].empty, "not seen");
}

// No splice the fibres share, or no fibres at all: no closure, and the
// grid says why; nothing else breaks.
TEST(SpliceGrid, ACableWithoutClosuresSaysSo) {
    const std::vector<FibreSplices> apart{
        {"1", "", 1550.0, {both(1.0, 0.1, 0.1)}}, {"2", "", 1550.0, {both(2.0, 0.1, 0.1)}}, {"3", "", 1550.0, {}}};
    const otdr::SpliceGrid grid = otdr::spliceGrid(apart, spliceLimit(0.3));
    EXPECT_TRUE(grid.closures.empty());
    EXPECT_EQ(grid.rows.size(), 3U);
    EXPECT_EQ(grid.note, "no splice position is common to the fibres");
    EXPECT_EQ(otdr::spliceGrid({}, spliceLimit(0.3)).note, "no fibres");
    // One fibre alone: each of its splices is a closure.
    EXPECT_EQ(otdr::spliceGrid(std::vector<FibreSplices>{cable()[0]}, spliceLimit(0.3)).closures.size(), 3U);
}

}  // namespace
