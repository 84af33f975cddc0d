// The baseline of every benchmark: a plain read of the same samples.
#pragma once

#include <cstddef>
#include <cstdint>

namespace measbench {

// The sum of the samples, in lanes that the compiler vectorises: what reading
// them costs at the least, from wherever they are in the memory hierarchy.
std::uint64_t readLevels(const std::uint16_t* samples, std::size_t count);
std::uint64_t readWords(const std::uint32_t* words, std::size_t count);

}  // namespace measbench
