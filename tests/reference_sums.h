// The straightforward per-sample sums that the fast paths must match bit for
// bit: one sample at a time, in index order.
#pragma once

#include <cmath>
#include <cstdint>

#include "returnloss/leveldecode.h"
#include "trace_fixture.h"

namespace meastest {

struct ReferenceLevelSums {
    std::uint64_t s1;
    Uint128 s2;
};

// s1 = sum of y_i, s2 = sum of i * y_i over samples[0 .. count).
inline ReferenceLevelSums referenceLevelSums(std::uint64_t count, const std::uint16_t* samples) {
    ReferenceLevelSums sums{0, 0};
    for (std::uint64_t i = 0; i < count; ++i) {
        sums.s1 += samples[i];
        sums.s2 += static_cast<Uint128>(i) * samples[i];
    }
    return sums;
}

// The decode formula: 1 up to exponent 0, else pow(10, e * 0.0002) truncated.
inline double referenceDecodedLevel(std::int32_t exponent) {
    return exponent <= 0 ? 1.0 : std::trunc(std::pow(10.0, exponent * 0.0002));
}

// 0.0 plus each word's value in turn, in doubles: a raw word less the
// baseline (0 at or below it), a level-coded word by the per-word decode,
// which the decode table's exhaustive test ties to the formula.
inline double referenceWordsSum(const std::uint32_t* words, std::uint64_t count, std::uint32_t baseline,
                                std::int32_t g) {
    double sum = 0.0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t word = words[i];
        if (word >= 0xFF000000u)
            sum += meas::decodedLevel(static_cast<std::int32_t>(word & 0xFFFFu) + g);
        else
            sum += word < baseline ? 0.0 : static_cast<double>(word - baseline);
    }
    return sum;
}

}  // namespace meastest
