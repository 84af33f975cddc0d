// The fibre between neighbouring events: its attenuation from each end and per wavelength.
#pragma once

#include <vector>

#include "group_view.h"
#include "otdr/fibre/fibre_analysis.h"

namespace otdr::fibre {

// measureSections: every section between two neighbouring events
// (FibreSection), its attenuation ratio and bend flag (above `bendRatio`).
std::vector<FibreSection> measureSections(const GroupView& view, const std::vector<FibreEvent>& events,
                                          double bendRatio);

}  // namespace otdr::fibre
