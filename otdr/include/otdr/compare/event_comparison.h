// Every event of a file's table measured at its markers, beside the
// instrument's own values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "otdr/measure/measurements.h"
#include "sorfile/sor.h"

namespace otdr {

// Why a measured value cannot stand beside the instrument's, recognised
// from the trace.
enum class Caveat {
    // Line 1 starts before the previous event's reflection has passed: the
    // events lie closer than their reflections' tails, and no stretch of
    // backscatter between them fits a line.
    lineBeforeInTail,
    // Line 2 starts before this event's reflection has passed (the same,
    // on the far side).
    lineAfterInTail,
    // Line 2 is shorter than the stretch it is taken back over to the event
    // (a neighbour close behind): its noise, not the fibre, sets the loss.
    shortLineAfter,
    // The reflection reaches its top more than a pulse (and a sample) after
    // its foot: the receiver's response rounds a short pulse's top, so the
    // peak understates the reflection, which instruments correct with
    // their own response.
    slowRise,
    // The reflection never stands out of the backscatter (a weak one under
    // a long pulse): there is no peak to measure.
    noVisibleReflection,
    // The top holds its level over more samples than the pulse covers
    // (clippedTop): the receiver saturated, though neither the file's code
    // nor the library's saturation test says so; the peak understates the
    // reflection.
    clippedTop,
    // The file's own reflectance gives the reflection a rise over the
    // backscatter (the library's formula solved for the peak height) under
    // three times the trace's noise before the event: the trace cannot
    // show it, so what the file stores is no reading of this trace.
    underTheNoise,
    // The event sits on the trace's first samples: there is no backscatter
    // before it to measure from.
    noLineBefore,
    // The event lies inside the front panel's dead zone (inLaunchDeadZone):
    // the trace before it is the instrument's own reflection or what it
    // writes before the front panel, no backscatter to measure from.
    inLaunchDeadZone,
    // The peak stands higher above the backscatter than any reflectance of
    // at most 0 dB gives, by the file's backscatter coefficient: the
    // library's range holds none.
    beyondRange,
};

// The caveat for people, one phrase.
const char* describe(Caveat caveat);

// Why the window rule placed an event's markers though the file gives its
// own.
enum class MarkerFallback {
    // The trace contradicts where the file's event times count from
    // (TimeOrigin::contradicted): its markers would measure where the
    // trace shows nothing of the event.
    originDoesNotFit,
    // A line the file's markers give has an attenuation no fibre has, below
    // 0 or above 10 dB/km (ComparedEvent::rejectedLineAttenuation): it lies
    // over a reflection, its tail or noise.
    lineNoFibreHas,
};

// The fallback for people, one phrase.
const char* describe(MarkerFallback fallback);

// The two readings of a reflection that instruments' values stand beside:
// the library's, from the highest sample at the peak marker over the level
// at the event point, and the reflection read as a pulse of the written
// width (pulseReflectance). Which one a maker gives cannot be read from
// its trace: files whose pulses span as many samples and whose reflections
// are as wide stand beside either, so both are given.
enum class ReflectanceReading { samplePeak, pulseOfWrittenWidth };

// The reading for people: "peak of the samples", "pulse of the written width".
const char* readingName(ReflectanceReading reading);

struct ComparedEvent {
    sor::MappedEvent file;             // the instrument's event
    std::string code;                  // the file's event code
    std::int16_t fileAttenuation = 0;  // the file's lead-in attenuation, 0.001 dB/km
    bool fibreEnd = false;             // the link's end (see fibreEndEvent)
    bool pastEnd = false;              // after the fibre end: a ghost, or a reflection beyond a break
    bool markersFromFile = false;      // the file's own markers, else the window rule
    std::optional<MarkerFallback> markerFallback;         // why the rule placed them though the file gives markers
    std::optional<std::int32_t> rejectedLineAttenuation;  // lineNoFibreHas: that line's loss per km, 0.001 dB/km
    bool inLaunchDeadZone = false;                        // on the first sample or inside the front panel's dead zone
    bool clippedTop = false;                              // reflective, its top clipped (Caveat::clippedTop)
    EventMeasurement measured;
    std::optional<std::int32_t> attenuationBefore;  // line 1's loss per km, 0.001 dB/km
    std::vector<Caveat> lossCaveats;                // why the splice loss may not match (line caveats, for lines the
                                                    // window rule placed: the file's own are the instrument's)
    std::vector<Caveat> reflectanceCaveats;         // why the reflectance may not match (reflective events)
    // The reflection read as a pulse of the written width, from the event
    // point to where the reflection has passed: pulseReflectance over line
    // 1 where the reflection stands out (reflectionAt); where it does not,
    // over the search's reach and over the event's loss falling from line
    // 1 to line 2 under the pulse (reflectanceOverStep: a weak reflection's
    // light may be no more than its event's loss takes, and integrated
    // over the pulse it reads under a single sample's noise; not at the
    // fibre end, whose line 2 lies in the noise). For reflective events
    // with a line before them, not saturated on either side.
    std::optional<std::int32_t> pulseWidthReflectance;

