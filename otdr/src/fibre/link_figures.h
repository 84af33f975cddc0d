// The link's figures at each wavelength, between the launch and receive fibres.
#pragma once

#include <vector>

#include "directional_events.h"
#include "group_view.h"
#include "otdr/fibre/fibre_analysis.h"

namespace otdr::fibre {

// linkFigures: LinkAtWavelength for every group wavelength, ascending.
std::vector<LinkAtWavelength> linkFigures(const GroupView& view, const std::vector<FibreEvent>& events,
                                          const DirectionalEvents& measured, const EndFibre& launch,
                                          const EndFibre& receive);

}  // namespace otdr::fibre
