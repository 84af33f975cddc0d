// The event measurement: splice loss, the lines either side, and reflectance.
#pragma once

#include <cstdint>

#include "frame/markers.h"
#include "measqelm.h"

namespace meas {

// Largest magnitude of a splice loss.
constexpr double kSpliceLossLimit = 50000.0;

// Fills `result` from six markers: the splice loss, line 1
// (markers[1]..markers[2]) minus line 2 (markers[3]..markers[4]) at
// markers[0], by least-squares or by two-point lines, the section results
// of both lines and the reflectance. On a failed check writes the failure
// result, which leaves the four doubles as they were.
void measureEvent(std::uint32_t approxMode, const std::int32_t* markers, const TraceRecord& trace,
                  SpliceResult& result) noexcept;

}  // namespace meas
