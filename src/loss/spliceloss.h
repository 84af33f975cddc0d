// The event measurement: splice loss, the lines either side, and reflectance.
#pragma once

#include <cstdint>

#include "frame/markers.h"
#include "measqelm.h"

namespace meas {

// Largest magnitude of a splice loss.
constexpr double kSpliceLossLimit = 50000.0;

// Line 1 (indices[1]..indices[2]) minus line 2 (indices[3]..indices[4]) at
// indices[0], by least-squares or by two-point lines.
std::int32_t spliceLossFit(const Index* indices, const std::uint16_t* levels) noexcept;
std::int32_t spliceLossPoints(const Index* indices, const std::uint16_t* levels) noexcept;

// Fills `result` from six markers; on a failed check writes the failure
// result, which leaves the four doubles as they were.
void measureEvent(std::uint32_t approxMode, const std::int32_t* markers, const TraceRecord& trace,
                  SpliceResult& result) noexcept;

}  // namespace meas
