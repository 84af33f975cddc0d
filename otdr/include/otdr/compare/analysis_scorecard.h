// How an automatic analysis stands against the instrument's own event
// table: the events it had to find, those it found, what it invented, and
// whether it put the fibre end where the instrument did; per file, summed
// over many, and per maker family.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "otdr/analysis/event_analysis.h"
#include "otdr/trace/trace_file.h"
#include "sorfile/sor.h"

namespace otdr {

// The scorecard's tolerances for one record, 0.01 m. A reflective event and
// the fibre end are placed to the sample by any instrument: within
// max(2 samples, 1 m). A non-reflective event's fall spreads over the
// pulse, whose start instruments read differently: within that or 0.15 of
// the pulse's length (pulse width x 0.1 m/ns), if more. A non-reflective
// fibre end is judged within half the pulse's length (or the reflective
// tolerance, if more): its fall into the noise starts anywhere along the
// pulse as the noise hides it.
struct ScoreTolerances {
    std::int32_t reflective = 100;
    std::int32_t nonReflective = 100;
    std::int32_t nonReflectiveEnd = 100;
};

ScoreTolerances scoreTolerances(const TraceRecord& record);

// One file's score, or a sum of them. Counting:
// - The instrument's end is its table's first event coded as the end.
// - An instrument event is required when it lies at or before that end (all
//   of them for a table without one), away from the launch (further from
//   the fibre's start, position 0, than its tolerance: the front panel's
//   reflection and whatever its dead zone hides), and is the end, is
//   reflective (code '1' or '2'), or has a loss of 0.1 dB or more either
//   way. Events the table codes as added by hand count like the others;
//   one it codes out of range (code[1] 'O') does not: it marks where the
//   acquisition's range ended on the fibre (the trace's last sample), not
//   a feature of the trace. It still stands beside detected events (they
//   are not extra).
// - It is found when a detected event of any kind lies within its
//   tolerance (the reflective one for reflective events and the end);
//   pairs are taken nearest first, each detected event serving one
//   instrument event.
// - A detected event is extra when it is a loss, a gain or a reflection
//   (not the end, an echo or past the end), lies away from the launch and
//   at or before the instrument's end (its last event for a table without
//   one), and no instrument event of any size lies within the tolerance of
//   the detected event's kind. One past that end is counted apart, as
//   `beyondEnd`: an event invented in the noise, or an end detected late.
// - The fibre end is within tolerance when the analysis's end lies within
//   the reflective tolerance of the instrument's (within the non-reflective
//   end's for an end coded '0').
// - Loss differences are those of found events other than the end where
//   both give a loss, analysed less instrument, level units.
struct AnalysisScore {
    std::size_t files = 0;                    // files with an event table
    std::size_t required = 0;                 // required instrument events
    std::size_t found = 0;                    // of them, found
    std::size_t extra = 0;                    // detected events no instrument event stands beside
    std::size_t beyondEnd = 0;                // losses, gains and reflections detected past the instrument's end
    std::size_t filesWithEnd = 0;             // tables with an end event
    std::size_t endsWithin = 0;               // of them, the analysis's end within tolerance
    std::size_t endsMissing = 0;              // of them, the analysis found no end at all
    std::size_t nonReflectiveEnds = 0;        // ends coded '0' (part of filesWithEnd)
    std::size_t nonReflectiveEndsWithin = 0;  // of them, within tolerance
    std::vector<std::int32_t> lossDifferences;

    AnalysisScore& operator+=(const AnalysisScore& other);
    // The median |loss difference|, level units (the mean of the middle two
    // for an even count); empty when no found event has both losses.
    std::optional<double> medianLossDifference() const;
};

// One file's score with what it was made of, for a reader to look up.
struct FileScore {
    AnalysisScore score;
    std::vector<std::size_t> missed;            // required instrument events not found (indices into the file's events)
    std::vector<std::size_t> extras;            // extra detected events (indices into the analysis's events)
    std::optional<std::int32_t> endDifference;  // the analysis's end less the instrument's, 0.01 m
};

// scoreAnalysis: the analysis of `file`'s trace scored against the file's
// table; all zero (files 0) for a file without one.
FileScore scoreAnalysis(const TraceAnalysis& analysis, const TraceFile& file);

// makerFamily: who wrote the file, as its supplier block gives it:
// "supplier / module", each trimmed of spaces and NULs, "(blank)" for an
// empty field. Shown so that a reader sees where the analysis stands on
// their own instruments' files; the analysis never reads it.
std::string makerFamily(const sor::SorFile& file);

}  // namespace otdr
