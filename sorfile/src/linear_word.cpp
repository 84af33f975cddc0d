// The raw linear words of record levels, each distinct word computed once and kept.
#include "linear_word.h"

#include <array>
#include <atomic>
#include <cmath>

namespace sor::detail {
namespace {

// The exponents a mapped trace gives: level L (0..65535, at most the
// trace's top T) under the level offset 10000 + T - 48144 has exponent
// L - T + 48144, from 48144 - 65535 up to 48144; where that offset is
// clamped to -32768 (T below 5376) the exponent L + 42768 lies within them.
constexpr std::int64_t kLowestKept = 48144 - 65535;
constexpr std::int64_t kHighestKept = 48144;

std::uint32_t computedWord(std::int64_t exponent) noexcept {
    return static_cast<std::uint32_t>(std::llround(std::pow(10.0, static_cast<double>(exponent) * 0.0002)));
}

// A trace holds tens of thousands of samples but far fewer distinct
// levels, and the files of one run share most exponents; a word depends
// on its exponent alone, so the formula's word is kept the first time it
// is computed and read back for every later sample: the same bits. A slot
// holds word + 1 (words here stay below 10^9.63 < 2^32 - 1), 0 while
// unknown; threads that both find 0 compute and store the same word.
constinit std::array<std::atomic<std::uint32_t>, kHighestKept - kLowestKept + 1> keptWords{};

std::uint32_t word(std::int64_t exponent) noexcept {
    if (exponent < kLowestKept || exponent > kHighestKept) return computedWord(exponent);
    std::atomic<std::uint32_t>& slot = keptWords[static_cast<std::size_t>(exponent - kLowestKept)];
    std::uint32_t kept = slot.load(std::memory_order_relaxed);
    if (kept == 0) {
        kept = computedWord(exponent) + 1;
        slot.store(kept, std::memory_order_relaxed);
    }
    return kept - 1;
}

}  // namespace

std::vector<std::uint32_t> linearWords(std::span<const std::uint16_t> levels, std::int32_t exponentOfZero) {
    std::vector<std::uint32_t> words;
    words.reserve(levels.size());
    for (const std::uint16_t level : levels) words.push_back(word(std::int64_t{level} + exponentOfZero));
    return words;
}

}  // namespace sor::detail
