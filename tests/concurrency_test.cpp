// All five exported functions from 16 threads at once on one shared,
// read-only record give the single-threaded results (run under TSan too).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <latch>
#include <thread>
#include <vector>

#include "entry_point_results.h"
#include "guarded_trace.h"
#include "trace_fixture.h"

namespace {

using meastest::EntryPointResults;
using meastest::GuardedTrace;
using meastest::plainRow;
using meastest::Trace;

// For each of four gain and calc mode settings, builds a trace and a list of calls, measures every
// call on the main thread, then lets the threads repeat the whole list for several rounds against
// those results. Threads only count mismatches; the main thread checks the counts after joining
// them.
constexpr int kThreads = 16;
constexpr int kRounds = 16;
constexpr std::int64_t kSamples = 4000;

struct Call {
    std::uint32_t mode;
    std::array<std::int32_t, 6> markers;
};

// A falling trace with a step and a reflection, three segment rows with
// their own counts, and raw, level-coded and saturation-marked words.
Trace sharedTrace(std::int16_t gainMode, std::uint16_t calcMode) {
    Trace trace(static_cast<std::size_t>(kSamples), 50);
    trace.record.pulseWidth = 100;
    trace.record.gainMode = gainMode;
    trace.record.calcMode = calcMode;
    trace.record.segCount = 3;
    trace.record.segments[0] = plainRow(0, 999);
    trace.record.segments[1] = plainRow(1000, 2999);
    trace.record.segments[2] = plainRow(3000, static_cast<std::int32_t>(kSamples - 1));
    trace.record.segments[1].countA = 4;
    trace.record.segments[1].levelOffset = 3000;
    trace.record.segments[2].countB = 16;
    trace.record.segments[2].baseline = 20;
    // The levels run from 42570 at the peak, index 2010, down to 27603 at the last index, so they
    // fit 16 bits.
    trace.fillLevels([](std::int64_t i) { return 40000 - 3 * i - (i > 2000 ? 400 : 0) + (i == 2010 ? 9000 : 0); });
    // Both i and 30000 - i fit the low 16 bits, so the OR leaves the marking bits alone. Raw words
    // end at 100000 - 20 * 3999 = 20020, still above the last row's baseline of 20.
    for (std::uint32_t i = 0; i < kSamples; ++i)
        trace.linear[i] = i % 211 == 0 ? 0xFFFE0000u | i : i % 5 == 0 ? 0xFF000000u | (30000 - i) : 100000 - 20 * i;
    return trace;
}

// Ranges of many lengths and positions, in both line kinds.
std::vector<Call> callsOver(const TraceRecord& record) {
    std::vector<Call> calls;
    const std::int32_t spacing = record.sampleSpacing;
    const auto at = [&](std::int64_t i) { return static_cast<std::int32_t>(i * spacing); };
    for (std::int64_t i = 0; i < 24; ++i) {
        const std::int64_t near = (i * 997) % kSamples;
        // Capped at the last sample: i = 4 gives near 3988 and 3988 + 13 + 600, cut to 3999. No
        // near exceeds 3988, so far always lies beyond it.
        const std::int64_t far = std::min<std::int64_t>(near + 13 + i * 150, kSamples - 1);
        for (const std::uint32_t mode : {0u, 1u})
            calls.push_back({mode, {at(2008 + i % 2), at(near), at(far) - 1, at(near) + 7, at(far), at(2010)}});
    }
    return calls;
}

TEST(Concurrency, SixteenThreadsOnOneRecordGiveTheSingleThreadedResults) {
    struct Setting {
        std::int16_t gainMode;
        std::uint16_t calcMode;
    };
    for (const Setting s : {Setting{0, 0}, Setting{0, 4}, Setting{1, 1}, Setting{3, 0}}) {
        Trace trace = sharedTrace(s.gainMode, s.calcMode);
        const GuardedTrace shared(trace);  // read-only: any write would fault
        const std::vector<Call> calls = callsOver(*shared.get());
        std::vector<EntryPointResults> expected;
        for (const Call& c : calls)
            expected.push_back(meastest::measureAll(c.mode, c.markers.data(), c.markers.data(), shared.get()));
        const auto measured = [&](auto field) {
            return std::count_if(expected.begin(), expected.end(),
                                 [&](const auto& r) { return field(r) != MEAS_NO_VALUE; });
        };
        // Results that were all MEAS_NO_VALUE would match each other and prove nothing. These
        // checks stand before the threads start because a failed ASSERT returns at once, and
        // destroying an unjoined std::thread ends the program.
        ASSERT_GT(measured([](const EntryPointResults& r) { return r.loss; }), 0);
        ASSERT_GT(measured([](const EntryPointResults& r) { return r.returnLoss; }), 0);
        ASSERT_GT(measured([](const EntryPointResults& r) { return r.event.reflectance; }), 0);

        std::latch start(kThreads);
        // Each thread writes only its own counter, and the counters are read after the joins, so
        // they need no lock.
        std::vector<int> mismatches(kThreads, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int round = 0; round < kRounds; ++round)
                    for (std::size_t j = 0; j < calls.size(); ++j) {
                        // Each thread walks the calls from its own offset, so
                        // that different calls overlap in time.
                        const std::size_t k = (j + static_cast<std::size_t>(t) * 5) % calls.size();
                        // The list holds 48 calls, so thread 10 starts at 50 % 48 = 2; as 5 and 48
                        // share no factor, the 16 threads start at 16 different calls.
                        const Call& c = calls[k];
                        if (!(meastest::measureAll(c.mode, c.markers.data(), c.markers.data(), shared.get()) ==
                              expected[k]))
                            ++mismatches[static_cast<std::size_t>(t)];
                    }
            });
        for (std::thread& thread : threads) thread.join();
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0)
                << "thread " << t << ", gain mode " << s.gainMode << ", calc mode " << s.calcMode;
    }
}

}  // namespace
