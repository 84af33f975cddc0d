// Groups assembled from the fits: best fits first, one trace per direction and wavelength in a group.
#pragma once

#include <span>
#include <vector>

#include "otdr/fibre/trace_grouping.h"

namespace otdr::fibre {

// assembleGroups: the groups and lone traces from every fit tried (see
// groupTraces for the order fits are taken in).
Grouping assembleGroups(std::span<const FibreTrace> traces, std::vector<TraceFit> fits);

}  // namespace otdr::fibre
