// Traces grouped into fibres: candidate pairs fitted, then assembled best fit first.
#include "otdr/fibre/trace_grouping.h"

#include <algorithm>
#include <numeric>

#include "group_assembly.h"
#include "trace_copies.h"
#include "trace_fits.h"

namespace otdr {

const char* directionName(FibreDirection direction) { return direction == FibreDirection::aToB ? "A->B" : "B->A"; }

const char* relationName(TraceRelation relation) {
    return relation == TraceRelation::directions ? "directions" : "wavelengths";
}

Grouping groupTraces(std::span<const FibreTrace> traces, const ForEachFit& forEach) {
    std::vector<std::size_t> all(traces.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    return groupTraces(traces, all, forEach);
}

namespace {

struct Candidate {
    std::size_t first = 0, second = 0;
    TraceRelation relation = TraceRelation::directions;
};

// Every two traces that may fit, in the order of the first then the second
// (the order the fits are told in).
std::vector<Candidate> candidatesAmong(std::span<const FibreTrace> traces, const std::vector<std::size_t>& originals) {
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < originals.size(); ++i)
        for (std::size_t j = i + 1; j < originals.size(); ++j)
            for (const TraceRelation relation : {TraceRelation::directions, TraceRelation::wavelengths}) {
                const std::size_t a = std::min(originals[i], originals[j]), b = std::max(originals[i], originals[j]);
                if (fibre::mayFit(traces[a], traces[b], relation)) candidates.push_back({a, b, relation});
            }
    return candidates;
}

}  // namespace

Grouping groupTraces(std::span<const FibreTrace> traces, std::span<const std::size_t> among,
                     const ForEachFit& forEach) {
    const std::vector<std::optional<std::size_t>> copyOf = fibre::copiesAmong(traces, among);
    std::vector<std::size_t> originals;
    for (std::size_t i = 0; i < among.size(); ++i)
        if (!copyOf[i]) originals.push_back(among[i]);
    const std::vector<Candidate> candidates = candidatesAmong(traces, originals);
    fibre::OwnMeasurements own(traces.size());
    std::vector<TraceFit> fits(candidates.size());
    const auto fit = [&](std::size_t k) {
        fits[k] = fibre::fitPair(traces, candidates[k].first, candidates[k].second, candidates[k].relation, &own);
    };
    if (forEach) {
        forEach(candidates.size(), fit);
    } else {
        for (std::size_t k = 0; k < candidates.size(); ++k) fit(k);
    }
    Grouping grouping = fibre::assembleGroups(traces, originals, std::move(fits));
    for (std::size_t i = 0; i < among.size(); ++i)
        if (copyOf[i])
            grouping.alone.push_back({among[i], "the same samples as " + traces[*copyOf[i]].path +
                                                    ": one acquisition saved twice, not another trace of its fibre"});
    std::sort(grouping.alone.begin(), grouping.alone.end(),
              [](const LoneTrace& a, const LoneTrace& b) { return a.trace < b.trace; });
    return grouping;
}

TraceGroup groupAsGiven(std::span<const FibreTrace> traces, std::size_t near, std::size_t far) {
    const TraceRelation relation =
        sameWavelength(traces[near], traces[far]) ? TraceRelation::directions : TraceRelation::wavelengths;
    TraceFit fit = fitTraces(traces, near, far, relation);
    TraceGroup group;
    const bool mirrored = relation == TraceRelation::directions;
    group.members = {{near, FibreDirection::aToB, {}},
                     {far, mirrored ? FibreDirection::bToA : FibreDirection::aToB, fit.pairing.alignment}};
    group.why =
        traces[near].path + " and " + traces[far].path + " (" + relationName(relation) + "): given by hand; " + fit.why;
    group.fits.push_back(std::move(fit));
    return group;
}

}  // namespace otdr
