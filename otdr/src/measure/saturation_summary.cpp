// The saturation level beside the trace's strongest and marked samples.
#include "otdr/measure/saturation_summary.h"

#include <algorithm>

#include "otdr/measure/measurements.h"
#include "otdr/trace/positions.h"

namespace otdr {

SaturationSummary summariseSaturation(const TraceRecord& record) {
    SaturationSummary summary;
    summary.level = saturationLevel(record);
    const std::int64_t samples = lastIndex(record) + 1;
    summary.highestLevel = *std::max_element(record.levels, record.levels + samples);
    summary.markedSamples = std::count_if(record.linear, record.linear + samples,
                                          [](std::uint32_t word) { return (word >> 16) == 0xFFFEU; });
    return summary;
}

}  // namespace otdr
