// Groups assembled from the fits: best fits first, one trace per direction and wavelength in a group.
#pragma once

#include <span>
#include <vector>

#include "otdr/fibre/trace_grouping.h"

namespace otdr::fibre {

// assembleGroups: the groups and lone traces among `among` from every fit
// tried between them (see groupTraces for the order fits are taken in).
Grouping assembleGroups(std::span<const FibreTrace> traces, std::span<const std::size_t> among,
                        std::vector<TraceFit> fits);

}  // namespace otdr::fibre
