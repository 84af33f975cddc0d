// The analysis's first stage: the trace as every later stage reads it, its
// level noise along the trace, and what the thresholds mean on it.
#pragma once

#include <cstdint>
#include <optional>

#include "analysis/candidate.h"
#include "otdr/analysis/event_analysis.h"

namespace otdr::analysis {

// The fibre's start, position 0, within the trace; the first sample when
// the trace starts after it.
std::int32_t fibreStart(const TraceRecord& record);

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
};

}  // namespace otdr::analysis
