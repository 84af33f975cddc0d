// The span from each end and averaged: its loss from the backscatter lines at its two ends, its ORL and length.
// Assumes that the launch and receive fibres' backscatter is what makes the
// first and last connectors' losses measurable (one trace alone has no
// fibre before its first connector nor after its last), as the shared
// cable's 1 km fibres at both ends show.
#include "link_figures.h"

#include <algorithm>
#include <cmath>

#include "otdr/measure/reflection.h"
#include "otdr/trace/positions.h"

namespace otdr::fibre {
namespace {

// One end's view of the span: its entering and leaving connectors (the
// launch and receive connectors in the order the member's light meets them).
struct Span {
    std::optional<std::size_t> entering, leaving;
};

struct EndFigures {
    std::optional<double> endToEndDb, orlDb, lengthM, fibreLengthM;
};

// A line read at a point: it holds enough samples and its level there is
// known to kSeenStandardErrorDb.
bool readable(const TraceRecord& record, const EventMeasurement& m, bool after, std::int32_t position) {
    if (!lineHolds(record, m, after)) return false;
    const auto error = lineStandardErrorDb(record, m, after, position);
    return error && *error <= kSeenStandardErrorDb;
}

// The events in the order the member's light meets them.
std::vector<std::size_t> travelOrder(const GroupView& view, std::size_t member, std::size_t count) {
    std::vector<std::size_t> order(count);
    for (std::size_t k = 0; k < count; ++k) order[k] = view.members()[member].alignment.mirrored ? count - 1 - k : k;
    return order;
}

struct Point {
    double level = 0.0;
    std::int32_t position = 0;
};

// Where the light enters the span: the entering connector's line 1 at its
// point; else the line 1 of the first event at or after position 0 that
// has one, taken back to position 0.
std::optional<Point> entering(const GroupView& view, const std::vector<FibreEvent>& events,
                              const DirectionalEvents& measured, std::size_t member, const Span& span) {
    const TraceRecord& record = view.traceOf(member).record();
    if (span.entering) {
        const EventMeasurement& m = measured[*span.entering][member].measured;
        if (!readable(record, m, false, m.markers[0])) return std::nullopt;
        return Point{lineLevel(record, m, false, m.markers[0]), m.markers[0]};
    }
    const std::int32_t start = std::clamp(0, record.distStart, record.distEnd);
    for (const std::size_t k : travelOrder(view, member, events.size())) {
        const DirectionalEvent& d = measured[k][member];
        if (std::int64_t{d.position} < std::int64_t{start} - view.tolerance) continue;
        if (!lineHolds(record, d.measured, false)) continue;
        if (!readable(record, d.measured, false, start)) return std::nullopt;
        return Point{lineLevel(record, d.measured, false, start), start};
    }
    return std::nullopt;
}

// Where it leaves: the leaving connector's line 2 at its point; else the
// line 1 of the member's own fibre end, at the end.
std::optional<Point> leaving(const GroupView& view, const std::vector<FibreEvent>& events,
                             const DirectionalEvents& measured, std::size_t member, const Span& span) {
    const FibreTrace& trace = view.traceOf(member);
    const TraceRecord& record = trace.record();
    if (span.leaving) {
        const EventMeasurement& m = measured[*span.leaving][member].measured;
        if (!readable(record, m, true, m.markers[0])) return std::nullopt;
        return Point{lineLevel(record, m, true, m.markers[0]), m.markers[0]};
    }
    for (std::size_t k = 0; k < events.size(); ++k) {
        if (!trace.fibreEnd || events[k].ownEvents[member] != trace.fibreEnd) continue;
        const EventMeasurement& m = measured[k][member].measured;
        if (!readable(record, m, false, m.markers[0])) return std::nullopt;
        return Point{lineLevel(record, m, false, m.markers[0]), m.markers[0]};
    }
    return std::nullopt;
}

std::optional<double> orlOf(const GroupView& view, const DirectionalEvents& measured, std::size_t member,
                            const Span& span) {
    const FibreTrace& trace = view.traceOf(member);
    const TraceRecord& record = trace.record();
    const LinkSummary& own = trace.measured.link;
    std::optional<std::int32_t> returnLoss;
    if (!span.entering && !span.leaving) {
        returnLoss = present(own.orl.returnLoss);
    } else {
        const std::int32_t near = span.entering ? measured[*span.entering][member].measured.markers[2] : own.orlFrom;
        std::int32_t far = own.orlTo;
        if (span.leaving) {
            const std::int64_t last = lastIndex(record);
            const std::int64_t at = std::clamp<std::int64_t>(
                indexOfPosition(record, measured[*span.leaving][member].measured.markers[0]), 0, last);
            far = positionOfIndex(record, std::max(at, reflectionAt(record, at, last).end));
        }
        if (near < far) returnLoss = present(measureReturnLoss(record, near, far).returnLoss);
    }
    if (!returnLoss) return std::nullopt;
    return *returnLoss / 1000.0;
}

EndFigures endFigures(const GroupView& view, const std::vector<FibreEvent>& events, const DirectionalEvents& measured,
                      std::size_t member, const Span& span) {
    EndFigures out;
    const FibreTrace& trace = view.traceOf(member);
    if (trace.fibreEnd) out.fibreLengthM = trace.endPosition() / 100.0;
    out.orlDb = orlOf(view, measured, member, span);
    const auto in = entering(view, events, measured, member, span);
    const auto leave = leaving(view, events, measured, member, span);
    if (!in || !leave) return out;
    out.endToEndDb = std::round(in->level - leave->level) / 1000.0;
    out.lengthM = std::abs(static_cast<double>(std::int64_t{leave->position} - in->position)) / 100.0;
    return out;
}

std::optional<double> averaged(const std::optional<double>& a, const std::optional<double>& b) {
    if (a && b) return (*a + *b) / 2.0;
    return a ? a : b;
}

std::optional<double> connectorLoss(const std::vector<FibreEvent>& events, const EndFibre& fibre, std::size_t w) {
    if (!fibre.connector) return std::nullopt;
    return events[*fibre.connector].wavelengths[w].lossDb;
}

}  // namespace

std::vector<LinkAtWavelength> linkFigures(const GroupView& view, const std::vector<FibreEvent>& events,
                                          const DirectionalEvents& measured, const EndFibre& launch,
                                          const EndFibre& receive) {
    std::vector<LinkAtWavelength> links;
    for (std::size_t w = 0; w < view.wavelengths.size(); ++w) {
        LinkAtWavelength link;
        link.wavelengthNm = view.wavelengths[w];
        if (const auto m = view.memberAt(FibreDirection::aToB, link.wavelengthNm)) {
            const EndFigures a = endFigures(view, events, measured, *m, {launch.connector, receive.connector});
            link.endToEndAbDb = a.endToEndDb;
            link.orlAbDb = a.orlDb;
            link.lengthAbM = a.lengthM;
            link.fibreLengthAbM = a.fibreLengthM;
        }
        if (const auto m = view.memberAt(FibreDirection::bToA, link.wavelengthNm)) {
            const EndFigures b = endFigures(view, events, measured, *m, {receive.connector, launch.connector});
            link.endToEndBaDb = b.endToEndDb;
            link.orlBaDb = b.orlDb;
            link.lengthBaM = b.lengthM;
            link.fibreLengthBaM = b.fibreLengthM;
        }
        link.endToEndDb = averaged(link.endToEndAbDb, link.endToEndBaDb);
        link.lengthM = averaged(link.lengthAbM, link.lengthBaM);
        link.firstConnectorLossDb = connectorLoss(events, launch, w);
        link.lastConnectorLossDb = connectorLoss(events, receive, w);
        links.push_back(link);
    }
    return links;
}

}  // namespace otdr::fibre