    // An event on the trace's first samples, or inside the front panel's
    // dead zone, has no backscatter before it, so neither its loss nor its
    // reflectance can be measured.
    bool hasLineBefore() const;
    // Saturated as the trace shows it: the library's saturation test, or a
    // clipped top (the file's own code is file.saturated).
    bool measuredSaturated() const;
    // The splice loss means nothing at the fibre end, whose line 2 lies in
    // the noise, nor past it.
    std::optional<std::int32_t> spliceLoss() const;
    // The instrument reports reflectance for reflective events only.
    std::optional<std::int32_t> reflectance() const;
    // The file's loss where it is one to compare with (not at the fibre end
    // nor past it, and not where the file gives none).
    std::optional<std::int32_t> fileLoss() const;
    // Measured less file, in dB; reflectance as the signed dB values
    // (measured -45.1 beside the file's -45.0 is -0.1).
    std::optional<double> lossDifferenceDb() const;
    std::optional<double> reflectanceDifferenceDb() const;
    std::optional<double> pulseWidthReflectanceDifferenceDb() const;
    // Which reading the file's reflectance stands beside: the nearer within
    // 1 dB, or empty (beside neither, or nothing to compare).
    std::optional<ReflectanceReading> fileReflectanceBeside() const;
};

// For reports, the phrases every program prints: why the rule placed the
// markers the file gives, with the rejected line's attenuation ("the
// file's markers give a line no fibre has (12.091 dB/km)"); and which
// reading the file's reflectance stands beside, "neither", or empty where
// there is nothing to set beside it.
std::optional<std::string> markerFallbackText(const ComparedEvent& event);
std::optional<std::string> reflectanceBesideText(const ComparedEvent& event);

// The event's kind for reports: "past end", "end", "refl, sat" (the file
// codes the reflection saturated), "reflective" or "splice".
const char* kindName(const ComparedEvent& event);

// compareEvents: the events of the mapped trace's table, each measured with
// `line` at the file's markers (fileMarkers) or, where it has none that
// describe two lines, by the window rule (placeEventMarkers), between its
// neighbours on other samples than its own (an event the table holds
// twice, on one sample, is the same feature and bounds neither twin). The rule also
// stands in for the file's markers of every event where `originFits` is
// false, and of an event whose file markers give line 1, or line 2 where a
// splice loss is read from it, an attenuation outside 0 to 10 dB/km (with
// `line`, over two samples or more): markerFallback says which.
std::vector<ComparedEvent> compareEvents(const sor::SorFile& file, const sor::MappedTrace& trace, LineKind line,
                                         bool originFits = true);

// fileMarkers: the event's six markers from the file's five, when they
// describe two lines within the trace; the event point and the peak marker
// are the ones the window rule places, unless the file marks the top
// (below).
//
// Instruments write the five as line 1's two ends, line 2's two ends and a
// fifth (the reflection's top, or the event): m0 < m1 <= m2 <= m3 (line 2
// may be a single sample, as at a fibre end, whose line 2 lies in the
// noise), the event within m1..m2 (to a sample). Where the fifth lies
// after the event, the peak marker is the highest sample from the event to
// a pulse after it. A file of this tool's earlier
// versions wrote line 1's ends, the event, line 2's ends instead, the five
// strictly increasing with the event in the middle (so the fifth lies
// beyond line 2's start, where an instrument's fifth never does); both are
// recognised from the values. Anything else (all five 0, two equal line ends, a
// marker outside the trace) is no set of lines, and the window rule
// places them.
std::optional<EventMarkers> fileMarkers(const sor::MappedTrace& trace, const sor::MappedEvent& event,
                                        const EventMarkers& byRule);

// fibreEndEvent: the index among the trace's events of the fibre end: the
// first event coded the end of the fibre ('E', or 'D' where the user moved
// it); failing that, the last event, where the trace falls into noise after
// it (its median level over 2 pulses, at least 8 samples, before the event
// stands 3 dB above the median over four times as many samples from where
// its reflection has passed). Empty when neither holds.
std::optional<std::size_t> fibreEndEvent(const sor::MappedTrace& trace);

}  // namespace otdr
