// Total return loss of the stretch between two markers.
#pragma once

#include <cstdint>

#include "measqelm.h"

namespace meas {

// Largest return loss kept; there is no lower limit.
constexpr std::int32_t kReturnLossLimit = 99990;
// Largest admissible index of the near marker.
constexpr std::int64_t kNearIndexLimit = 50000;

// Writes returnLoss and satState of `result`, and nothing else.
void totalReturnLoss(const std::int32_t* markers, const TraceRecord& trace, LossResult& result) noexcept;

}  // namespace meas
