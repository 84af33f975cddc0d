// What the simulator's receiver model is measured by, on real and simulated
// traces alike: the noise past the fibre end over the converter's floor,
// how the noise along the fibre is correlated, how fast a reflection rises.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "otdr/trace/trace_file.h"

namespace tracestats {

// The noise past the fibre end (from 20 pulses after `end`, 200 samples at
// least): the share of its samples on the floor (within 0.1 dB of its
// lowest level), and over the floor its 90%, 99% and 99.9% quantiles' gaps
// in dB. A Gaussian noise clipped near 0 shows 1.3 and 0.6 dB.
struct NoiseAfterEnd {
    double floorShare = 0.0;
    double q90OverFloorDb = 0.0;
    double q99OverQ90Db = 0.0;
    double q999OverQ99Db = 0.0;
};

inline std::optional<NoiseAfterEnd> noiseAfterEnd(const TraceRecord& record, std::int64_t count, std::int64_t end,
                                                  std::int64_t pulse) {
    const std::int64_t from = end + 20 * pulse + 50;
    if (count - from < 200) return std::nullopt;
    std::vector<double> levels(record.levels + from, record.levels + count);
    std::sort(levels.begin(), levels.end());
    const auto quantile = [&](double q) {
        return levels[static_cast<std::size_t>(q * static_cast<double>(levels.size() - 1))] / 1000.0;
    };
    const double floor = levels.front() / 1000.0;
    NoiseAfterEnd out;
    out.floorShare = static_cast<double>(std::count_if(levels.begin(), levels.end(),
                                                       [&](double l) { return l / 1000.0 <= floor + 0.1; })) /
                     static_cast<double>(levels.size());
    out.q90OverFloorDb = quantile(0.9) - floor;
    out.q99OverQ90Db = quantile(0.99) - quantile(0.9);
    out.q999OverQ99Db = quantile(0.999) - quantile(0.99);
    return out;
}

// How correlated the noise along [from, to] is: the median over windows of
// 4 pulses (16 samples at least) of the rms residual about the window's
// line over the noise its sample-to-sample differences give (1 for white
// noise). None without three windows.
inline std::optional<double> noiseCorrelation(const TraceRecord& record, std::int64_t from, std::int64_t to,
                                              std::int64_t pulse) {
    const std::int64_t m = std::max<std::int64_t>(16, 4 * pulse);
    std::vector<double> ratios;
    for (std::int64_t a = from; a + m - 1 <= to; a += m) {
        double st = 0, sy = 0, stt = 0, sty = 0, d2 = 0;
        for (std::int64_t j = a; j < a + m; ++j) {
            const double t = static_cast<double>(j - a), y = record.levels[j];
            st += t;
            sy += y;
            stt += t * t;
            sty += t * y;
            if (j > a) {
                const double d = y - record.levels[j - 1];
                d2 += d * d;
            }
        }
        const double n = static_cast<double>(m);
        const double slope = (sty - st * sy / n) / (stt - st * st / n), intercept = (sy - slope * st) / n;
        double r2 = 0;
        for (std::int64_t j = a; j < a + m; ++j) {
            const double r = record.levels[j] - (intercept + slope * static_cast<double>(j - a));
            r2 += r * r;
        }
        const double residual = std::sqrt(r2 / (n - 2.0)), differences = std::sqrt(d2 / (2.0 * (n - 1.0)));
        if (differences > 0.0) ratios.push_back(residual / differences);
    }
    if (ratios.size() < 3) return std::nullopt;
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
    return ratios[ratios.size() / 2];
}

// A reflection's rise from 10% to 90% of its peak's power over the
// backscatter before its foot `foot`, in pulse lengths; none for a peak
// under 1 dB or one that reaches `saturation` (level units).
inline std::optional<double> risePulses(const TraceRecord& record, std::int64_t count, std::int64_t foot,
                                        double pulseSamples, std::int32_t saturation) {
    const auto pulse = static_cast<std::int64_t>(std::ceil(pulseSamples));
    if (foot < 4 * pulse + 24 || foot + 3 * pulse + 40 >= count) return std::nullopt;
    std::vector<double> before(record.levels + foot - 4 * pulse - 20, record.levels + foot - 2);
    std::nth_element(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(before.size() / 2), before.end());
    const double base = before[before.size() / 2];
    std::int64_t top = foot;
    for (std::int64_t j = foot; j <= foot + pulse + 20; ++j)
        if (record.levels[j] > record.levels[top]) top = j;
    if (record.levels[top] - base < 1000.0 || record.levels[top] >= saturation - 200) return std::nullopt;
    const auto share = [&](std::int64_t j) {
        return (std::pow(10.0, (record.levels[j] - base) / 5000.0) - 1.0) /
               (std::pow(10.0, (record.levels[top] - base) / 5000.0) - 1.0);
    };
    std::int64_t r10 = foot, r90 = foot;
    while (r10 < top && share(r10) < 0.1) ++r10;
    while (r90 < top && share(r90) < 0.9) ++r90;
    return static_cast<double>(r90 - r10) / pulseSamples;
}

}  // namespace tracestats
