// The analysis's first stage: the trace as every later stage reads it, its
// level noise along the trace, and what the thresholds mean on it.
// Assumes correlated noise, a floor or rough noise past the end, traces that
// end on the fibre (DESIGN.md: every sample file; FTBx, MAX-730C, continuous).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/candidate.h"
#include "otdr/analysis/event_analysis.h"

namespace otdr::analysis {

// The fibre's start, position 0, within the trace; the first sample when
// the trace starts after it.
std::int32_t fibreStart(const TraceRecord& record);

// The trace in windows of max(16 samples, a pulse), a half window apart:
// each one's mean and its roughness (the rms residual about its line), and
// whether it drops to the scale's floor (a twentieth of its samples within
// 0.1 dB of the trace's lowest level, where a hundredth of all samples
// lie), which no backscatter reaches.
struct TraceWindows {
    std::int64_t length = 16;
    std::int64_t stride = 8;
    std::vector<double> means, roughness;
    std::vector<std::uint8_t> floorish;
    // The backscatter's roughness where the fibre starts (the median over
    // the first eighth of the trace past the front panel's reach).
    double smooth = 0.0;
    // Where the trace's last sixteenth is the noise's (most of its windows
    // noise-like): the level 99% of those windows' means stay under, and
    // their samples' median, level units. None for a trace that ends on the
    // fibre.
    std::optional<double> noiseCeiling, noiseMedian;

    std::int64_t count() const { return static_cast<std::int64_t>(means.size()); }
    std::int64_t first(std::int64_t w) const { return w * stride; }
    std::int64_t last(std::int64_t w) const { return w * stride + length - 1; }
    // At the floor, or rough: 0.5 dB rms and five times the backscatter.
    bool noiseLike(std::int64_t w) const;
    // What the backscatter may be: not noise-like, and 1 dB over the
    // noise's ceiling where the trace ends in the noise.
    bool signal(std::int64_t w) const;
};

// The record's first `count` samples (16 at least, at most
// LevelSums::kMaxSamples) as the detectors see them. Not copyable: `view`
// refers to `sums` and `levelNoise`.
struct NoiseModel {
    NoiseModel(const TraceRecord& record, std::int64_t count, const AnalysisThresholds& thresholds,
               std::optional<std::int32_t> noiseFloor);
    NoiseModel(const NoiseModel&) = delete;
    NoiseModel& operator=(const NoiseModel&) = delete;

    const TraceRecord& record;
    const LevelSums sums;
    const BlockNoise levelNoise;  // per-sample noise of the levels
    const TraceView view;
    // The peak a reflection at the reflectance threshold shows above the
    // backscatter, level units.
    const double peakHeight;
    // The file's noise floor where it lies below the level the fibre starts
    // at (a file may store one on another scale), level units.
    const std::optional<std::int32_t> noiseFloor;
    const std::int64_t startIndex;  // the sample of the fibre's start
    const TraceWindows windows;
};

}  // namespace otdr::analysis
