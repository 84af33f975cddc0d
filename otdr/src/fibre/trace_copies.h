// Traces that are one acquisition saved twice: the same samples on the same axis.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "otdr/fibre/fibre_trace.h"

namespace otdr::fibre {

// copiesAmong: for each of `among` (in its order), the earlier trace of
// `among` whose record has the same first position, spacing and every
// level sample, where one has (a file saved again, its event table
// edited: one measurement, not a second trace of the fibre); empty
// otherwise. Indexed like `among`.
std::vector<std::optional<std::size_t>> copiesAmong(std::span<const FibreTrace> traces,
                                                    std::span<const std::size_t> among);

}  // namespace otdr::fibre
