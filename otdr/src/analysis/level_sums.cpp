// Window sums from prefix sums, and the lines fitted through them.
#include "analysis/level_sums.h"

#include <algorithm>
#include <cmath>

namespace otdr::analysis {
namespace {

// Sum of j and of j^2 for j in [0, k).
std::int64_t sumOfIndices(std::int64_t k) { return k * (k - 1) / 2; }
// The product of k - 1, k and 2k - 1 is a multiple of 6, so the integer division is exact: k = 4
// gives 3 * 4 * 7 / 6 = 14 = 0 + 1 + 4 + 9.
std::int64_t sumOfSquares(std::int64_t k) { return (k - 1) * k * (2 * k - 1) / 6; }

}  // namespace

// Keeps the pointer as well as the sums, so the caller's array must outlive this object. Entry 0
// of each vector stays 0, the empty prefix, which lets a window start at sample 0 without a
// special case.
LevelSums::LevelSums(const std::uint16_t* levels, std::int64_t count)
    : levels_(levels), count_(count), y_(static_cast<std::size_t>(count) + 1), jy_(y_.size()), yy_(y_.size()) {
    std::int64_t y = 0, jy = 0, yy = 0;
    for (std::int64_t j = 0; j < count; ++j) {
        // Widened before squaring: 65535 squared does not fit a 32-bit int.
        const std::int64_t level = levels[j];
        y += level;
        jy += j * level;
        yy += level * level;
        const auto k = static_cast<std::size_t>(j + 1);
        y_[k] = y;
        jy_[k] = jy;
        yy_[k] = yy;
    }
}

// Each sum is the prefix past `to` less the prefix at `from`. For levels 3, 5, 4 and the window
// [1, 2] with origin 1: y = 12 - 3 = 9, t = 3 - 2 = 1 and ty = 13 - 9 = 4.
WindowSums LevelSums::window(std::int64_t from, std::int64_t to, std::int64_t origin) const {
    const auto a = static_cast<std::size_t>(from), b = static_cast<std::size_t>(to + 1);
    const std::int64_t n = to - from + 1;
    const std::int64_t sumJ = sumOfIndices(to + 1) - sumOfIndices(from);
    const std::int64_t sumJJ = sumOfSquares(to + 1) - sumOfSquares(from);
    const std::int64_t sumY = y_[b] - y_[a];
    const std::int64_t sumJY = jy_[b] - jy_[a];
    // Centred on the origin in integers, so that no large sum cancels in doubles.
    WindowSums sums;
    sums.n = static_cast<double>(n);
    sums.t = static_cast<double>(sumJ - origin * n);
    sums.tt = static_cast<double>(sumJJ - 2 * origin * sumJ + origin * origin * n);
    sums.y = static_cast<double>(sumY);
    sums.ty = static_cast<double>(sumJY - origin * sumY);
    sums.yy = static_cast<double>(yy_[b] - yy_[a]);
    return sums;
}

double LevelSums::mean(std::int64_t from, std::int64_t to) const {
    return static_cast<double>(y_[static_cast<std::size_t>(to + 1)] - y_[static_cast<std::size_t>(from)]) /
           static_cast<double>(to - from + 1);
}

// The intercept is the level at `origin`, which may lie outside the window. One sample gives its
// own level, an empty window 0, both marked not valid.
FittedLine LevelSums::line(std::int64_t from, std::int64_t to, std::int64_t origin) const {
    if (to <= from) return {from == to ? static_cast<double>(levels_[from]) : 0.0, 0.0, false};
    const WindowSums s = window(from, to, origin);
    const double sxx = s.tt - s.t * s.t / s.n;
    const double sxy = s.ty - s.t * s.y / s.n;
    const double slope = sxy / sxx;
    return {(s.y - slope * s.t) / s.n, slope, true};
}

double LevelSums::residualRms(std::int64_t from, std::int64_t to) const {
    if (to - from < 2) return 0.0;
    const WindowSums s = window(from, to, from);
    const double sxx = s.tt - s.t * s.t / s.n;
    const double sxy = s.ty - s.t * s.y / s.n;
    const double syy = s.yy - s.y * s.y / s.n;
    // Rounding can leave the difference slightly negative for a perfect line, hence the clamp. Two
    // fitted parameters leave n - 2 degrees of freedom, which the early return keeps above zero.
    return std::sqrt(std::max(0.0, syy - sxy * sxy / sxx) / (s.n - 2.0));
}

// Both windows must be summed about the same origin. The slope is pooled from the scatter of each
// window about its own mean, so the step itself does not tilt it.
Step stepBetween(const WindowSums& left, const WindowSums& right) {
    if (left.n < 2.0 || right.n < 2.0) return {};
    const double meanTL = left.t / left.n, meanTR = right.t / right.n;
    const double sxx = (left.tt - left.t * meanTL) + (right.tt - right.t * meanTR);
    const double sxy = (left.ty - meanTL * left.y) + (right.ty - meanTR * right.y);
    if (!(sxx > 0.0)) return {};
    const double slope = sxy / sxx;
    const double gapT = meanTL - meanTR;
    Step step;
    step.levelDifference = (left.y / left.n - right.y / right.n) - slope * gapT;
    // The further apart the window centres, the more the slope's error counts: two samples each at
    // t = -2, -1 and 1, 2 give 0.5 + 0.5 + 9 / 1 = 10.
    step.varianceFactor = 1.0 / left.n + 1.0 / right.n + gapT * gapT / sxx;
    step.valid = true;
    return step;
}

}  // namespace otdr::analysis
