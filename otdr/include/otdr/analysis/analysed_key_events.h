// An analysis written into a trace file as its event table.
#pragma once

#include "otdr/analysis/event_analysis.h"
#include "sorfile/sor.h"

namespace otdr {

// analysedKeyEvents: the analysis of `file`'s trace as its KeyEvents block:
// event times from the origin the trace was mapped with (the inverse of
// the mapping's axis, rounded), losses in dB/1000, reflectances negative
// (0 for none), codes as analysedEventCode, the five markers as
// instruments write them (line 1's two ends, line 2's two ends, the peak;
// version 2) and the link summary (0 where a value is absent). Events
// before the origin (on a launch fibre) are left out: a time is unsigned.
sor::KeyEvents analysedKeyEvents(const TraceAnalysis& analysis, const sor::SorFile& file);

// withAnalysedEvents: a copy of `file` whose KeyEvents block is the
// analysis (added before DataPts when the file has none); every other block
// stays as read.
sor::SorFile withAnalysedEvents(const sor::SorFile& file, const TraceAnalysis& analysis);

}  // namespace otdr
