// The link's end-to-end loss and optical return loss, as the instruments give them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "otdr/compare/event_comparison.h"
#include "otdr/measure/measurements.h"
#include "otdr/trace/trace_file.h"
#include "sorfile/sor.h"

namespace otdr {

enum class EndToEndMethod {
    lineFits,  // the first section's line at the launch point less the last section's line at the fibre end
    eventSum,  // the sum of the event losses and of each section's attenuation over its length
};

// Name of the method for reports: "backscatter lines" or "sum of events and sections".
const char* endToEndMethodName(EndToEndMethod method);

// Why a link value cannot stand beside the instrument's, recognised from
// the trace.
enum class LinkCaveat {
    // A line the end-to-end loss is read from starts in a reflection's
    // tail (see Caveat::lineBeforeInTail).
    lineInTail,
    // The ORL's range holds a reflection that saturated the receiver before
    // the fibre end: its clipped top understates the light it returned.
    saturatedReflection,
    // The fibre end saturated the receiver: its top counted over one pulse
    // is an estimate.
    saturatedEnd,
};

const char* describe(LinkCaveat caveat);

// Why a link figure that was computed is not given: it cannot be the
// link's, so it is a fault of the events or lines it was read from.
enum class LinkFault {
    negative,         // below 0 dB: a loss the link cannot have
    beyondTraceFall,  // larger than the trace's whole fall, from the launched backscatter (startLevel) to its
                      // weakest sample
};

// The fault for people, one phrase ("it came out below 0 dB").
const char* describe(LinkFault fault);

// The two end-to-end readings of a link (LinkSummary::endToEndLoss,
// eventsAndLinesLoss).
enum class EndToEndReading { wholeLink, eventsAndLines };

// The reading for people: "the whole link", "events and lines".
const char* endToEndReadingName(EndToEndReading reading);

// The two ORL figures of a link (LinkSummary::orl, orlWithoutEnd).
enum class OrlFigure { withEnd, withoutEnd };

// The figure for people: "with the end's reflection", "without the end's reflection".
const char* orlFigureName(OrlFigure figure);

struct LinkSummary {
    // The link's end among the events: the fibre end (the event flagged
    // fibreEnd, see fibreEndEvent), or, where there is none and the file
    // codes its last event the end of the range ('O', endOfRange): a trace
    // cut short there, whose link is measured to where the trace ends.
    std::optional<std::size_t> fibreEnd;
    bool endOfRange = false;

    // End-to-end loss, level units: from the launch point to the fibre end.
    //
    // The launch point is the start of the file's own end-to-end range
    // (KeyEvents::endToEndStart; position 0 where the file has no table),
    // clamped to the trace; but where the file has no user offset (no
    // launch fibre), the fibre from the front panel belongs to the link, so
    // a range that starts at or after the first event with that fibre
    // before it starts at the fibre instead (the first sample of the
    // trace's launch stretch, sor::MappedTrace::launchStretch).
    //
    // An event with no fibre before it, on the trace's first samples or
    // inside the front panel's dead zone (inLaunchDeadZone, by the launch
    // stretch), has no splice loss and no line: it never counts.
    //
    // lineFits: the least-squares line of the fibre before the first event
    // at or after the launch point with fibre before it (that event's line
    // 1, from the file's markers or the window rule), taken to the launch
    // point, less the least-squares line before the fibre end taken to the
    // fibre end; where the fibre end's line 1 holds fewer than 10 samples
    // (a neighbour close before the end, as a file's own markers can
    // place), the line 1 of the last event before it that holds 10, taken
    // to the fibre end, plus the measured losses of the events from that
    // one to before the end, each read from a line 2 that holds 10 samples
    // too; but the last event before the end may have no line 2 that
    // fits (a connector a few metres before the open end, the end inside
    // its reflection): no backscatter between them shows its loss, so the
    // end's level is that of the line before it and its loss is left out
    // (instruments read such a link so, to 0.1 dB on the sample files);
    // rounded to the nearest level unit. Used when both lines hold at least
    // 10 samples. eventSum otherwise: the measured splice
    // loss of every event from the launch point (an event on it included)
    // to before the fibre end, plus each stretch between them times the
    // attenuation of the line before its far end (or of the stretch before
    // it, where that line could not be measured).
    // Absent without a fibre end, or where no line could be measured, or
    // where the figure came out below 0 or larger than the trace's whole
    // fall (endToEndFault says which, rejectedEndToEndLoss what it was).
    std::optional<std::int32_t> endToEndLoss;
    std::optional<LinkFault> endToEndFault;
    std::optional<std::int32_t> rejectedEndToEndLoss;
    EndToEndMethod endToEndMethod = EndToEndMethod::lineFits;
    std::int32_t endToEndFrom = 0;  // positions: the launch point and the fibre end
    std::int32_t endToEndTo = 0;
    // The other reading instruments give: the sum of the measured loss of
    // every event from the first one endToEndLoss starts its lines at (the
    // first at or after the launch point with fibre before it) to before
    // the fibre end, and of the loss of every one of those events' line 1
    // and the fibre end's (markers 1 to 2): the fibre between the lines is
    // left out. Where the lines cover the fibre (an instrument's markers
    // that run from event to event) it is the link's loss less what the
    // lines' ends leave out; where they do not, it is less than the link's.
    // Which one a maker stores cannot be told from its trace: files with
    // lines over a fraction of their fibre store it to a few hundredths of
    // a dB, so both are given. Absent where endToEndLoss has no fibre end,
    // where no line could be measured, or below 0 dB or beyond the trace's
    // whole fall.
    std::optional<std::int32_t> eventsAndLinesLoss;
    // Which of the two the file's stored end-to-end loss stands beside: the
    // nearer of them within 0.5 dB; empty where it stands beside neither
    // (or the file stores none).
    std::optional<EndToEndReading> fileEndToEndBeside;
    // The loss between the raw samples at the same two positions
    // (MeasLossLsa2pa two-point): what the samples say, inside the front
    // panel's dead zone as likely as not; never the link's headline.
    std::optional<std::int32_t> twoPointLoss;

