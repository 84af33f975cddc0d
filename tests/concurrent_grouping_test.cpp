// A cable's traces grouped with the fits on several threads, which share the traces' kept measurements (run
// under TSan too): the grouping of one thread, to the last bit.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "otdr/fibre/trace_grouping.h"
#include "otdr/report/parallel.h"
#include "otdr/simulate/simulated_cable.h"

namespace {

TEST(Concurrency, FitsOnFourThreadsGroupAsOnOne) {
    otdr::CableModel model;
    model.fibres = 6;
    const otdr::SimulatedCable cable = otdr::simulatedCable(model);
    std::vector<std::optional<otdr::FibreTrace>> made(2 * cable.fibres.size());
    otdr::forEachParallel(made.size(), 4, [&](std::size_t k) {
        made[k] = otdr::fibreTraceOf(otdr::cableTraceFile(cable, k / 2, k % 2 ? otdr::FibreEnd::b : otdr::FibreEnd::a),
                                     false);
    });
    std::vector<otdr::FibreTrace> traces;
    for (auto& trace : made) traces.push_back(std::move(*trace));

    const otdr::Grouping one = otdr::groupTraces(traces);
    const otdr::Grouping four =
        otdr::groupTraces(traces, [](std::size_t count, const auto& job) { otdr::forEachParallel(count, 4, job); });
    ASSERT_EQ(one.groups.size(), cable.fibres.size());
    ASSERT_EQ(four.groups.size(), one.groups.size());
    for (std::size_t g = 0; g < one.groups.size(); ++g) {
        EXPECT_EQ(four.groups[g].why, one.groups[g].why);
        ASSERT_EQ(four.groups[g].members.size(), one.groups[g].members.size());
        for (std::size_t m = 0; m < one.groups[g].members.size(); ++m) {
            EXPECT_EQ(four.groups[g].members[m].trace, one.groups[g].members[m].trace);
            EXPECT_EQ(four.groups[g].members[m].alignment.offset, one.groups[g].members[m].alignment.offset);
        }
        ASSERT_EQ(four.groups[g].fits.size(), one.groups[g].fits.size());
        for (std::size_t f = 0; f < one.groups[g].fits.size(); ++f)
            EXPECT_EQ(four.groups[g].fits[f].lowestAverageDb, one.groups[g].fits[f].lowestAverageDb);
    }
    EXPECT_EQ(four.alone.size(), one.alone.size());
}

}  // namespace
