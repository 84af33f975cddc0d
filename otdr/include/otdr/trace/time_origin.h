// Where a file's event times count from, decided by how the events sit on the trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sorfile/sor.h"

namespace otdr {

// One origin that the file's offsets admit: the time of the first sample
// (100 ps steps) from the origin of the event and marker times.
struct OriginCandidate {
    std::int64_t firstSampleTime = 0;
    std::string name;    // how the offsets form it, e.g. "-front panel - user offset"
    double score = 0.0;  // 0 .. evidential events: each event's feature strength here over its best
};

// The origin chosen for a file, and why.
//
// Makers count event times from different places: from the front panel,
// from the end of a launch fibre (the user offset), or, where a desktop
// program re-saved an instrument's file, from the first sample, whatever
// offsets the file still carries. The candidates are every sum of the
// front-panel offset F, the acquisition offset A and the user offset U with
// signs -1, 0 or +1 (equal sums counted once), the format's reading -(F or,
// when F is 0, -A) - U first. Each is scored by how the file's events sit
// on the trace's features at the sample its times give:
//   - a reflective event (code '1' or '2') at the rise of a peak: the
//     highest level from the event to half a pulse after it, above the
//     highest level of the stretch of 2 pulses (at least 8 samples) before
//     it;
//   - the end of fibre (code 'E', not reflective) at the last fall into
//     noise: the median level before it above the median level a pulse
//     after it;
//   - any other event at a step: the least-squares line before it above
//     the line from a pulse after it, both taken to the event.
// Every reflective event and the fibre end is evidence (they show on any
// trace) where some candidate puts it where its feature can be judged (its
// stretches within the trace; the front connector on the first sample, or
// an end event at the last sample of a trace cut short, is no evidence); a
// step only where its best feature over all candidates reaches 0.3 dB
// (smaller ones may not show). Each adds its feature at the
// candidate over the larger of its best and its threshold (1 dB rise, 3 dB
// fall, 0.3 dB step), clipped to 0..1, and 0 where the candidate puts it
// off the trace. The
// highest score wins; the format's reading is kept unless another
// candidate scores at least half an event more, so that noise on equal
// evidence never moves the origin.
struct TimeOrigin {
    std::int64_t firstSampleTime = 0;
    std::string name;
    int evidentialEvents = 0;  // events whose features decided
    double score = 0.0;        // the chosen candidate's score
    bool fits = false;         // the chosen candidate puts at least half the evidential events on their features
    std::vector<OriginCandidate> candidates;  // every candidate, in the order above

    // The trace contradicts the origin: events stand out on it, and no
    // candidate puts half of them on their features.
    bool contradicted() const { return evidentialEvents > 0 && !fits; }

    // One line for people: the origin and why it was chosen, or that no
    // event decided and the format's reading was kept, or that none fits.
    std::string explanation() const;
    // Whether it fits, for reports: "yes", "undecided" (no event stands
    // out), or "no: measured by the window rule" (compareFile then places
    // every event's markers by the rule).
    const char* fitsText() const;
};

// chooseTimeOrigin: the origin of trace `traceIndex`'s file (see TimeOrigin).
// A file without events, or without FxdParams or the trace, keeps the
// format's reading (sor::formatFirstSampleTime).
TimeOrigin chooseTimeOrigin(const sor::SorFile& file, std::size_t traceIndex = 0);

}  // namespace otdr