    // Optical return loss, in the record's units (0.001 dB): the light
    // returned by the link over the launched, MeasTotalReturnLoss from the
    // end of the launch's dead zone (the first sample of the launch
    // stretch, sor::MappedTrace::launchStretch; the first sample where the
    // trace has none) through the fibre end's reflection and every
    // reflection that follows it within ten pulses and ten samples (a
    // connector a few metres before the open end reflects first), to where
    // the trace falls back (the last sample in that reach standing out of
    // the backscatter before the end, as reflectionAt judges it, or where
    // reflectionAt's own reflection has passed, whichever is later). The
    // front panel's dead zone is left out: it is the receiver recovering
    // from the instrument's own reflection, not light from the link, and
    // with long pulses it would outweigh the whole fibre. The library
    // refers the return loss to the level at the near marker; both ORL
    // figures are referred instead to the launch stretch's least-squares
    // line at that sample (2 (level - line) in the record's units less),
    // whose one sample's noise, or a tail it still holds, would shift a
    // short link's figure (the start level itself on the first sample).
    // Where the end's top is clipped (clippedTop: the trace holds it at its
    // level for longer than a pulse) it lasts the receiver's recovery
    // rather than the pulse, so the top is counted over one pulse:
    // -10 log10(10^(-RL/10) + 10^((2 (top - L) - bsc) / 10)) in the
    // record's units, RL the return loss up to the sample before the end,
    // top its peak marker's level, L the reference above, bsc the record's
    // backscatter term; rounded to the nearest unit (this logarithm and
    // power are the platform's). An end the file codes saturated whose top
    // is rounded, not clipped, is integrated as its samples stand (on the
    // sample files such ends stand beside the instruments' figures so,
    // within 0.1 dB, where one pulse at the top reads 1.5 dB too little
    // light). The whole trace where the link has no fibre end. satState
    // is that of the integrated range.
    ReturnLossMeasurement orl;
    std::int32_t orlFrom = 0;  // positions integrated between (to the end's foot where it saturated)
    std::int32_t orlTo = 0;
    bool endSaturated = false;  // the fibre end's reflection saturated the receiver (the file's code, the library's
                                // test or a clipped top)
    // A bound, not a value: the range holds a reflection that saturated the
    // receiver (one before the end, or the end itself). Its clipped top
    // understates the light it returned, so the link's true ORL is at most
    // this figure.
    bool orlIsBound = false;

    // The ORL without the end's reflection: from the same start to the
    // sample before the fibre end's foot (the event point; the whole trace
    // gives no such figure, so it is absent without a fibre end). Makers
    // differ on which of the two they store. A bound, as above, when a
    // reflection before the end saturated the receiver.
    ReturnLossMeasurement orlWithoutEnd;
    std::int32_t orlWithoutEndTo = 0;
    bool orlWithoutEndIsBound = false;
    // Which of the two the file's stored ORL stands beside: the nearer of
    // them within 1 dB; empty where it stands beside neither (or the file
    // stores none).
    std::optional<OrlFigure> fileOrlBeside;
    std::vector<LinkCaveat> endToEndCaveats;
    std::vector<LinkCaveat> orlCaveats;

    // The file's own values, where it stores them (sor::MappedTrace), and
    // ours less the file's, in dB.
    std::optional<std::int32_t> fileEndToEndLoss;
    std::optional<std::int32_t> fileOrl;
    std::optional<double> endToEndDifferenceDb() const;
    std::optional<double> eventsAndLinesDifferenceDb() const;
    std::optional<double> orlDifferenceDb() const;
    std::optional<double> orlWithoutEndDifferenceDb() const;
    bool wholeTrace = false;  // no fibre end: the whole trace was integrated
};

// For reports, the phrases every program prints: which reading the file's
// end-to-end loss stands beside, or "neither" (empty without a stored
// one); which figure the file's ORL stands beside, or "neither" (empty
// without a stored ORL); and whether
// a return loss is a bound ("at most: a saturated reflection's clipped
// top", "no"; empty without a value).
std::optional<std::string> endToEndBesideText(const LinkSummary& link);
std::optional<std::string> orlBesideText(const LinkSummary& link);
std::optional<std::string> orlBoundText(bool bound, std::int32_t returnLoss);

// What the link summary reads of a trace besides its events.
struct LinkTrace {
    const TraceRecord* record = nullptr;
    std::int32_t endToEndStart = 0;  // position: the near end of the file's own end-to-end range (0 without one)
    bool launchFibre = false;        // the file has a user offset: a launch fibre precedes the link
    std::optional<std::array<std::int64_t, 2>> launchStretch;  // as sor::MappedTrace::launchStretch
    std::optional<std::int32_t> fileEndToEndLoss;              // the file's own values, where it stores them
    std::optional<std::int32_t> fileOrl;
};

// linkTraceOf: a file's trace as the link summary reads it.
LinkTrace linkTraceOf(const TraceFile& file);

// summariseLink: the link of a trace whose events are `events`, measured
// at their markers (by compareEvents for a file's table, or by the event
// analysis); the fibre end is the event flagged fibreEnd. trace.record
// must be set.
LinkSummary summariseLink(const LinkTrace& trace, std::span<const ComparedEvent> events);

// The same for a file, whose events are `events` as compareEvents measured them.
LinkSummary summariseLink(const TraceFile& file, std::span<const ComparedEvent> events);

}  // namespace otdr
