// The front panel's dead zone: where the trace holds no backscatter of the link to measure from.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace otdr {

// The first stretch of fibre after the front panel's reflection and the
// receiver's tail, relative indices first and last (sor::MappedTrace::launchStretch).
using LaunchStretch = std::optional<std::array<std::int64_t, 2>>;

// inLaunchDeadZone: whether relative index `index` lies on the trace's
// first sample or inside the front panel's dead zone, before the first
// sample of the launch stretch (before index 1 where the trace has none).
// An event there has no backscatter before it: no splice loss, no
// reflectance, and no part in a link figure. Its lines would start in the
// front panel's reflection or in the samples an instrument writes before
// it (often its floor), giving a "loss" of tens of dB.
bool inLaunchDeadZone(std::int64_t index, const LaunchStretch& launchStretch);

}  // namespace otdr
