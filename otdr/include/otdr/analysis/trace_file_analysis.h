// A trace file's automatic event analysis as the programs present it: at
// thresholds given in dB, beside the file's own table, and measured as an
// event table for a file that has none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "otdr/compare/analysis_comparison.h"
#include "otdr/analysis/event_analysis.h"
#include "otdr/compare/file_comparison.h"
#include "otdr/measure/measurements.h"
#include "otdr/trace/trace_file.h"

namespace otdr {

// thresholdUnits: a threshold given in dB (a splice loss, an end-of-fibre
// loss, or a reflectance, of either sign: -65 and 65 are the same
// reflectance threshold) as the record's units, its magnitude times 1000
// rounded to the nearest. Empty for NaN, infinities, 0, and magnitudes
// above 65.535 dB, which no threshold field of a file holds.
std::optional<std::int32_t> thresholdUnits(double db);

// describeThresholds: the thresholds for people, in dB with three decimals:
// "0.050 dB, -65.000 dB, 3.000 dB" (splice, reflectance, end of fibre).
std::string describeThresholds(const AnalysisThresholds& thresholds);

struct FileAnalysis {
    TraceAnalysis analysis;
    // The file's events matched with the analysed ones; no matches and all
    // counts 0 when the file has no event table (nothing to find, and no
    // detected event is extra to a table that is not there).
    AnalysisComparison comparison;
};

// analyseFile: the file's trace analysed at `thresholds` (fileThresholds,
// or the user's) with least-squares lines, and compared with its table:
// a detected event and the file's are the same one within 2 samples, or
// half the pulse where that is more (the file's event times and the
// analysis's points both sit within the pulse's rise).
FileAnalysis analyseFile(const TraceFile& file, const AnalysisThresholds& thresholds);

// measureAnalysedEvents: the events the analysis detects at the file's own
// thresholds, each measured with `line` at the analysis's markers and set
// out as compareFile sets out a file's table (no file values to compare,
// so no largest differences); the link summary over them. For a file
// without an event table, in place of compareFile.
FileComparison measureAnalysedEvents(const TraceFile& file, LineKind line);

// markerSourceName: where a measured event's markers came from, for
// reports: "analysis" for an event of measureAnalysedEvents (`analysed`),
// else "file" (the file's own markers) or "rule" (the window rule's).
const char* markerSourceName(const ComparedEvent& event, bool analysed);

}  // namespace otdr
