// The group's events: each member's own, matched across members on the group's axis.
// Assumes that a member places an event within the tolerance of where the
// others place it once aligned (the shared pairs' splices lie within 36 m
// under a 500 ns pulse, their connectors within 13 m).
#include "combined_events.h"

#include <algorithm>
#include <cstdlib>

namespace otdr::fibre {
namespace {

struct Candidate {
    std::int64_t distance;
    std::size_t listed, own;
};

void addMember(const GroupView& view, std::size_t member, std::vector<FibreEvent>& listed) {
    const FibreTrace& trace = view.traceOf(member);
    const Alignment& alignment = view.members()[member].alignment;
    const auto& events = trace.measured.events;
    std::vector<std::size_t> own;
    for (std::size_t k = 0; k < events.size(); ++k)
        if (!trace.beyondEnd(k)) own.push_back(k);
    std::vector<Candidate> candidates;
    for (std::size_t e = 0; e < listed.size(); ++e)
        for (std::size_t o = 0; o < own.size(); ++o) {
            const std::int64_t d =
                std::abs(std::int64_t{listed[e].position} - alignment.toReference(events[own[o]].file.position));
            if (d <= view.tolerance) candidates.push_back({d, e, o});
        }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.distance != b.distance ? a.distance < b.distance
                                        : std::pair(a.listed, a.own) < std::pair(b.listed, b.own);
    });
    std::vector<bool> taken(own.size());
    for (const Candidate& c : candidates) {
        if (taken[c.own] || listed[c.listed].ownEvents[member]) continue;
        taken[c.own] = true;
        listed[c.listed].ownEvents[member] = own[c.own];
    }
    for (std::size_t o = 0; o < own.size(); ++o) {
        if (taken[o]) continue;
        FibreEvent event;
        event.position = alignment.toReference(events[own[o]].file.position);
        event.ownEvents.assign(view.members().size(), std::nullopt);
        event.ownEvents[member] = own[o];
        listed.push_back(std::move(event));
    }
}

FibreEventKind kindOf(const GroupView& view, const FibreEvent& event) {
    for (std::size_t m = 0; m < event.ownEvents.size(); ++m)
        if (event.ownEvents[m] && view.traceOf(m).fibreEnd == event.ownEvents[m]) return FibreEventKind::fibreEnd;
    return anyReflective(view, event) ? FibreEventKind::reflective : FibreEventKind::splice;
}

}  // namespace

bool anyReflective(const GroupView& view, const FibreEvent& event) {
    for (std::size_t m = 0; m < event.ownEvents.size(); ++m)
        if (event.ownEvents[m] && view.traceOf(m).measured.events[*event.ownEvents[m]].file.reflective) return true;
    return false;
}

std::vector<FibreEvent> combinedEvents(const GroupView& view) {
    std::vector<FibreEvent> listed;
    for (std::size_t m = 0; m < view.members().size(); ++m) addMember(view, m, listed);
    std::stable_sort(listed.begin(), listed.end(),
                     [](const FibreEvent& a, const FibreEvent& b) { return a.position < b.position; });
    for (FibreEvent& event : listed) event.kind = kindOf(view, event);
    return listed;
}

}  // namespace otdr::fibre
