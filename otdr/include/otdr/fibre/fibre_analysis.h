// One fibre's several traces analysed together: each event measured from
// both ends and averaged, wavelengths side by side with bends flagged, the
// launch and receive fibres kept out of the link's figures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "otdr/fibre/fibre_trace.h"
#include "otdr/fibre/trace_grouping.h"
#include "otdr/measure/measurements.h"

namespace otdr {

// How the launch fibre (before the link, at end A) or the receive fibre
// (after it, at end B) is decided.
struct EndFibreSetting {
    enum class How {
        find,    // a reflection 0.05 to 5 km from the fibre's end that both directions' traces hold; with one
                 // direction only, the launch fibre the file's user offset declares (its position 0)
        none,    // no such fibre: the link runs to the fibre's end
        length,  // the fibre is `lengthM` long: its connector is the event that far from the end (within the
                 // tolerance), or a point measured as an event where there is none
        event,   // its connector is event `event` of the combined table (1-based)
    };
    How how = How::find;
    double lengthM = 0.0;
    std::size_t event = 0;
};

// endFibreSettingOf: a setting as people write it: "auto" (find), "none",
// an event number ("3", at least 1), or a length in metres or kilometres
// ("1000m", "1.5km", at most 1000 km). Empty for anything else.
std::optional<EndFibreSetting> endFibreSettingOf(const std::string& text);

struct FibreOptions {
    // A bend: an event whose loss at the group's longest wavelength
    // exceeds that at its shortest by more than this, dB.
    double bendThresholdDb = 0.5;
    // A bend along a section: its attenuation at the longest wavelength
    // over that at the shortest above this ratio. Healthy single-mode fibre
    // attenuates less at 1550 nm than at 1310 nm (about 0.19 against 0.33
    // dB/km), and by at most about a fifth more at 1625 nm than at 1550 nm;
    // a bend makes the longer wavelength's loss grow.
    double sectionBendRatio = 1.0;
    EndFibreSetting launch;
    EndFibreSetting receive;
    LineKind line = LineKind::leastSquares;
};

// Which ends measured an event.
enum class SeenFrom { both, endA, endB, neither };

// "both", "A", "B" or "neither".
const char* seenFromName(SeenFrom seen);

// One event measured on one trace, at markers placed on that trace.
//
// The event point is the trace's own event where its events hold this one,
// else the group's position brought onto the trace's axis (the alignment
// is good to the tolerance, so the lines then keep the tolerance clear of
// it on either side). Markers by the window rule (placeEventMarkers), the
// neighbours every other event of the group on this trace's axis and the
// trace's first and last samples, its fibre starting at the trace's first
// sample of fibre (sor::MappedTrace::launchStretch).
//
// Seen: the splice loss is the trace's to give: both lines hold at least
// 10 samples, the event is not this trace's own fibre end (whose line 2
// lies in the noise), the loss's standard error (from both lines'
// residuals, taken to the event point) is at most 0.03 dB (a splice known
// no better from one end would blur the average of both ends by more than
// the losses of the splices it averages), and, past the
// trace's fibre end, both lines stand 3 dB above FibreTrace::levelPastEnd.
// An event in a trace's dead zone (a line with too few samples) or past
// its noise is not seen.
struct DirectionalEvent {
    std::size_t member = 0;     // the group member (TraceGroup::members)
    bool ownEvent = false;      // the trace's own events hold it
    std::int32_t position = 0;  // event point on the trace's own axis, 0.01 m
    EventMeasurement measured;  // markers on the trace's own axis and the library's result
    bool seen = false;
    std::optional<std::int32_t> loss;           // level units, when seen
    std::optional<double> lossStandardErrorDb;  // where both lines hold two samples or more
    // dB10 magnitude: for a reflective event with a line before it (10
    // samples) whose peak the library reads, up to the trace's fibre end
    // (included: the far end's reflection).
    std::optional<std::int32_t> reflectance;
    bool saturated = false;  // the peak reached the receiver's saturation
};

// An event at one wavelength: measured from each end and combined.
struct EventAtWavelength {
    std::int32_t wavelengthNm = 0;
    std::optional<DirectionalEvent> ab;  // from end A; empty where the group has no A->B trace at this wavelength
    std::optional<DirectionalEvent> ba;  // from end B
    // The event's loss, dB: the average of the two ends' losses where both
    // see it; the one value where one end alone sees it (seenFrom says
    // which); empty where neither does.
    std::optional<double> lossDb;
    // Half the A->B loss less the B->A loss, dB, where both see it: the
    // step in backscatter across the event (a change of mode-field
    // diameter), which one end reads as extra loss and the other as gain.
    std::optional<double> asymmetryDb;
    // seenFrom: the ends that see the loss; for an event whose loss neither
    // sees (a fibre end, an event in both dead zones), the ends that read
    // its reflectance.
    SeenFrom seenFrom = SeenFrom::neither;
};

enum class FibreEventKind {
    splice,      // no end's events see a reflection
    reflective,  // a connector or another reflection
    fibreEnd,    // a trace's fibre end (the far end's reflection from one end, the front from the other)
};

// Where an event lies.
enum class FibreRole {
    link,              // between the launch and receive fibres (the whole fibre where there are none)
    launchConnector,   // where the launch fibre meets the link: the link's first connector
    receiveConnector,  // where the link meets the receive fibre: its last connector
    launchFibre,       // before the launch connector (the launch fibre's own front)
    receiveFibre,      // after the receive connector
};

// "splice", "reflective", "end"; "link", "launch connector",
// "receive connector", "launch fibre", "receive fibre".
const char* fibreEventKindName(FibreEventKind kind);
const char* fibreRoleName(FibreRole role);

struct FibreEvent {
    std::int32_t position = 0;  // on the group's axis (end A's), 0.01 m: the first member's own event that holds
                                // it (an A->B trace's where one does), else the point set by length
    FibreEventKind kind = FibreEventKind::splice;
    FibreRole role = FibreRole::link;
    // Per group member (TraceGroup::members): index into that trace's
    // measured.events of its own event here; empty where its events hold none.
    std::vector<std::optional<std::size_t>> ownEvents;
    std::vector<EventAtWavelength> wavelengths;  // one per group wavelength, ascending
    // The longest wavelength's loss less the shortest's, dB, where both
    // have one and the group has two wavelengths or more.
    std::optional<double> lossDifferenceDb;
    bool bend = false;  // lossDifferenceDb above FibreOptions::bendThresholdDb
};

// A section's attenuation at one wavelength, 0.001 dB/km as the library
// gives it (MeasLossTORL's loss per km over the section's line).
struct SectionAtWavelength {
    std::int32_t wavelengthNm = 0;
    std::optional<std::int32_t> attenuationAb;  // from end A
    std::optional<std::int32_t> attenuationBa;  // from end B
    // The average of the two where both are measured, else the one, dB/km.
    std::optional<double> attenuationDbPerKm;
};

// The fibre between two neighbouring events. On each trace its line runs
// from a dead zone (a pulse and 5 samples, as the window rule's) after
// the nearer event (and from the trace's first sample of fibre) to 3
// samples before the farther, each widened by the tolerance where the
// trace's own events do not hold that event; at least 10 samples, on the
// fibre (as a DirectionalEvent's lines).
struct FibreSection {
    std::size_t from = 0, to = 0;      // events (FibreAnalysis::events), to = from + 1
    FibreRole role = FibreRole::link;  // launchFibre, link or receiveFibre
    double lengthM = 0.0;              // on the group's axis
    std::vector<SectionAtWavelength> wavelengths;
    // The longest wavelength's attenuation over the shortest's, where both
    // are measured and positive and the group has two wavelengths or more.
    std::optional<double> attenuationRatio;
    bool bend = false;  // attenuationRatio above FibreOptions::sectionBendRatio
};

// How the launch or receive fibre was decided (EndFibreSetting).
struct EndFibre {
    std::optional<std::size_t> connector;  // the event where it meets the link; empty: no such fibre
    EndFibreSetting::How how = EndFibreSetting::How::find;
    double lengthM = 0.0;  // from the fibre's end (the group axis's front, or the far end) to the connector
    std::string why;       // for people: how it was found or set, or why none was
};

// The link at one wavelength.
//
// The span runs from the launch connector (else the fibre's near end) to
// the receive connector (else its far end). Seen from an end, its loss is
// the level of the backscatter line entering it less that of the line
// leaving it, each taken to its end of the span (and known there to 0.03
// dB, as a seen event's lines are): at a connector, the
// connector's line on the launch or receive fibre's side, so that both
// connectors' losses count and neither fibre's does; at the fibre's own
// end, the line after its front taken back to position 0 (or before its
// fibre end, taken to the end), as the trace's link summary takes them.
// Absent where a line is not measured.
struct LinkAtWavelength {
    std::int32_t wavelengthNm = 0;
    std::optional<double> endToEndAbDb, endToEndBaDb;
    std::optional<double> endToEndDb;  // the average, or the one end's where one alone has it
    // Each end's ORL, dB: MeasTotalReturnLoss over the span, from the entering connector's line 1 end (the
    // trace's own ORL range, LinkSummary, from its front) through the leaving connector's reflection (through
    // its fibre end's, as the link summary integrates it).
    std::optional<double> orlAbDb, orlBaDb;
    // The span's length as each end measures it between its two ends, m,
    // and their average.
    std::optional<double> lengthAbM, lengthBaM;
    std::optional<double> lengthM;
    // Each trace's own fibre length: its fibre end's position from its
    // position 0, m (launch and receive fibres included).
    std::optional<double> fibreLengthAbM, fibreLengthBaM;
    // The two connectors' losses (their events' lossDb), dB.
    std::optional<double> firstConnectorLossDb, lastConnectorLossDb;
};

struct FibreAnalysis {
    TraceGroup group;
    std::vector<std::int32_t> wavelengths;  // the members' wavelengths, ascending, each once
    std::int32_t tolerance = 0;             // the widest matchTolerance of any two members, 0.01 m
    std::vector<FibreEvent> events;         // by position on the group's axis
    std::vector<FibreSection> sections;
    EndFibre launch, receive;
    std::vector<LinkAtWavelength> links;  // one per wavelength, ascending
};

// analyseFibre: the group's traces analysed together, stage by stage:
// the events of every member laid on the group's axis and matched within
// the tolerance (an event of one trace that no other holds stays one of
// its own), the launch and receive fibres found or set, each event
// measured on each trace, combined per wavelength from both ends and
// across wavelengths, the sections' attenuation, and the link. `traces`
// are those the group's members index. Reentrant.
FibreAnalysis analyseFibre(std::span<const FibreTrace> traces, const TraceGroup& group, const FibreOptions& options);

}  // namespace otdr
