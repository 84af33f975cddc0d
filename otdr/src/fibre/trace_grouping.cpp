// Traces grouped into fibres: candidate pairs fitted, then assembled best fit first.
#include "otdr/fibre/trace_grouping.h"

#include "group_assembly.h"
#include "trace_fits.h"

namespace otdr {

const char* directionName(FibreDirection direction) { return direction == FibreDirection::aToB ? "A->B" : "B->A"; }

const char* relationName(TraceRelation relation) {
    return relation == TraceRelation::directions ? "directions" : "wavelengths";
}

Grouping groupTraces(std::span<const FibreTrace> traces) {
    std::vector<TraceFit> fits;
    for (std::size_t a = 0; a < traces.size(); ++a)
        for (std::size_t b = a + 1; b < traces.size(); ++b)
            for (const TraceRelation relation : {TraceRelation::directions, TraceRelation::wavelengths})
                if (fibre::mayFit(traces[a], traces[b], relation)) fits.push_back(fitTraces(traces, a, b, relation));
    return fibre::assembleGroups(traces, std::move(fits));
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
