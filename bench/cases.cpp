// The benchmarks: each exported function at realistic sizes, the integration
// beneath the total return loss, and the per-sample reference sums, each
// timed against a plain read of the same samples.
#include "cases.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include "measqelm.h"
#include "read_baseline.h"
#include "reference_sums.h"
#include "returnloss/integration.h"
#include "traces.h"

namespace measbench {
namespace {

using Clock = std::chrono::steady_clock;

std::int32_t positionOf(const meastest::Trace& trace, std::size_t index) {
    return trace.at(static_cast<std::int64_t>(index));
}

// Times the measurement and the read by turns, so that both see the same
// caches and the same moments of the machine's load, and reports the
// measurement's time as the benchmark's.
template <class Measure, class Read>
void timePaired(benchmark::State& state, std::uint64_t samples, Measure measure, Read read) {
    double measureSeconds = 0.0;
    double readSeconds = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        measure();
        const Clock::time_point middle = Clock::now();
        read();
        const Clock::time_point end = Clock::now();
        const double seconds = std::chrono::duration<double>(middle - start).count();
        state.SetIterationTime(seconds);
        measureSeconds += seconds;
        readSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double sampleCount = static_cast<double>(state.iterations()) * static_cast<double>(samples);
    state.counters["ns_per_sample"] = measureSeconds / sampleCount * 1e9;
    state.counters["read_ns_per_sample"] = readSeconds / sampleCount * 1e9;
    state.counters["x_read"] = measureSeconds / readSeconds;
}

// Longest least-squares section and the samples around it.
constexpr std::size_t kLongestFit = 262144;
constexpr std::size_t kFitStart = 100;

meastest::Trace& fitTrace() {
    static meastest::Trace trace = rawTrace(kFitStart + kLongestFit + 100);
    return trace;
}

// The return-loss stretch: 50000 samples from index 100 on.
constexpr std::size_t kStretch = 50000;
constexpr std::size_t kNear = 100;

struct Stretch {
    meastest::Trace trace;
    std::int32_t markers[2];  // far, near
};

Stretch stretchOf(meastest::Trace trace) {
    Stretch stretch{std::move(trace), {}};
    stretch.markers[0] = positionOf(stretch.trace, kNear + kStretch - 1);
    stretch.markers[1] = positionOf(stretch.trace, kNear);
    return stretch;
}

enum class Linear { Raw, LevelCoded, Mixed };

Stretch& stretch(Linear kind) {
    constexpr std::size_t kLength = kNear + kStretch + 100;
    static Stretch raw = stretchOf(rawTrace(kLength));
    static Stretch levelCoded = stretchOf(levelCodedTrace(kLength));
    static Stretch mixed = stretchOf(mixedTrace(kLength));
    switch (kind) {
        case Linear::Raw: return raw;
        case Linear::LevelCoded: return levelCoded;
        case Linear::Mixed: return mixed;
    }
    return raw;
}

std::uint64_t readStretchWords(Stretch& s) { return readWords(s.trace.linear.data() + kNear, kStretch); }

// What a return loss reads: the words it integrates and the levels its
// saturation test scans (the benchmark traces take the level test).
std::uint64_t readStretch(Stretch& s) {
    return readStretchWords(s) + readLevels(s.trace.levels.data() + kNear, kStretch);
}

void leastSquares(benchmark::State& state, std::size_t samples) {
    meastest::Trace& trace = fitTrace();
    const std::int32_t markers[2] = {positionOf(trace, kFitStart + samples - 1), positionOf(trace, kFitStart)};
    const TraceRecord* record = trace.get();
    timePaired(
        state, samples, [&] { benchmark::DoNotOptimize(MeasLossLsa2pa(0, markers, record)); },
        [&] { benchmark::DoNotOptimize(readLevels(trace.levels.data() + kFitStart, samples)); });
}

void spliceReturn(benchmark::State& state) {
    // An event at 2000 with a 1000-sample line either side and its peak 10
    // samples on; the read covers the two lines.
    static meastest::Trace trace = rawTrace(4000);
    const std::int32_t markers[6] = {trace.at(2000), trace.at(999),  trace.at(1998),
                                     trace.at(2002), trace.at(3001), trace.at(2010)};
    const TraceRecord* record = trace.get();
    SpliceResult result{};
    timePaired(
        state, 2000, [&] { benchmark::DoNotOptimize(MeasSpliceReturn(0, markers, record, &result)); },
        [&] {
            benchmark::DoNotOptimize(readLevels(trace.levels.data() + 999, 1000) +
                                     readLevels(trace.levels.data() + 2002, 1000));
        });
}

void totalReturnLoss(benchmark::State& state, Linear kind) {
    Stretch& s = stretch(kind);
    const TraceRecord* record = s.trace.get();
    std::int32_t returnLoss = 0;
    timePaired(
        state, kStretch, [&] { benchmark::DoNotOptimize(MeasTotalReturnLoss(s.markers, record, &returnLoss)); },
        [&] { benchmark::DoNotOptimize(readStretch(s)); });
}

// approxMode 0: the section's least-squares fit reads the levels of the
// same stretch once more; 1: the two-point line reads two of them.
void lossTORL(benchmark::State& state, Linear kind, std::uint32_t approxMode) {
    Stretch& s = stretch(kind);
    const TraceRecord* record = s.trace.get();
    LossResult result{};
    timePaired(
        state, kStretch, [&] { benchmark::DoNotOptimize(MeasLossTORL(approxMode, s.markers, record, &result)); },
        [&] { benchmark::DoNotOptimize(readStretch(s)); });
}

void integration(benchmark::State& state, Linear kind) {
    Stretch& s = stretch(kind);
    const TraceRecord* record = s.trace.get();
    timePaired(
        state, kStretch,
        [&] { benchmark::DoNotOptimize(meas::backscatterIntegral(*record, kNear, kNear + kStretch - 1)); },
        [&] { benchmark::DoNotOptimize(readStretchWords(s)); });
}

void saturation(benchmark::State& state) {
    static meastest::Trace trace = rawTrace(16);
    const TraceRecord* record = trace.get();
    for (auto _ : state) benchmark::DoNotOptimize(MeasSaturation(0, record));
}

void referenceLevelSums(benchmark::State& state) {
    meastest::Trace& trace = fitTrace();
    const std::uint16_t* samples = trace.levels.data() + kFitStart;
    timePaired(
        state, 65535, [&] { benchmark::DoNotOptimize(meastest::referenceLevelSums(65535, samples)); },
        [&] { benchmark::DoNotOptimize(readLevels(samples, 65535)); });
}

void referenceWordsSum(benchmark::State& state, Linear kind) {
    // The row of a one-row trace: baseline 1000, g = -36123.
    Stretch& s = stretch(kind);
    const std::uint32_t* words = s.trace.linear.data() + kNear;
    timePaired(
        state, kStretch, [&] { benchmark::DoNotOptimize(meastest::referenceWordsSum(words, kStretch, 1000, -36123)); },
        [&] { benchmark::DoNotOptimize(readStretchWords(s)); });
}

template <class Function>
void add(std::vector<Case>& cases, Case info, Function function, bool paired = true) {
    benchmark::internal::Benchmark* benchmark = benchmark::RegisterBenchmark(info.name.c_str(), function);
    benchmark->Unit(benchmark::kMicrosecond);
    if (paired) benchmark->UseManualTime();
    cases.push_back(std::move(info));
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const auto& [samples, target] : {std::pair{std::size_t{1000}, 1.3}, std::pair{std::size_t{16000}, 0.0},
                                          std::pair{std::size_t{65535}, 1.1}, std::pair{kLongestFit, 0.0}})
        add(cases,
            {"MeasLossLsa2pa/least_squares/" + std::to_string(samples), "`MeasLossLsa2pa` least squares", samples,
             target},
            [samples](benchmark::State& state) { leastSquares(state, samples); });
    add(cases, {"MeasSpliceReturn/two_1000_sample_lines", "`MeasSpliceReturn`, two 1000-sample lines", 2000, 2.0},
        spliceReturn);
    const struct {
        Linear kind;
        const char* name;
        const char* words;
        double callTarget;         // of the return-loss calls, against words and levels
        double integrationTarget;  // of the integration alone, against the words
    } linears[] = {{Linear::Raw, "raw", "raw words", 1.25, 2.0},
                   {Linear::LevelCoded, "level_coded", "level-coded words", 2.0, 2.5},
                   {Linear::Mixed, "mixed_three_rows", "mixed words, three rows", 2.0, 0.0}};
    for (const auto& linear : linears)
        add(cases,
            {std::string("MeasTotalReturnLoss/") + linear.name, std::string("`MeasTotalReturnLoss`, ") + linear.words,
             kStretch, linear.callTarget},
            [kind = linear.kind](benchmark::State& state) { totalReturnLoss(state, kind); });
    for (const auto& [approxMode, line] : {std::pair{0u, "least squares"}, std::pair{1u, "two-point"}})
        for (const auto& linear : linears)
            add(cases,
                {std::string("MeasLossTORL/") + (approxMode == 0 ? "least_squares/" : "two_point/") + linear.name,
                 std::string("`MeasLossTORL` ") + line + ", " + linear.words, kStretch, linear.callTarget},
                [kind = linear.kind, mode = approxMode](benchmark::State& state) { lossTORL(state, kind, mode); });
    for (const auto& linear : linears)
        add(cases,
            {std::string("backscatterIntegral/") + linear.name, std::string("integration, ") + linear.words, kStretch,
             linear.integrationTarget},
            [kind = linear.kind](benchmark::State& state) { integration(state, kind); });
    add(cases, {"MeasSaturation", "`MeasSaturation`", 0, 0.0}, saturation, false);
    add(cases, {"reference/levelSums/65535", "per-sample reference: level sums", 65535, 0.0}, referenceLevelSums);
    add(cases, {"reference/words_sum/raw", "per-sample reference: sum of raw words", kStretch, 0.0},
        [](benchmark::State& state) { referenceWordsSum(state, Linear::Raw); });
    add(cases, {"reference/words_sum/level_coded", "per-sample reference: sum of level-coded words", kStretch, 0.0},
        [](benchmark::State& state) { referenceWordsSum(state, Linear::LevelCoded); });
    return cases;
}

}  // namespace

const std::vector<Case>& registerCases() {
    static const std::vector<Case> cases = allCases();
    return cases;
}

}  // namespace measbench
