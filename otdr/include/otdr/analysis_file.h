// An analysis written into a trace file as its event table.
#pragma once

#include "otdr/event_analysis.h"
#include "sorfile/sor.h"

namespace otdr {

// analysedKeyEvents: the analysis of `file`'s trace as its KeyEvents block:
// event times from the fibre's start (the inverse of the
// mapping's axis, rounded), losses in dB/1000, reflectances negative
// (0 for none), codes '0' non-reflective, '1' reflective, '2' saturated,
// then 'F' found, 'E' the fibre end, 'O' past the end (echoes too), the
// five markers (version 2) and the link summary.
sor::KeyEvents analysedKeyEvents(const TraceAnalysis& analysis, const sor::SorFile& file);

// withAnalysedEvents: a copy of `file` whose KeyEvents block is the
// analysis (added before DataPts when the file has none); every other block
// stays as read.
sor::SorFile withAnalysedEvents(const sor::SorFile& file, const TraceAnalysis& analysis);

}  // namespace otdr
