// The noise of a fitted line's samples: how well a line on a trace is known.
#pragma once

#include <cstdint>
#include <optional>

#include "measqelm.h"
#include "otdr/measure/measurements.h"

namespace otdr::fibre {

struct LineNoise {
    double sigma = 0.0;  // the samples' deviation from the line, level units (two degrees of freedom spent)
    double mean = 0.0;   // the mean relative index of the samples
    double sxx = 0.0;    // the sum of squared index deviations from it
    std::int64_t samples = 0;
};

// lineNoise: over the samples from..to (relative indices) of a fitted line
// (slope and refLevel as the library gives them, the line's near sample
// `from`). Empty with fewer than 3 samples or a line that is not finite.
std::optional<LineNoise> lineNoise(const TraceRecord& record, LineKind line, double slope, double refLevel,
                                   std::int64_t from, std::int64_t to);

// The standard error, dB, of the line's level at relative index `at`:
// sigma * sqrt(1/n + (at - mean)^2 / Sxx).
double standardErrorDbAt(const LineNoise& noise, std::int64_t at);

}  // namespace otdr::fibre
