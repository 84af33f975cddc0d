// Prefix sums of a trace's levels, so that a window's mean and least-squares
// line cost the same whatever its length.
#pragma once

#include <cstdint>
#include <vector>

namespace otdr::analysis {

// Sums over a window of samples j, with t = j - origin.
struct WindowSums {
    double n = 0.0;
    double t = 0.0;
    double tt = 0.0;
    double y = 0.0;
    double ty = 0.0;
    double yy = 0.0;
};

// A least-squares line through a window, as level = intercept + slope * t.
struct FittedLine {
    double intercept = 0.0;
    double slope = 0.0;
    bool valid = false;        // at least two samples
    double residualRms = 0.0;  // of the samples about the line, where the caller asked for it
};

class LevelSums {
public:
    // At most 2^21 samples: then every prefix sum stays below 2^63 in
    // integers (the largest, of j * level, below 2^58), and so does each
    // window's centred sum of t^2 for windows of up to 2^16 samples.
    static constexpr std::int64_t kMaxSamples = std::int64_t{1} << 21;

    LevelSums(const std::uint16_t* levels, std::int64_t count);

    std::int64_t count() const { return count_; }
    std::uint16_t level(std::int64_t j) const { return levels_[j]; }

    // The window [from, to] (both inclusive, from <= to, inside the trace).
    WindowSums window(std::int64_t from, std::int64_t to, std::int64_t origin) const;
    double mean(std::int64_t from, std::int64_t to) const;
    // The line through [from, to], with t measured from `origin`.
    FittedLine line(std::int64_t from, std::int64_t to, std::int64_t origin) const;
    // The root mean square of the residuals of that line, level units; 0
    // for fewer than 3 samples.
    double residualRms(std::int64_t from, std::int64_t to) const;

private:
    const std::uint16_t* levels_;
    std::int64_t count_;
    std::vector<std::int64_t> y_, jy_, yy_;  // prefix sums: [k] holds samples 0..k-1
};

// The step between two windows that share one slope: the level of the left
// window's line less that of the right window's line, both at t = 0, and
// the white-noise variance of that difference per unit of sample variance.
struct Step {
    double levelDifference = 0.0;
    double varianceFactor = 0.0;
    bool valid = false;
};

Step stepBetween(const WindowSums& left, const WindowSums& right);

}  // namespace otdr::analysis
