// Which traces are one fibre's: grouped by the evidence of the traces, or as given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "otdr/fibre/fibre_trace.h"
#include "otdr/fibre/trace_alignment.h"

namespace otdr {

// The end a trace was measured from. A is the group's near end: its
// positions are the group's axis; a B->A trace runs the other way and is
// mirrored onto it.
enum class FibreDirection { aToB, bToA };

// "A->B" or "B->A".
const char* directionName(FibreDirection direction);

struct GroupMember {
    std::size_t trace = 0;  // index into the traces grouped
    FibreDirection direction = FibreDirection::aToB;
    Alignment alignment;  // the trace's positions onto the group's axis
};

// How two traces relate.
enum class TraceRelation {
    directions,   // one fibre from its two ends at one wavelength
    wavelengths,  // one fibre from one end at two wavelengths
};

// "directions" or "wavelengths".
const char* relationName(TraceRelation relation);

// What fits a second trace to a first as the same fibre.
//
// Directions: the traces are at one wavelength (sameWavelength); the far
// trace mirrored (alignTraces, mirrored) pairs each trace's fibre end with
// where the other's fibre begins (its front, or a reflection within 5 km
// of its first sample that is not its own end: the connector where its
// launch fibre meets the fibre), so the lengths agree; no reflection of
// either lies unpaired within the stretch the pairs span (reflections
// show from both ends); at least half the events of the trace with fewer
// events in that stretch pair (splices need not: one end may see a
// splice's loss and the other a loss near 0), two at least; and a pair
// holds an event of either trace that is neither its front (within a
// pulse and two samples of its first sample) nor its fibre end: fronts
// and ends alone say only that the lengths agree, as any two fibres of one
// length do, whichever end they were measured from. Then each event is
// measured from both ends (as analyseFibre does, with default options) and
// no splice's average loss may lie below -0.05 dB by more than twice its
// standard error (half the root sum of the two ends' squared standard
// errors): a passive joint gains no light, so such an average says the two
// traces are not one fibre's (two fibres of one cable share its splices'
// positions, not their losses).
//
// Wavelengths: the traces are not at one wavelength; aligned unmirrored
// with an offset within the tolerance (one end's traces share their
// front), their fibre ends pair with each other, no reflection lies
// unpaired, at least half the events of the trace with fewer events pair,
// two at least, and a pair holds an event that is neither front nor end.
struct TraceFit {
    std::size_t first = 0, second = 0;  // traces
    TraceRelation relation = TraceRelation::directions;
    AnchorPairing pairing;            // the second onto the first
    bool fits = false;                // every condition above holds
    std::size_t pairedEvents = 0;     // anchors paired that are events (fronts left out)
    std::size_t eventsInStretch = 0;  // events of the trace with fewer, in the paired stretch
    std::int32_t endsApart = 0;       // the larger of the two fibre ends' distances from their pair, 0.01 m
    // Directions: how many of the two fibre ends pair with the other
    // trace's front (its first sample, or a reflection within a pulse and
    // two samples of it) rather than with a launch fibre's connector.
    int endsAtFronts = 0;
    std::optional<double> lowestAverageDb;  // directions: the lowest average loss of a splice both ends see
    // The witness: +1 where the fibre identifiers' numbers agree (the last
    // run of digits of each GenParams fibre id, "ELM0005" and "0005" agree),
    // -1 where both have numbers and they differ, 0 where either has none.
    int witness = 0;
    std::string why;  // for people: what fits or what does not
};

struct TraceGroup {
    // Every member, the group's axis that of the first: an A->B trace.
    // At most one member per direction and wavelength.
    std::vector<GroupMember> members;
    std::vector<TraceFit> fits;  // the fits that joined the members (empty for a group given by hand)
    std::string why;             // for people: how the group formed
};

struct LoneTrace {
    std::size_t trace = 0;
    std::string why;  // the nearest fit and what it lacks, or that no trace was a candidate
};

struct Grouping {
    std::vector<TraceGroup> groups;  // in the order of their first traces
    std::vector<LoneTrace> alone;
};

// fitTraces: how `second` fits `first` in `relation` (TraceFit).
TraceFit fitTraces(std::span<const FibreTrace> traces, std::size_t first, std::size_t second, TraceRelation relation);

// How a grouping runs its fits: job(i) once for every i below count, in
// any order and on any threads (forEachParallel, say), returning when all
// are done. Empty: one after another on the calling thread.
using ForEachFit = std::function<void(std::size_t count, const std::function<void(std::size_t)>& job)>;

// groupTraces: the traces grouped by evidence.
//
// A trace with the same samples as one given before it (the same first
// position, spacing and every level: one acquisition saved twice, its
// table edited) is that trace again, not another of its fibre: it stays
// alone and says whose copy it is.
//
// Every two traces are fitted as directions (at one wavelength) or as
// wavelengths (at two). Fits are then taken best first: a fit the witness
// supports before one it does not speak to before one it contradicts
// (the evidence decides whether two traces may be one fibre's; among
// traces it fits equally, as the fibres of one cable fit each other, the
// files' own identifiers decide), then more paired events, then more fibre
// ends at the other's front (each end measured through a launch fibre that
// is the other's receive fibre, or through none, is the usual set-up;
// launch fibres at both ends and no receive fibre, which a trace from one
// end also fits mirrored when its two events lie alike, the rarer), then
// the higher lowest average, then the smaller residual. A fit joins two groups
// unless the joined group would hold two traces of one direction and
// wavelength. Each group's first member is its trace given first, as
// A->B; each trace left out is alone, with the best fit it had and why it
// failed, or taken by a better one.
//
// What it costs: n traces make up to n(n-1)/2 fits (the pairs of about
// one length: all of a cable's), each aligning the two traces' events
// (every offset two of them propose, each pairing them all: the fourth
// power of a trace's event count) and, for two directions whose events
// pair, measuring every event on both traces. A trace's own events are
// measured once per set of neighbours and kept for its other fits (a few
// hundred bytes each, as each fit is). The 1,728 traces of the simulated
// 864-fibre cable (1.49 million fits) group in about 12 s on one thread;
// `forEach` runs the fits on more, the result the same to the last bit
// on any number of threads. Reentrant.
Grouping groupTraces(std::span<const FibreTrace> traces, const ForEachFit& forEach = {});

// The same among the traces `among` indexes only (the others grouped by
// hand, say); every index the result holds is into `traces`.
Grouping groupTraces(std::span<const FibreTrace> traces, std::span<const std::size_t> among,
                     const ForEachFit& forEach = {});

// groupAsGiven: two traces grouped by hand: `near` from end A, `far`
// whichever way fits it better (directions at one wavelength, else
// wavelengths), aligned as that fit aligns it, whether or not it fits.
TraceGroup groupAsGiven(std::span<const FibreTrace> traces, std::size_t near, std::size_t far);

// The number a fibre identifier ends with (its last run of digits), empty
// for none: "ELMMIL0005" gives "0005", "Fiber1" gives "1".
std::string fibreNumber(const std::string& fibreId);

}  // namespace otdr
