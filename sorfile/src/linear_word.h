// The raw linear words of record levels, each distinct word computed once and kept.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sor::detail {

// linearWords: the raw word of each level under a row whose level 0 has
// the exponent `exponentOfZero` (the gain offset less the row's level
// offset, level units): word i is llround(std::pow(10.0, (levels[i] +
// exponentOfZero) * 0.0002)) as a 32-bit word, 0 below an exponent of
// about -1505. The same bits as that formula for every level, on any
// thread; reentrant.
std::vector<std::uint32_t> linearWords(std::span<const std::uint16_t> levels, std::int32_t exponentOfZero);

}  // namespace sor::detail
