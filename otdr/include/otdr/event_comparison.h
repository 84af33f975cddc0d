// Every event of a file's table measured at its markers, beside the
// instrument's own values, and the link summary beside the file's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "otdr/link_summary.h"
#include "otdr/measurements.h"
#include "otdr/trace_file.h"
#include "sorfile/sor.h"

namespace otdr {

struct ComparedEvent {
    sor::MappedEvent file;             // the instrument's event
    std::string code;                  // the file's event code
    std::int16_t fileAttenuation = 0;  // the file's lead-in attenuation, 0.001 dB/km
    bool markersFromFile = false;      // the file's own markers, else the window rule
    EventMeasurement measured;
    std::optional<std::int32_t> attenuationBefore;  // line 1's loss per km, 0.001 dB/km

    // An event on the trace's first samples has no backscatter before it,
    // so neither its loss nor its reflectance can be measured.
    bool hasLineBefore() const;
    // The splice loss means nothing at the fibre end, whose line 2 lies in
    // the noise.
    std::optional<std::int32_t> spliceLoss() const;
    // The instrument reports reflectance for reflective events only.
    std::optional<std::int32_t> reflectance() const;
    // The file's loss where it is one to compare with (not at the fibre end).
    std::optional<std::int32_t> fileLoss() const;
    // Measured less file, in dB; reflectance as the signed dB values
    // (measured -45.1 beside the file's -45.0 is -0.1).
    std::optional<double> lossDifferenceDb() const;
    std::optional<double> reflectanceDifferenceDb() const;
};

// compareEvents: the events of the mapped trace's table, each measured with
// `line`.
std::vector<ComparedEvent> compareEvents(const sor::SorFile& file, const sor::MappedTrace& trace, LineKind line);

// fileMarkers: the event's six markers from the file's five (line 1's
// ends, the event, line 2's ends), when the file has them in order within
// the trace; the peak marker is the one placed by the window rule.
std::optional<EventMarkers> fileMarkers(const sor::MappedTrace& trace, const sor::MappedEvent& event,
                                        const EventMarkers& byRule);

// One file: its events and link beside the instrument's values.
struct FileComparison {
    std::vector<ComparedEvent> events;
    LinkSummary link;
    std::optional<double> largestLossDifferenceDb;         // over events with both values
    std::optional<double> largestReflectanceDifferenceDb;  // over reflective events neither side found saturated
};

FileComparison compareFile(const TraceFile& file, LineKind line);

}  // namespace otdr
