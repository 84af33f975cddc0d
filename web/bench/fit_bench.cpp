// Times the least-squares section loss over 65,535 samples: the same source
// built natively and for WebAssembly (run under node), so that
// scripts/bench_web.sh can put the two side by side.
//
//   fit_bench [repetitions]     prints "least squares 65535 samples: N ns per call (median of R)"
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "measqelm.h"

namespace {

constexpr std::int32_t kSamples = 65535;
constexpr std::int32_t kSpacing = 50;  // 0.5 m
constexpr int kCallsPerRepetition = 200;

// A falling backscatter with a fixed noise sequence (xorshift), the same on every run.
std::vector<std::uint16_t> fallingLevels() {
    std::vector<std::uint16_t> levels(kSamples);
    std::uint32_t state = 2463534242u;
    for (std::int32_t i = 0; i < kSamples; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        levels[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(40000 - i / 4 + static_cast<int>(state % 200));
    }
    return levels;
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::vector<std::uint16_t> levels = fallingLevels();
    const std::vector<std::uint32_t> linear(levels.size(), 1u);
    TraceRecord record{};
    record.distStart = 0;
    record.distEnd = (kSamples - 1) * kSpacing;
    record.sampleSpacing = kSpacing;
    record.pulseWidth = 100;
    record.dataFlag = 1;
    record.segCount = 1;
    record.levels = levels.data();
    record.linear = linear.data();
    const std::int32_t markers[2] = {record.distEnd, record.distStart};

    std::vector<double> nanoseconds;
    std::int64_t checksum = 0;  // keeps the calls from being optimised away
    for (int r = 0; r < repetitions; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < kCallsPerRepetition; ++k) checksum += MeasLossLsa2pa(0, markers, &record);
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        nanoseconds.push_back(elapsed.count() / kCallsPerRepetition);
    }
    std::sort(nanoseconds.begin(), nanoseconds.end());
    std::printf("least squares %d samples: %.0f ns per call (median of %d; checksum %lld)\n", kSamples,
                nanoseconds[nanoseconds.size() / 2], repetitions, static_cast<long long>(checksum));
    return 0;
}
