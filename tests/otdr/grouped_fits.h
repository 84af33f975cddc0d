// Checks that a grouping tells each fit as fitting the two traces alone gives it: what grouping many
// traces at once keeps from one fit to the next (a trace's measurements, the alignment's buffers)
// changes nothing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>

#include "otdr/fibre/trace_alignment.h"
#include "otdr/fibre/trace_grouping.h"

namespace otdrtest {

inline void expectTheFitOfThePairAlone(std::span<const otdr::FibreTrace> traces, const otdr::TraceFit& told) {
    const otdr::TraceFit alone = otdr::fitTraces(traces, told.first, told.second, told.relation);
    const std::string pair = traces[told.first].path + " and " + traces[told.second].path;
    EXPECT_EQ(told.fits, alone.fits) << pair;
    EXPECT_EQ(told.why, alone.why) << pair;
    EXPECT_EQ(told.pairedEvents, alone.pairedEvents) << pair;
    EXPECT_EQ(told.eventsInStretch, alone.eventsInStretch) << pair;
    EXPECT_EQ(told.endsApart, alone.endsApart) << pair;
    EXPECT_EQ(told.endsAtFronts, alone.endsAtFronts) << pair;
    EXPECT_EQ(told.lowestAverageDb, alone.lowestAverageDb) << pair;  // to the last bit
    EXPECT_EQ(told.witness, alone.witness) << pair;
    EXPECT_EQ(told.pairing.alignment.mirrored, alone.pairing.alignment.mirrored) << pair;
    EXPECT_EQ(told.pairing.alignment.offset, alone.pairing.alignment.offset) << pair;
    EXPECT_EQ(told.pairing.pairs, alone.pairing.pairs) << pair;
    EXPECT_EQ(told.pairing.residual, alone.pairing.residual) << pair;
    // The alignment's pairs are those a fresh pairing at its offset gives.
    const otdr::AnchorPairing fresh =
        otdr::pairAnchors(traces[told.first], traces[told.second], told.pairing.alignment, told.pairing.tolerance);
    EXPECT_EQ(told.pairing.pairs, fresh.pairs) << pair;
    EXPECT_EQ(told.pairing.residual, fresh.residual) << pair;
}

// Every fit that joined a group, and every lone trace's nearest fit (its
// why names the other trace and the relation, then the fit's why).
inline void expectEveryFitOfThePairsAlone(std::span<const otdr::FibreTrace> traces, const otdr::Grouping& grouping) {
    for (const otdr::TraceGroup& group : grouping.groups)
        for (const otdr::TraceFit& fit : group.fits) expectTheFitOfThePairAlone(traces, fit);
    for (const otdr::LoneTrace& lone : grouping.alone)
        for (std::size_t other = 0; other < traces.size(); ++other)
            for (const otdr::TraceRelation relation :
                 {otdr::TraceRelation::directions, otdr::TraceRelation::wavelengths})
                for (const char* told : {"nearest ", "fits "}) {
                    const std::string opening = told + traces[other].path + " (" + otdr::relationName(relation);
                    if (other == lone.trace || lone.why.rfind(opening, 0) != 0) continue;
                    const otdr::TraceFit alone =
                        otdr::fitTraces(traces, std::min(lone.trace, other), std::max(lone.trace, other), relation);
                    EXPECT_NE(lone.why.find(alone.why), std::string::npos)
                        << traces[lone.trace].path << ": " << lone.why << "\nalone: " << alone.why;
                }
}

}  // namespace otdrtest
