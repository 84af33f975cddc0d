// The receiver's saturation on a trace: its level and the samples that reach it.
#pragma once

#include <cstdint>
#include <optional>

#include "measqelm.h"

namespace otdr {

struct SaturationSummary {
    std::optional<std::int32_t> level;  // MeasSaturation with the record's own mode, level units
    std::uint16_t highestLevel = 0;     // the trace's strongest sample, level units
    std::int64_t markedSamples = 0;     // linear words carrying the saturation mark 0xFFFE in their upper half
};

// summariseSaturation: the saturation level beside what the trace reached.
// Reads every sample from relative index 0 to that of distEnd, so it needs
// sampleSpacing > 0 and distEnd >= distStart.
SaturationSummary summariseSaturation(const TraceRecord& record);

}  // namespace otdr
