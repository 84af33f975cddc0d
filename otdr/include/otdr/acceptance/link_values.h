// What a link is judged on: its events, sections and link values in plain
// numbers, each absent value with the reason it is absent; taken from a
// trace's measured events (the file's table or the analysis).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "measqelm.h"
#include "otdr/compare/event_comparison.h"
#include "otdr/measure/link_summary.h"

namespace otdr {

// What an event is to the link, and so which limits judge it.
enum class EventRole {
    splice,          // a non-reflective event (a loss or a gain): the splice limits
    connector,       // a reflective event inside the link: the connector limits
    firstConnector,  // the connector at the link's start, behind a launch fibre
    lastConnector,   // the connector at the link's end, before a receive fibre
    fibreEnd,        // the link's end: no limit judges it
    beforeLink,      // before the link's start (on a launch fibre, or the front panel): not the link's
    afterLink,       // after the link's end (on a receive fibre): not the link's
    echo,            // a ghost of a stronger reflection: no event of the link
    pastEnd,         // past the fibre end: no event of the link
};

// "splice", "connector", "first connector", "last connector", "fibre
// end", "before the link", "after the link", "echo", "past end".
const char* eventRoleName(EventRole role);

struct EventValues {
    std::size_t number = 0;     // as its source numbers it (the file's event number, or the analysis's from 1)
    std::int32_t position = 0;  // 0.01 m
    EventRole role = EventRole::splice;
    std::optional<std::int32_t> loss;  // level units (0.001 dB); a gain is negative
    std::string lossMissing;           // why the loss is absent (empty when present, or when the role has none)
    bool reflective = false;
    std::optional<std::int32_t> reflectance;  // a reflective event's, dB10 magnitude (45000 is -45 dB)
    std::string reflectanceMissing;
    // The reflectance read is a floor of the true one: the peak clipped at
    // the receiver's saturation (or the file codes it saturated), or its
    // top rounded by the receiver (Caveat::slowRise). The reason says which.
    bool reflectanceUnderstated = false;
    std::string understatedBecause;
    // Measured from both ends (a fibre's traces analysed together): each
    // end's loss, level units, where it saw the event; `loss` is then
    // their average, and absent where one end alone saw it.
    std::optional<std::int32_t> lossAb, lossBa;
};

// A stretch of fibre between two of the link's events, judged by the
// attenuation of the line fitted over it (the far event's line 1).
struct SectionValues {
    std::int32_t from = 0;  // positions: the near event (or the link's start) and the far one
    std::int32_t to = 0;
    std::optional<std::int32_t> attenuation;  // 0.001 dB/km
    std::int32_t lineLength = 0;              // 0.01 m: the span the attenuation's line was fitted over
    std::string missing;                      // why the attenuation is absent
};

struct LinkValues {
    double wavelengthNm = 0.0;
    std::vector<EventValues> events;  // position order; every event of the trace, those not the link's included
    std::vector<SectionValues> sections;
    std::optional<std::int32_t> endToEndLoss;  // level units, from the link's start to the fibre end
    std::string endToEndMissing;
    std::optional<std::int32_t> orl;  // dB10 units
    std::string orlMissing;
    // The ORL read is a ceiling of the true one: a saturated reflection in
    // its range returned more light than its clipped top shows.
    bool orlOverstated = false;
    std::optional<std::int32_t> length;  // 0.01 m, the link's start to the fibre end
    std::string lengthMissing;
    bool launchFibre = false;    // a launch fibre precedes the link: the first connector is measurable
    bool receiveFibre = false;   // a receive fibre follows it: the last connector is
    std::size_t connectors = 0;  // the link's own, first and last included: what the budget counts
    std::size_t splices = 0;
};

// linkValuesOf: a trace's measured events (compareEvents or
// comparedEvents of an analysis) and its link summary as the values
// judged.
//
// Roles: an event past the fibre end, or coded 'O' second before it (an
// echo), is not the link's, nor one before the link's start
// (endToEndFrom, less half a pulse, at least 2 samples); the first event
// within that of the start is the link's first connector (measurable
// behind a launch fibre: `launchFibre`, the file has a user offset; in
// the front panel's dead zone without one); the fibre end is the event
// the summary ends at. Every other event is a connector when reflective
// (the file codes it '1' or '2'), else a splice. A single trace knows no
// receive fibre: it has no last connector.
//
// Absent values say why: an event without backscatter before it ("no
// backscatter before it: the front panel's dead zone" on the trace's first
// pulse or inside that dead zone, ComparedEvent::inLaunchDeadZone; else
// "in the dead zone of the event before"), a loss whose lines
// lie in a reflection's tail (its caveats: a dead zone), a value the
// library gave none for (eventReasons). A reflectance whose peak
// saturated, or whose top came late (Caveat::slowRise), is understated.
// Sections run between consecutive events of the link from its start to
// the fibre end; each takes the far event's line 1 and its length. The
// ORL is overstated where its range holds a saturated reflection (the
// summary's orlIsBound: the end's own, or one before it). Without a fibre
// end, or where the trace ends before the fibre does (the summary's
// endOfRange), the end-to-end loss, the ORL and the length are absent; so
// is an end-to-end loss the summary rejects (endToEndFault). Connectors
// and splices count the link's events from its start to before the fibre
// end.
// `record` is the trace the events were measured on.
LinkValues linkValuesOf(const TraceRecord& record, std::span<const ComparedEvent> events, const LinkSummary& link,
                        double wavelengthNm, bool launchFibre);

}  // namespace otdr
