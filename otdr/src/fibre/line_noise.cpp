// A fitted line's residual noise and the standard error of its level at a point.
#include "line_noise.h"

#include <cmath>

namespace otdr::fibre {

std::optional<LineNoise> lineNoise(const TraceRecord& record, LineKind line, double slope, double refLevel,
                                   std::int64_t from, std::int64_t to) {
    const std::int64_t n = to - from + 1;
    if (n < 3 || !std::isfinite(slope) || !std::isfinite(refLevel)) return std::nullopt;
    LineNoise noise;
    noise.samples = n;
    double squares = 0.0;
    for (std::int64_t i = from; i <= to; ++i) {
        const double residual = record.levels[i] - lineLevelAt(line, slope, refLevel, from, i);
        squares += residual * residual;
        noise.mean += static_cast<double>(i);
    }
    noise.mean /= static_cast<double>(n);
    for (std::int64_t i = from; i <= to; ++i)
        noise.sxx += (static_cast<double>(i) - noise.mean) * (static_cast<double>(i) - noise.mean);
    noise.sigma = std::sqrt(squares / static_cast<double>(n - 2));
    return noise;
}

double standardErrorDbAt(const LineNoise& noise, std::int64_t at) {
    const double offset = static_cast<double>(at) - noise.mean;
    return noise.sigma * std::sqrt(1.0 / static_cast<double>(noise.samples) + offset * offset / noise.sxx) / 1000.0;
}

}  // namespace otdr::fibre
