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

// 0.0 plus the decoded value of each word in turn, in double arithmetic,
// the words given in pieces in index order: the same bits as that loop over
// all of them, mostly summed in integers. Exact integer partial sums give
// the loop's bits as long as they stay below 2^53, which the first 2^21
// words (each value below 2^32) guarantee; from there, or from a
// level-coded value of 2^32 or more, the double loop carries on.
class OrderedWordsSum {
public:
    explicit OrderedWordsSum(const WordDecoding& decoding) noexcept : decoding_(decoding) {}

    // Adds words[0 .. count), the words after those added so far.
    void add(const std::uint32_t* words, std::uint64_t count) noexcept;

    double value() const noexcept;

private:
    WordDecoding decoding_;
    bool exact_ = true;
    std::uint64_t exactSum_ = 0;  // while exact_
    std::uint64_t exactWords_ = 0;
    double sum_ = 0.0;  // once not exact_
};

// The sum of words[0 .. count) in one piece.
double decodedWordsSum(const std::uint32_t* words, std::uint64_t count, const WordDecoding& decoding) noexcept;

}  // namespace meas
