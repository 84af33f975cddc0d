// Traces made fibres: the pairs given by hand, the others grouped by evidence, each group analysed.
#include "otdr/fibre/fibre_links.h"

#include <stdexcept>

namespace otdr {

LinkGroups groupLinks(std::span<const FibreTrace> traces, std::span<const std::pair<std::size_t, std::size_t>> pairs,
                      const ForEachFit& forEach) {
    std::vector<bool> paired(traces.size());
    std::vector<TraceGroup> groups;
    for (const auto& [near, far] : pairs) {
        if (near >= traces.size() || far >= traces.size() || near == far || paired[near] || paired[far])
            throw std::invalid_argument("a pair names two traces, each in one pair only");
        paired[near] = paired[far] = true;
        groups.push_back(groupAsGiven(traces, near, far));
    }
    std::vector<std::size_t> others;
    for (std::size_t t = 0; t < traces.size(); ++t)
        if (!paired[t]) others.push_back(t);
    Grouping grouping = groupTraces(traces, others, forEach);
    groups.insert(groups.end(), grouping.groups.begin(), grouping.groups.end());
    return {std::move(groups), std::move(grouping.alone)};
}

FibreLinks linkTraces(std::span<const FibreTrace> traces, std::span<const std::pair<std::size_t, std::size_t>> pairs,
                      const FibreOptions& options, const ForEachFit& forEach) {
    LinkGroups grouped = groupLinks(traces, pairs, forEach);
    FibreLinks links;
    for (const TraceGroup& group : grouped.groups) links.fibres.push_back(analyseFibre(traces, group, options));
    links.alone = std::move(grouped.alone);
    return links;
}

}  // namespace otdr
