// The companion library's conversions between 32-bit linear values and
// 16-bit levels, as the measurements use them.
#pragma once

#include <cstdint>

#include "fileqelm.h"

namespace meas {

// Level of a linear value: only the low 16 bits of the companion's result count.
inline std::uint16_t levelOfLinear(std::uint32_t linear) noexcept { return static_cast<std::uint16_t>(e_log(linear)); }

// Linear value of a level; the companion reads the low 16 bits only.
inline std::uint32_t linearOfLevel(std::uint16_t level) noexcept { return e_cnvlin(level); }

}  // namespace meas
