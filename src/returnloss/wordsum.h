// The sum of a row's decoded linear words, in the order of their indices.
#pragma once

#include <cstdint>

namespace meas {

// How a row turns its linear words into values: a raw word less `baseline`
// (0 at or below it, compared unsigned), a level-coded word (0xFF000000 and
// up) with level k = its low 16 bits into decodedLevel(k + exponentOffset).
struct WordDecoding {
    std::uint32_t baseline;
    std::int32_t exponentOffset;
};

// 0.0 plus the decoded value of each of words[0 .. count) in turn, in double
// arithmetic: the same bits as that loop, read in one pass and mostly summed
// in integers.
double decodedWordsSum(const std::uint32_t* words, std::uint64_t count, const WordDecoding& decoding) noexcept;

}  // namespace meas
