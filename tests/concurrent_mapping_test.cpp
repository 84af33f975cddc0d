// Traces mapped on several threads at once, which share the kept linear words (run under TSan too).
#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <thread>
#include <vector>

#include "made_file.h"
#include "sorfile/sor.h"

namespace {

// Threads that map at the same moment find the same words unknown and
// store them together: each record must still hold the formula's words.
TEST(Concurrency, ThreadsMappingAtOnceGetTheFormulasWords) {
    constexpr int kThreads = 8;
    const sor::SorFile file =
        sortest::madeFile(131072, 49000, [](std::size_t i) { return static_cast<std::uint16_t>(i / 2); });
    std::latch start(kThreads);
    std::vector<sor::MapResult> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            results[static_cast<std::size_t>(t)] = sor::mapTrace(file);
        });
    for (std::thread& thread : threads) thread.join();
    for (const sor::MapResult& result : results) {
        ASSERT_TRUE(result.ok) << result.error;
        const sor::MappedTrace& trace = result.trace;
        const std::int16_t levelOffset = trace.record.segments[0].levelOffset;
        for (std::size_t i = 0; i < trace.levels.size(); ++i) {
            const double exponent = static_cast<double>(trace.levels[i] + 10000 - levelOffset) * 0.0002;
            ASSERT_EQ(trace.linear[i], static_cast<std::uint32_t>(std::llround(std::pow(10.0, exponent)))) << i;
        }
    }
}

}  // namespace
