// The analysis's third stage, the fibre end: the point after which no
// backscatter continues.
// Assumes receive fibres, slow receiver tails, records opening on the floor,
// receivers settling after a reflection, a backscatter wandering at the far
// end (DESIGN.md: splice_B, example1/2, demo_ab, issue14, EXFO_FTB7400,
// KANLAN150).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/candidates.h"

namespace otdr::analysis {

struct FibreEnd {
    std::vector<Candidate> events;  // the candidates, the end among them (added where none stood)
    // The end's event point; none where no candidate ends the fibre and the
    // trace does not end in the noise (it ends on the fibre).
    std::optional<std::int64_t> endIndex;
};

// The end is the first candidate after which no backscatter continues:
// past its dead zone the trace's first run of three windows or more that
// may be backscatter (TraceWindows::signal, outside the candidates' own
// extents, up to a pulse and a settling before the next candidate, whose
// rise starts before its foot, and 1 km), lies within the end-of-fibre
// threshold of the line before it (drawn at a fibre's slope at most) and
// neither falls nor rises faster than a fibre attenuates (2 dB/km and three
// standard errors of the run's slope), or there is no such run, or the
// trace lies on the scale's floor for three windows before it. A connector
// before a receive fibre has that fibre's backscatter after it; a fibre
// end's reflection the noise, or the receiver's tail, which lies well under
// the fibre's line and falls away. Where the trace fell into the noise well before that
// candidate (a reflection past the end), or no candidate ends the fibre
// but the trace ends in the noise, the end is the fall into the noise
// after the last run, added. A step's point is where the trace leaves the
// line before (refinedFibreEnd).
FibreEnd findFibreEnd(const NoiseModel& model, const Candidates& candidates, const AnalysisThresholds& t);

// A non-reflective fibre end's event point where the trace leaves the line
// before it for good, not before `notBefore`; `fibreSlope` is the fibre's
// slope before the event before it (level units per sample), taken where
// the line since that event is short.
Candidate refinedFibreEnd(const TraceView& view, Candidate end, std::int64_t notBefore,
                          std::optional<double> fibreSlope);

}  // namespace otdr::analysis
