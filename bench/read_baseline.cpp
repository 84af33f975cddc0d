// Plain vectorised sums of level samples and linear words.
#include "read_baseline.h"

#include <algorithm>

namespace measbench {

// Sixteen 32-bit lanes: two SSE2 vectors of samples widened to 32 bits per
// step. 65535 samples of at most 65535 keep a lane below 2^32.
std::uint64_t readLevels(const std::uint16_t* samples, std::size_t count) {
    constexpr std::size_t kLanes = 16;
    std::uint32_t lanes[kLanes] = {};
    std::uint64_t sum = 0;
    std::size_t i = 0;
    while (i + kLanes <= count) {
        const std::size_t end = i + std::min<std::size_t>(65535 * kLanes, (count - i) / kLanes * kLanes);
        for (; i < end; i += kLanes)
#pragma GCC unroll 16
            for (std::size_t j = 0; j < kLanes; ++j) lanes[j] += samples[i + j];
        for (std::uint32_t& lane : lanes) {
            sum += lane;
            lane = 0;
        }
    }
    for (; i < count; ++i) sum += samples[i];
    return sum;
}

// Eight 64-bit lanes: two vectors of words widened to 64 bits per step.
std::uint64_t readWords(const std::uint32_t* words, std::size_t count) {
    constexpr std::size_t kLanes = 8;
    std::uint64_t lanes[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
#pragma GCC unroll 8
        for (std::size_t j = 0; j < kLanes; ++j) lanes[j] += words[i + j];
    std::uint64_t sum = 0;
    for (const std::uint64_t lane : lanes) sum += lane;
    for (; i < count; ++i) sum += words[i];
    return sum;
}

}  // namespace measbench
