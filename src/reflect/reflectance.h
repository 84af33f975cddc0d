// Reflectance, peak height and saturated flag of one event.
#pragma once

#include <cstdint>

#include "frame/markers.h"
#include "measqelm.h"

namespace meas {

// Largest reflectance kept; smaller than 0 is no value too.
constexpr std::int32_t kReflectanceLimit = 99990;

// Writes the reflectance (dB10 units or MEAS_NO_VALUE) and the peak height
// (level units or MEAS_NO_VALUE) from the level at the event point and at
// the reflection peak, and returns the saturated flag (0 or 1).
std::uint16_t eventReflectance(Index eventIndex, Index peakIndex, std::int32_t& reflectance, std::int32_t& peakHeight,
                               const TraceRecord& trace) noexcept;

}  // namespace meas
