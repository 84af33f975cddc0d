// One trace of a fibre as the analysis of a fibre's several traces reads
// it: its events, where it starts and ends, its wavelength, and what its
// file says of the fibre.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "otdr/compare/file_comparison.h"
#include "otdr/trace/trace_file.h"

namespace otdr {

// Where a trace's events come from.
enum class EventsFrom {
    table,     // the file's own event table, measured at its markers (compareFile)
    analysis,  // the automatic analysis at the file's thresholds (measureAnalysedEvents): a file without a
               // table, or one whose analysis was asked for
};

// "table" or "analysis".
const char* eventsFromName(EventsFrom source);

// What the file says of the fibre (GenParams, blanks trimmed; empty where
// the file has none). A witness only: it decides between traces that the
// evidence of the traces fits equally, never against that evidence.
struct FibreWitness {
    std::string cableId;
    std::string fibreId;
    std::string from;  // originating location
    std::string to;    // terminating location
};

// One point of a trace that another trace of the same fibre shows as well.
struct TraceAnchor {
    std::int32_t position = 0;         // 0.01 m, on the trace's own axis
    std::optional<std::size_t> event;  // index into FibreTrace::measured.events; empty for the front
    bool reflective = false;           // a reflection (the front counts as one: the front panel reflects)
    bool fibreEnd = false;             // the trace's fibre end
};

struct FibreTrace {
    std::string path;
    TraceFile file;  // loaded with Retention::recordOnly: the record and every block but the trace's points
    EventsFrom source = EventsFrom::table;
    // The events measured at their markers, and the trace's own link
    // summary over them, as `otdrmeas events` gives them.
    FileComparison measured;
    // The fibre end among measured.events: the link summary's
    // (LinkSummary::fibreEnd), or where it has none the last event whose
    // loss in the file reaches the file's end-of-fibre threshold
    // (fileThresholds; a table that codes no end), unless the trace runs on as fibre past it
    // (over 2 km from 1 km after it, a least-squares line falls 0.1 to 1
    // dB/km with its samples within 0.5 dB of it: no noise does), where
    // a table ends the fibre at a bad connector that the light crossed;
    // then the last reflective event past it (the far end seen through the
    // noise), or none.
    std::optional<std::size_t> fibreEnd;
    // The anchors, in position order: every event, those past the fibre
    // end included (a far end seen through the noise lies there), and the
    // front (the record's first sample, distStart) where no reflective
    // event lies within a pulse and two samples of it (where one does, it
    // is the front's reflection or the connector at the front panel).
    std::vector<TraceAnchor> anchors;
    // The trace's level past its fibre end's reflection (the median from 2
    // pulses after the end to the last sample), level units; empty without
    // a fibre end or with fewer than 8 samples there. An event past the end
    // is measured from this trace only where its lines stand 3 dB above it.
    std::optional<std::int32_t> levelPastEnd;
    // The nominal wavelength (GenParams) where the file gives one, else the
    // actual one rounded to the nearest nm; and the actual one, nm.
    std::int32_t wavelengthNm = 0;
    double actualWavelengthNm = 0.0;
    FibreWitness witness;

    const TraceRecord& record() const { return *file.trace.get(); }
    // The pulse's length on the trace, 0.01 m (pulseWidth * 0.1 m).
    std::int32_t pulseLength() const;
    // Position of the fibre end, 0.01 m; the last sample's without one.
    std::int32_t endPosition() const;
    // Whether measured.events[event] lies past the fibre end (a ghost, or a
    // reflection beyond a break); none does without a fibre end.
    bool beyondEnd(std::size_t event) const;
};

// fibreTraceOf: a loaded file as a trace of a fibre. Its events are the
// file's table, measured with `line` (compareFile), or the analysis's
// (measureAnalysedEvents) where the file has no table or `analyse` is set.
FibreTrace fibreTraceOf(TraceFile file, bool analyse, LineKind line = LineKind::leastSquares);

// loadFibreTrace: the same from a path (loadTraceFile, record only). Throws
// FileError.
FibreTrace loadFibreTrace(const std::string& path, bool analyse, LineKind line = LineKind::leastSquares);

// sameWavelength: two traces at one wavelength: their nominal wavelengths
// are equal where both files give one, else their actual wavelengths lie
// within 20 nm (one band: an instrument's 1550 nm laser lies anywhere
// from about 1540 to 1560 nm).
bool sameWavelength(const FibreTrace& a, const FibreTrace& b);

}  // namespace otdr
