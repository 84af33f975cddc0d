// Many traces made fibres: the pairs given by hand, the rest grouped by evidence, each group analysed.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "otdr/fibre/fibre_analysis.h"
#include "otdr/fibre/trace_grouping.h"

namespace otdr {

struct FibreLinks {
    // One per group: those given by hand first, in the order given, then
    // those grouped by evidence; every member indexes the traces linked.
    std::vector<FibreAnalysis> fibres;
    std::vector<LoneTrace> alone;  // the traces grouped by evidence that joined no group
};

// The groups linkTraces analyses, before it analyses them: for a caller
// that analyses them itself (in parallel, say).
struct LinkGroups {
    std::vector<TraceGroup> groups;  // those given by hand first, in the order given, then those by evidence
    std::vector<LoneTrace> alone;
};

// groupLinks: the grouping of linkTraces (below), its groups not yet
// analysed, the fits of the grouping by evidence run by `forEach`
// (groupTraces). Throws as linkTraces does.
LinkGroups groupLinks(std::span<const FibreTrace> traces, std::span<const std::pair<std::size_t, std::size_t>> pairs,
                      const ForEachFit& forEach = {});

// linkTraces: each pair (near, far) a group by hand (groupAsGiven), every
// other trace grouped by evidence among the others (groupTraces, its fits
// run by `forEach`), and each group analysed with `options`
// (analyseFibre). Throws
// std::invalid_argument where a pair names a trace out of range, one trace
// twice, or a trace another pair names. Reentrant.
FibreLinks linkTraces(std::span<const FibreTrace> traces, std::span<const std::pair<std::size_t, std::size_t>> pairs,
                      const FibreOptions& options, const ForEachFit& forEach = {});

}  // namespace otdr
