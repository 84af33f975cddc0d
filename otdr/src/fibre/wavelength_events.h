// Each event across the group's wavelengths: the loss's growth and bends.
#pragma once

#include <vector>

#include "otdr/fibre/fibre_analysis.h"

namespace otdr::fibre {

// compareWavelengths: every event's lossDifferenceDb (the longest
// wavelength's loss less the shortest's) and its bend flag (that
// difference above `bendThresholdDb`).
std::vector<FibreEvent> compareWavelengths(std::vector<FibreEvent> events, double bendThresholdDb);

}  // namespace otdr::fibre
