// The noise model: prefix sums of the levels, the pulse and the receiver's
// settling in samples, the level noise block by block.
#include "analysis/noise_model.h"

#include <algorithm>
#include <cmath>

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

}  // namespace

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
      startIndex(std::clamp<std::int64_t>(indexOfPosition(r, fibreStart(r)), 0, count - 1)) {}

}  // namespace otdr::analysis
