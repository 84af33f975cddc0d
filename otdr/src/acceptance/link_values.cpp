// A trace's measured events and link summary as the plain values a link is judged on.
#include "otdr/acceptance/link_values.h"

#include <algorithm>

#include "otdr/measure/no_value_reasons.h"
#include "otdr/measure/reflection.h"
#include "otdr/trace/positions.h"

namespace otdr {
namespace {

bool has(const std::vector<Caveat>& caveats, Caveat caveat) {
    return std::find(caveats.begin(), caveats.end(), caveat) != caveats.end();
}

// An event lies at the link's start within half a pulse, at least 2 samples.
std::int64_t startTolerance(const TraceRecord& record) { return std::max<std::int64_t>(2, pulseSamples(record) / 2); }

struct Roles {
    std::vector<EventRole> roles;
    std::optional<std::size_t> first;  // the first event of the link (at or after its start)
};

Roles rolesOf(const TraceRecord& record, std::span<const ComparedEvent> events, const LinkSummary& link) {
    Roles out;
    const std::int64_t start = indexOfPosition(record, link.endToEndFrom);
    const std::int64_t tolerance = startTolerance(record);
    for (std::size_t k = 0; k < events.size(); ++k) {
        const ComparedEvent& e = events[k];
        const std::int64_t at = indexOfPosition(record, e.file.position);
        EventRole role = e.file.reflective ? EventRole::connector : EventRole::splice;
        if (e.pastEnd)
            role = EventRole::pastEnd;
        else if (e.fibreEnd)
            role = EventRole::fibreEnd;
        else if (e.code.size() > 1 && e.code[1] == 'O')
            role = EventRole::echo;
        else if (link.fibreEnd && at < start - tolerance)
            role = EventRole::beforeLink;
        else if (!out.first && link.fibreEnd && at <= start + tolerance)
            role = EventRole::firstConnector;
        if (!out.first && role != EventRole::beforeLink && role != EventRole::echo) out.first = k;
        out.roles.push_back(role);
    }
    return out;
}

// Why an event has no line before it: it sits on the trace's start, or
// the event before it leaves no backscatter between them.
std::string deadZoneReason(const TraceRecord& record, const ComparedEvent& event, bool firstOnTrace) {
    const std::int64_t at = indexOfPosition(record, event.file.position);
    if (event.inLaunchDeadZone || firstOnTrace || at <= 2 * pulseSamples(record))
        return "no backscatter before it: the front panel's dead zone";
    return "in the dead zone of the event before";
}

void lossOf(const TraceRecord& record, const ComparedEvent& event, bool firstOnTrace, EventValues& out) {
    if (event.inLaunchDeadZone || !event.hasLineBefore()) {
        out.lossMissing = deadZoneReason(record, event, firstOnTrace);
        return;
    }
    for (const Caveat caveat : {Caveat::lineBeforeInTail, Caveat::lineAfterInTail, Caveat::shortLineAfter})
        if (has(event.lossCaveats, caveat)) {
            out.lossMissing = std::string("in a dead zone: ") + describe(caveat);
            return;
        }
    out.loss = event.spliceLoss();
    if (!out.loss) out.lossMissing = eventReasons(record, event.measured).spliceLoss;
}

void reflectanceOf(const TraceRecord& record, const ComparedEvent& event, bool firstOnTrace, EventValues& out) {
    out.reflective = event.file.reflective;
    if (!out.reflective) return;
    if (event.inLaunchDeadZone || !event.hasLineBefore()) {
        out.reflectanceMissing = deadZoneReason(record, event, firstOnTrace);
        return;
    }
    for (const Caveat caveat : {Caveat::noVisibleReflection, Caveat::beyondRange})
        if (has(event.reflectanceCaveats, caveat)) {
            out.reflectanceMissing = describe(caveat);
            return;
        }
    out.reflectance = event.reflectance();
    if (!out.reflectance) {
        out.reflectanceMissing = eventReasons(record, event.measured).reflectance;
        return;
    }
    if (event.file.saturated || event.measured.result.saturated) {
        out.reflectanceUnderstated = true;
        out.understatedBecause = "the peak saturated the receiver";
    } else if (has(event.reflectanceCaveats, Caveat::slowRise)) {
        out.reflectanceUnderstated = true;
        out.understatedBecause = describe(Caveat::slowRise);
    }
}

std::vector<SectionValues> sectionsOf(const TraceRecord& record, std::span<const ComparedEvent> events,
                                      const std::vector<EventRole>& roles, const LinkSummary& link) {
    std::vector<SectionValues> sections;
    if (!link.fibreEnd) return sections;
    std::int32_t from = link.endToEndFrom;
    for (std::size_t k = 0; k <= *link.fibreEnd; ++k) {
        const EventRole role = roles[k];
        if (role == EventRole::beforeLink || role == EventRole::echo) continue;
        const ComparedEvent& e = events[k];
        if (e.file.position <= from) continue;  // an event on the link's start closes no stretch
        SectionValues section;
        section.from = from;
        section.to = e.file.position;
        section.lineLength = e.measured.markers[2] - e.measured.markers[1];
        section.attenuation = e.attenuationBefore;
        if (!e.hasLineBefore())
            section.missing = "no line before the event: " + deadZoneReason(record, e, false);
        else if (!section.attenuation)
            section.missing = sectionReasons(record, measureSection(record, e.measured.markers[1],
                                                                    e.measured.markers[2], LineKind::leastSquares))
                                  .lossPerKm;
        sections.push_back(section);
        from = e.file.position;
    }
    return sections;
}

void linkOf(const LinkSummary& link, LinkValues& out) {
    if (!link.fibreEnd) {
        out.endToEndMissing = out.orlMissing = out.lengthMissing = "no fibre end found";
        return;
    }
    if (link.endOfRange) {
        out.endToEndMissing = out.orlMissing = out.lengthMissing =
            "the trace ends before the fibre does (the end of its range)";
        return;
    }
    out.endToEndLoss = link.endToEndLoss;
    if (link.endToEndFault)
        out.endToEndMissing = std::string("the end-to-end loss ") + describe(*link.endToEndFault);
    else if (!out.endToEndLoss)
        out.endToEndMissing = "no line before the fibre end or the link's first event";
    out.orl = present(link.orl.returnLoss);
    if (!out.orl) out.orlMissing = "the library gave no return loss over the range";
    out.orlOverstated = link.orlIsBound;
    out.length = link.endToEndTo - link.endToEndFrom;
}

}  // namespace

const char* eventRoleName(EventRole role) {
    switch (role) {
        case EventRole::splice: return "splice";
        case EventRole::connector: return "connector";
        case EventRole::firstConnector: return "first connector";
        case EventRole::lastConnector: return "last connector";
        case EventRole::fibreEnd: return "fibre end";
        case EventRole::beforeLink: return "before the link";
        case EventRole::afterLink: return "after the link";
        case EventRole::echo: return "echo";
        case EventRole::pastEnd: return "past end";
    }
    return "event";
}

LinkValues linkValuesOf(const TraceRecord& record, std::span<const ComparedEvent> events, const LinkSummary& link,
                        double wavelengthNm, bool launchFibre) {
    LinkValues out;
    out.wavelengthNm = wavelengthNm;
    out.launchFibre = launchFibre;
    const Roles roles = rolesOf(record, events, link);
    for (std::size_t k = 0; k < events.size(); ++k) {
        const ComparedEvent& e = events[k];
        EventValues values;
        values.number = e.file.number;
        values.position = e.file.position;
        values.role = roles.roles[k];
        const bool judged = values.role == EventRole::splice || values.role == EventRole::connector ||
                            values.role == EventRole::firstConnector;
        if (judged) {
            const bool firstOnTrace = k == 0;
            lossOf(record, e, firstOnTrace, values);
            reflectanceOf(record, e, firstOnTrace, values);
            const bool beforeEnd = !link.fibreEnd || k < *link.fibreEnd;
            if (beforeEnd && values.role == EventRole::splice) ++out.splices;
            if (beforeEnd && values.role != EventRole::splice) ++out.connectors;
        }
        out.events.push_back(values);
    }
    out.sections = sectionsOf(record, events, roles.roles, link);
    linkOf(link, out);
    return out;
}

}  // namespace otdr
