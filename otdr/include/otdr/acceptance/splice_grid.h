// A cable's splice report as data: its closures (the splice points common
// to its fibres) and, for each fibre, the splice at each closure averaged
// from both ends and judged against the splice limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "otdr/acceptance/limits.h"
#include "otdr/acceptance/verdicts.h"

namespace otdr {

// One event of a fibre as its bidirectional analysis gives it, on the
// cable's axis (from end A).
struct SpliceReading {
    std::int32_t position = 0;                 // 0.01 m from end A
    std::optional<double> lossAbDb, lossBaDb;  // the loss each end measured, where it saw it
    std::optional<double> lossDb;              // the average of both where both saw it, else the one
    bool reflective = false;                   // a connector or a mechanical splice
};

// One fibre of the cable, measured from both ends (or one).
struct FibreSplices {
    std::string name;   // the fibre's name for people
    std::string files;  // its trace files, joined by " + "
    double wavelengthNm = 0.0;
    std::vector<SpliceReading> events;  // the link's events between its first and last connectors, by position
};

// Where the closures are: given by the user, or found from the fibres.
struct ClosureOptions {
    std::vector<std::int32_t> positions;  // 0.01 m from end A; empty: found (see spliceGrid)
    // Two fibres' events this near each other are the same closure's,
    // 0.01 m: the fibres of one cable are spliced within a few metres of
    // each other, and their traces place an event within a pulse or so.
    std::int32_t tolerance = 2500;
    // A point is a closure where at least this share of the fibres has an
    // event within the tolerance (at least two fibres, unless the cable
    // has one).
    double share = 0.5;
};

struct Closure {
    std::int32_t position = 0;  // 0.01 m from end A: the median of its fibres' events, or the position given
    bool given = false;
    std::size_t fibres = 0;  // fibres with an event there
};

// One fibre's splice at one closure. A cell with no average says why: its
// fibre shows no event there ("not seen": a splice below the analysis's
// threshold, or in a dead zone from both ends), or one end alone saw it
// ("only one direction": its value stands in lossAbDb or lossBaDb, never
// judged).
struct SpliceCell {
    std::optional<std::int32_t> position;  // the fibre's event, 0.01 m from end A
    std::optional<double> lossAbDb, lossBaDb;
    std::optional<double> lossDb;    // the bidirectional average
    std::optional<Verdict> verdict;  // the average judged by splice.loss_max, where the limits set it
    std::string empty;               // why lossDb is absent: "not seen", "only one direction (A->B)", ...
};

struct SpliceRow {
    std::string fibre;
    std::string files;
    std::vector<SpliceCell> cells;  // one per closure
};

// A closure over the cable's fibres.
struct ClosureSummary {
    std::size_t averaged = 0;               // fibres whose splice there is averaged from both ends
    std::optional<double> meanDb;           // the mean of those averages
    std::optional<double> worstDb;          // the largest of them
    std::optional<std::size_t> worstFibre;  // its row
    std::size_t overLimit = 0;              // averages that fail the splice limit
    std::size_t oneDirection = 0;           // fibres seen from one end only
    std::size_t notSeen = 0;                // fibres without an event there
};

struct SpliceGrid {
    std::vector<Closure> closures;        // by position
    std::vector<SpliceRow> rows;          // the fibres, in the order given
    std::vector<ClosureSummary> summary;  // one per closure
    std::optional<Limit> limit;           // the splice limit the cells are judged by
    // Where the grid has no closures, why: "no splice position is common to
    // the fibres", or "no fibres".
    std::string note;
};

// spliceGrid: the closures and each fibre's splice at each.
//
// Closures are the positions given, or else found: every fibre's
// non-reflective events, sorted by position, gathered into clusters in
// which each lies within the tolerance of the cluster's first; a cluster
// is a closure where at least `share` of the fibres (and two at least,
// where there are two) have an event in it; its position is the median of
// their events. A fibre's cell at a closure is its event (of any kind)
// nearest the closure within the tolerance. The average is judged by
// limits.splice.lossMax; a cell seen from one end only, or not at all, is
// left empty with the reason, never judged.
SpliceGrid spliceGrid(std::span<const FibreSplices> fibres, const Limits& limits, const ClosureOptions& options = {});

}  // namespace otdr
