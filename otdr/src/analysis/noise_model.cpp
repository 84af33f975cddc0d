// The noise model: prefix sums of the levels, the pulse and the receiver's
// settling in samples, the level noise block by block.
#include "analysis/noise_model.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "otdr/trace/positions.h"

namespace otdr::analysis {
namespace {

// The peak a reflection at the reflectance threshold shows above the
// backscatter: R = bsc - 10 log10(10^(h/5) - 1) solved for h, level units.
double thresholdPeakHeight(const TraceRecord& record, std::int32_t reflectance) {
    const double exponent = std::clamp((static_cast<double>(record.bscLevel) - reflectance) / 10000.0, -12.0, 12.0);
    return std::clamp(5000.0 * std::log10(1.0 + std::pow(10.0, exponent)), 1.0, 65535.0);
}

// The level noise is estimated over blocks of 16 pulses, at least 512
// samples and 500 m: the noise grows slowly as the backscatter falls, by
// about 4% over 500 m of 0.35 dB/km, and a block of fine samples has more
// entries than its median needs.
std::int64_t noiseBlock(const TraceRecord& record, std::int64_t pulse) {
    return std::max({std::int64_t{512}, 16 * pulse, std::int64_t{50000} / std::max(record.sampleSpacing, 1)});
}

// The pulse's length in samples, at most an eighth of the trace.
double pulseSamplesOf(const TraceRecord& record, std::int64_t count) {
    return std::clamp(std::max(record.pulseWidth, 0) * 10.0 / record.sampleSpacing, 0.0,
                      static_cast<double>(count / 8));
}

std::int64_t pulseOf(double pulseSamples) {
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(pulseSamples)));
}

// The receiver settles within 3/8 of the pulse.
std::int64_t lagOf(double pulseSamples) {
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(pulseSamples * 3.0 / 8.0)));
}

// A window's residual about its line this rough (0.5 dB rms), and five
// times the backscatter's, is the noise's.
constexpr double kNoiseRoughness = 500.0;

// Samples this close to the trace's lowest level lie on the scale's floor.
constexpr std::uint16_t kFloorBand = 100;

// The floor lies this far at least under the trace's median level.
constexpr double kFloorDepth = 5000.0;

// The noise stands this far under what may be backscatter, level units.
constexpr double kNoiseMargin = 1000.0;

double median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

TraceWindows windowsOf(const TraceView& view, std::int64_t startIndex) {
    TraceWindows out;
    out.length = std::max<std::int64_t>(16, view.pulse);
    out.stride = std::max<std::int64_t>(1, out.length / 2);
    if (view.count < out.length) return out;
    const std::int64_t windows = (view.count - out.length) / out.stride + 1;
    // The scale's floor: the trace's lowest level where a hundredth of its
    // samples lie within 0.1 dB of it, as a noise clipped there does, and
    // 5 dB under the trace's median level (a trace that ends on the fibre
    // has its lowest levels there, and a trace on a scale whose backscatter
    // ends near 0 reaches its lowest level a few times at most).
    std::uint16_t lowest = 65535;
    for (std::int64_t j = 0; j < view.count; ++j) lowest = std::min(lowest, view.sums.level(j));
    std::vector<std::int64_t> low(static_cast<std::size_t>(view.count) + 1, 0);
    for (std::int64_t j = 0; j < view.count; ++j)
        low[static_cast<std::size_t>(j) + 1] =
            low[static_cast<std::size_t>(j)] + (view.sums.level(j) <= lowest + kFloorBand ? 1 : 0);
    std::vector<double> all;
    for (std::int64_t j = 0; j < view.count; j += std::max<std::int64_t>(1, view.count / 4096))
        all.push_back(view.sums.level(j));
    const bool clipped = 100 * low.back() >= view.count && lowest + kFloorDepth <= median(all);
    out.means.resize(static_cast<std::size_t>(windows));
    out.roughness.resize(out.means.size());
    out.floorish.resize(out.means.size());
    for (std::int64_t w = 0; w < windows; ++w) {
        const std::int64_t from = out.first(w), to = out.last(w);
        const auto k = static_cast<std::size_t>(w);
        out.means[k] = view.sums.mean(from, to);
        out.roughness[k] = view.sums.residualRms(from, to);
        out.floorish[k] =
            clipped && 20 * (low[static_cast<std::size_t>(to) + 1] - low[static_cast<std::size_t>(from)]) >= out.length;
    }
    std::vector<double> start;
    for (std::int64_t w = (startIndex + 2 * view.pulse) / out.stride + 4; w < std::max<std::int64_t>(8, windows / 8);
         ++w)
        if (w < windows && !out.floorish[static_cast<std::size_t>(w)])
            start.push_back(out.roughness[static_cast<std::size_t>(w)]);
    out.smooth = start.empty() ? 0.0 : median(start);
    const std::int64_t tail = std::max<std::int64_t>(4, windows / 16);
    if (windows < 2 * tail) return out;
    std::int64_t noisy = 0;
    std::vector<double> tailMeans;
    for (std::int64_t w = windows - tail; w < windows; ++w) {
        noisy += out.noiseLike(w) ? 1 : 0;
        tailMeans.push_back(out.means[static_cast<std::size_t>(w)]);
    }
    if (2 * noisy < tail) return out;
    std::sort(tailMeans.begin(), tailMeans.end());
    out.noiseCeiling = tailMeans[static_cast<std::size_t>(0.99 * static_cast<double>(tailMeans.size() - 1))];
    std::vector<double> levels;
    for (std::int64_t j = out.first(windows - tail); j < view.count; ++j) levels.push_back(view.sums.level(j));
    out.noiseMedian = median(levels);
    return out;
}

}  // namespace

bool TraceWindows::noiseLike(std::int64_t w) const {
    const auto k = static_cast<std::size_t>(w);
    return floorish[k] || roughness[k] > std::max(kNoiseRoughness, 5.0 * smooth);
}

bool TraceWindows::signal(std::int64_t w) const {
    return !noiseLike(w) && (!noiseCeiling || means[static_cast<std::size_t>(w)] > *noiseCeiling + kNoiseMargin);
}

std::int32_t fibreStart(const TraceRecord& record) { return std::clamp(0, record.distStart, record.distEnd); }

NoiseModel::NoiseModel(const TraceRecord& r, std::int64_t count, const AnalysisThresholds& thresholds,
                       std::optional<std::int32_t> floor)
    : record(r),
      sums(r.levels, count),
      levelNoise(secondDifferences(r.levels, count), noiseBlock(r, pulseOf(pulseSamplesOf(r, count))), 0.5),
      view{sums,
           count,
           std::max(pulseSamplesOf(r, count), 1.0),
           pulseOf(pulseSamplesOf(r, count)),
           lagOf(pulseSamplesOf(r, count)),
           levelNoise,
           static_cast<double>(r.sampleSpacing)},
      peakHeight(thresholdPeakHeight(r, thresholds.reflectance)),
      noiseFloor(floor && *floor < r.startLevel ? floor : std::nullopt),
      startIndex(std::clamp<std::int64_t>(indexOfPosition(r, fibreStart(r)), 0, count - 1)),
      windows(windowsOf(view, startIndex)) {}

}  // namespace otdr::analysis
