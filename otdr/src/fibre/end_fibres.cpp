// The launch and receive fibres: where each meets the link, found or set, and every event's role.
// Assumes that launch and receive fibres end in a reflective connector
// that both ends' traces show (the shared pairs' 1 km fibres at both ends
// reflect at -51 to -56 dB); an angled connector that does not reflect is
// set by length.
#include "end_fibres.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "combined_events.h"
#include "formatted.h"
#include "otdr/trace/positions.h"

namespace otdr::fibre {
namespace {

constexpr std::int64_t kNearest = 5000;     // 50 m
constexpr std::int64_t kFarthest = 500000;  // 5 km

enum class Side { launch, receive };

bool heldAcrossDirections(const GroupView& view, const FibreEvent& event) {
    for (const FibreDirection direction : {FibreDirection::aToB, FibreDirection::bToA}) {
        bool held = false;
        for (std::size_t m = 0; m < view.members().size(); ++m)
            held = held || (view.members()[m].direction == direction && event.ownEvents[m].has_value());
        if (!held) return false;
    }
    return true;
}

std::int64_t fromEnd(const GroupView& view, const FibreEvent& event, Side side) {
    return side == Side::launch ? std::int64_t{event.position} - nearEndOf(view)
                                : std::int64_t{farEndOf(view)} - event.position;
}

const char* endName(Side side) { return side == Side::launch ? "near" : "far"; }

bool bothDirections(const GroupView& view) {
    return view.hasDirection(FibreDirection::aToB) && view.hasDirection(FibreDirection::bToA);
}

// One end's traces alone: the launch connector is where the file counts
// its distances from, when it says a launch fibre precedes it (a user
// offset); a receive fibre no file records.
std::optional<std::size_t> declaredLaunch(const GroupView& view, const std::vector<FibreEvent>& events) {
    const FibreTrace& near = view.traceOf(0);
    if (!near.file.file.gen || near.file.file.gen->userOffset == 0) return std::nullopt;
    const std::int32_t origin = view.members()[0].alignment.toReference(0);
    for (std::size_t k = 0; k < events.size(); ++k)
        if (std::abs(std::int64_t{events[k].position} - origin) <= view.tolerance && anyReflective(view, events[k]))
            return k;
    return std::nullopt;
}

std::optional<std::size_t> found(const GroupView& view, const std::vector<FibreEvent>& events, Side side,
                                 std::optional<std::size_t> after) {
    if (!bothDirections(view)) return side == Side::launch ? declaredLaunch(view, events) : std::nullopt;
    std::optional<std::size_t> chosen;
    for (std::size_t k = 0; k < events.size(); ++k) {
        const std::int64_t distance = fromEnd(view, events[k], side);
        if (distance < kNearest || distance > kFarthest) continue;
        if (after && k <= *after) continue;
        if (!anyReflective(view, events[k]) || !heldAcrossDirections(view, events[k])) continue;
        if (side == Side::launch) return k;
        chosen = k;
    }
    return chosen;
}

struct Decision {
    std::optional<std::size_t> connector;
    std::optional<std::int32_t> pointToAdd;  // a length where no event lies
    std::string why;
};

Decision decide(const GroupView& view, const std::vector<FibreEvent>& events, const EndFibreSetting& setting, Side side,
                std::optional<std::size_t> after) {
    using How = EndFibreSetting::How;
    switch (setting.how) {
        case How::none: return {std::nullopt, std::nullopt, "none: set so"};
        case How::event:
            if (setting.event < 1 || setting.event > events.size())
                return {std::nullopt, std::nullopt, formatted("none: there is no event %zu", setting.event)};
            return {setting.event - 1, std::nullopt, formatted("set: event %zu", setting.event)};
        case How::length: {
            const std::int32_t length = positionOfMetres(setting.lengthM);
            const std::int64_t target =
                side == Side::launch ? std::int64_t{nearEndOf(view)} + length : std::int64_t{farEndOf(view)} - length;
            std::optional<std::size_t> nearest;
            for (std::size_t k = 0; k < events.size(); ++k) {
                const std::int64_t d = std::abs(events[k].position - target);
                if (d <= view.tolerance && (!nearest || d < std::abs(events[*nearest].position - target))) nearest = k;
            }
            if (nearest)
                return {nearest, std::nullopt,
                        formatted("set: %.2f m, event %zu at %s", setting.lengthM, *nearest + 1,
                                  formatPosition(events[*nearest].position).c_str())};
            return {std::nullopt, static_cast<std::int32_t>(target),
                    formatted("set: %.2f m, a point where no event lies", setting.lengthM)};
        }
        case How::find: break;
    }
    const std::optional<std::size_t> k = found(view, events, side, after);
    const std::string distance =
        k ? formatPosition(static_cast<std::int32_t>(fromEnd(view, events[*k], side))) : std::string();
    if (!bothDirections(view)) {
        if (k)
            return {k, std::nullopt,
                    formatted("found: the file's user offset, %s from the near end", distance.c_str())};
        return {std::nullopt, std::nullopt,
                side == Side::launch ? "none found: one end's traces only, whose file gives no user offset"
                                     : "none found: one end's traces only show no receive fibre"};
    }
    if (k)
        return {k, std::nullopt,
                formatted("found: a reflection %s from the %s end that both ends' traces hold", distance.c_str(),
                          endName(side))};
    return {
        std::nullopt, std::nullopt,
        formatted("none found: no reflection 0.05 to 5 km from the %s end that both ends' traces hold", endName(side))};
}

// Adds a point at `position` in order; returns its index.
std::size_t addPoint(const GroupView& view, std::vector<FibreEvent>& events, std::int32_t position) {
    FibreEvent point;
    point.position = position;
    point.ownEvents.assign(view.members().size(), std::nullopt);
    const auto at = std::upper_bound(events.begin(), events.end(), position,
                                     [](std::int32_t p, const FibreEvent& e) { return p < e.position; });
    const auto index = static_cast<std::size_t>(at - events.begin());
    events.insert(at, std::move(point));
    return index;
}

EndFibre endFibre(const GroupView& view, const std::vector<FibreEvent>& events, const Decision& decision,
                  const EndFibreSetting& setting, Side side) {
    EndFibre fibre{decision.connector, setting.how, 0.0, decision.why};
    if (decision.connector)
        fibre.lengthM = static_cast<double>(fromEnd(view, events[*decision.connector], side)) / 100.0;
    return fibre;
}

void setRoles(std::vector<FibreEvent>& events, const EndFibre& launch, const EndFibre& receive) {
    for (std::size_t k = 0; k < events.size(); ++k) {
        FibreRole role = FibreRole::link;
        if (launch.connector && k < *launch.connector) role = FibreRole::launchFibre;
        if (launch.connector && k == *launch.connector) role = FibreRole::launchConnector;
        if (receive.connector && k == *receive.connector) role = FibreRole::receiveConnector;
        if (receive.connector && k > *receive.connector) role = FibreRole::receiveFibre;
        events[k].role = role;
    }
}

}  // namespace

std::int32_t nearEndOf(const GroupView& view) {
    for (const FibreDirection direction : {FibreDirection::aToB, FibreDirection::bToA})
        for (std::size_t m = 0; m < view.members().size(); ++m) {
            if (view.members()[m].direction != direction) continue;
            const FibreTrace& trace = view.traceOf(m);
            const std::int32_t own = direction == FibreDirection::aToB ? trace.record().distStart : trace.endPosition();
            return view.members()[m].alignment.toReference(own);
        }
    return 0;
}

std::int32_t farEndOf(const GroupView& view) {
    for (const FibreDirection direction : {FibreDirection::bToA, FibreDirection::aToB})
        for (std::size_t m = 0; m < view.members().size(); ++m) {
            if (view.members()[m].direction != direction) continue;
            const FibreTrace& trace = view.traceOf(m);
            const std::int32_t own = direction == FibreDirection::bToA ? trace.record().distStart : trace.endPosition();
            return view.members()[m].alignment.toReference(own);
        }
    return 0;
}

PlacedEvents placeEndFibres(const GroupView& view, std::vector<FibreEvent> events, const FibreOptions& options) {
    Decision launch = decide(view, events, options.launch, Side::launch, std::nullopt);
    Decision receive = decide(view, events, options.receive, Side::receive, launch.connector);
    if (launch.connector && receive.connector && *receive.connector <= *launch.connector)
        receive = {std::nullopt, std::nullopt, "none: it would lie before the launch connector"};
    // Points set by length go in after the event numbers are read.
    if (launch.pointToAdd) {
        launch.connector = addPoint(view, events, *launch.pointToAdd);
        if (receive.connector && *receive.connector >= *launch.connector) ++*receive.connector;
    }
    if (receive.pointToAdd) {
        receive.connector = addPoint(view, events, *receive.pointToAdd);
        if (launch.connector && *launch.connector >= *receive.connector) ++*launch.connector;
    }
    PlacedEvents placed;
    placed.launch = endFibre(view, events, launch, options.launch, Side::launch);
    placed.receive = endFibre(view, events, receive, options.receive, Side::receive);
    if (placed.launch.connector && placed.receive.connector && *placed.receive.connector <= *placed.launch.connector)
        placed.receive = {std::nullopt, options.receive.how, 0.0, "none: it would lie before the launch connector"};
    setRoles(events, placed.launch, placed.receive);
    placed.events = std::move(events);
    return placed;
}

}  // namespace otdr::fibre
