// Where the fibre lies on a trace: the first markers and the first view a program shows of a file.
#pragma once

#include <cstdint>

#include "otdr/trace/trace_file.h"

namespace otdr {

// Where the fibre end was taken from.
enum class FibreEndSource {
    fileTable,   // the file's own event table (its fibre end, see fibreEndEvent)
    analysis,    // the automatic event analysis at the file's thresholds, for a file whose table gives none
    noFibreEnd,  // neither finds one (the fibre runs past the acquisition): the trace's last sample
};

// "file's event table", "analysis", "no fibre end".
const char* fibreEndSourceName(FibreEndSource source);

// Sample indices (relative, 0..lastIndex); launchEnd < endFoot whenever the
// trace has two samples.
struct FibreSpan {
    // Marker A: the end of the launch's dead zone: the first sample of the
    // launch stretch (sor::MappedTrace::launchStretch, which the table's
    // first event bounds, or without a table the trace's first reflection
    // or fall), where the link summary's ORL starts too. Where the stretch
    // is missing or starts at or past endFoot: the window rule's line after
    // the front panel, one dead zone (p + 5s) past position 0
    // (placeEventMarkers); sample 0 where that is not before endFoot
    // either.
    std::int64_t launchEnd = 0;
    // Marker B: the fibre end's foot, the event point at which the end is
    // measured (the event's position moved back to the foot of its
    // reflection where the trace already rises there), so that A..B holds
    // fibre only, none of the end's reflection nor the noise past it. A
    // fibre end on the first sample counts as none.
    std::int64_t endFoot = 0;
    FibreEndSource source = FibreEndSource::noFibreEnd;
    // What to show first: from the first sample (the launch and its dead
    // zone in view) to a margin past the end's foot, a tenth of the shown
    // fibre but at least three pulse lengths and 20 samples (the end's
    // reflection and its fall into the noise in view), clamped to the
    // trace. The whole trace without a fibre end.
    std::int64_t viewFrom = 0;
    std::int64_t viewTo = 0;
};

// fibreSpan: the fibre of a file's trace, its end from the file's table
// (measured as compareFile measures it), else, for a file without a table
// or whose table gives no fibre end, from the analysis at the file's
// thresholds (measureAnalysedEvents), else the last sample.
FibreSpan fibreSpan(const TraceFile& file);

}  // namespace otdr
