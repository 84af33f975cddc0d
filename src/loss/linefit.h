// Straight lines over the level samples: least-squares fit and two-point line.
#pragma once

#include <cstdint>

#include "frame/markers.h"

namespace meas {

// A line in level units over relative sample indices: level = slope * i + intercept.
struct Line {
    double slope;
    double intercept;
};

// Exact sums over a range of level samples: s1 = sum of y_i, s2 = sum of
// i * y_i with i counted from 0 at the range's first sample. s2 is kept as
// two 64-bit words because a range of 2^32 samples takes it past 2^64.
struct LevelSums {
    std::uint64_t s1;
    std::uint64_t s2High;
    std::uint64_t s2Low;
};

// Sums over samples[0 .. count). Exact for every count.
LevelSums levelSums(std::uint64_t count, const std::uint16_t* samples) noexcept;

// Over the in-range indices i = 0 .. N-1 of a fit of N samples: A, the sum
// of i^2, and B, the sum of (i - h)^2 with h = (N - 1) / 2, as the fit
// forms them in doubles: A = (((N + N) - 1) * (N - 1)) * N * (the double
// nearest 1/6) and B = A - (h * h) * N, each operation rounded. Up to 65535
// samples these are exact, and integer arithmetic, off the fit's chain of
// dependent double operations, gives them.
struct IndexMoments {
    double a;
    double b;
};
IndexMoments indexMoments(std::uint64_t count) noexcept;

// Least-squares line through levels[first .. last]. Fits the samples between
// the two indices in either order; one sample gives a NaN slope and intercept.
Line fitLine(Index first, Index last, const std::uint16_t* levels) noexcept;

// fitLine's slope alone, the same bits, without the intercept's divisions.
double fitSlope(Index first, Index last, const std::uint16_t* levels) noexcept;

// Line through the samples at `first` and `second`; the same index twice
// gives a NaN slope.
Line pointLine(Index first, Index second, const std::uint16_t* levels) noexcept;

}  // namespace meas
