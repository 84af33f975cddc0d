// Every event measured on every trace of the group, and whether that trace sees it.
// Assumes that a trace's own table places its events better than another
// trace's aligned position does (to a sample, against the tolerance), and
// that a reflection another trace holds stands out within the tolerance of
// where the alignment puts it.
#include "directional_events.h"

#include <algorithm>
#include <cmath>

#include "line_noise.h"
#include "otdr/measure/event_windows.h"
#include "otdr/measure/reflection.h"
#include "otdr/trace/positions.h"

namespace otdr::fibre {
namespace {

struct Neighbours {
    std::int32_t previous, next;
};

Neighbours neighboursOf(const GroupView& view, const std::vector<FibreEvent>& events, std::size_t k, std::size_t member,
                        std::int32_t at) {
    const TraceRecord& record = view.traceOf(member).record();
    Neighbours n{record.distStart, record.distEnd};
    for (std::size_t j = 0; j < events.size(); ++j) {
        if (j == k) continue;
        const std::int32_t q = positionOnTrace(view, events[j], member);
        if (q < at) n.previous = std::max(n.previous, q);
        if (q > at) n.next = std::min(n.next, q);
    }
    return n;
}

// A reflection another trace holds: its foot on this trace, from the top
// of the trace within the tolerance of the aligned position.
std::int32_t reflectionFootNear(const TraceRecord& record, std::int32_t at, std::int32_t tolerance) {
    const std::int64_t last = lastIndex(record);
    const std::int64_t from = std::clamp<std::int64_t>(indexOfPosition(record, at - tolerance), 0, last);
    const std::int64_t to = std::clamp<std::int64_t>(indexOfPosition(record, at + tolerance), 0, last);
    std::int64_t top = from;
    for (std::int64_t i = from; i <= to; ++i)
        if (record.levels[i] > record.levels[top]) top = i;
    return positionOfIndex(record, reflectionFoot(record, top));
}

// Markers of an event this trace does not hold: its lines kept the
// tolerance clear of the aligned position on either side.
EventMarkers guarded(const TraceRecord& record, EventMarkers markers, std::int32_t at, std::int32_t tolerance) {
    const std::int64_t last = lastIndex(record);
    const auto index = [&](std::int32_t p) { return std::clamp<std::int64_t>(indexOfPosition(record, p), 0, last); };
    const std::int64_t deadZone = pulseSamples(record) + kDeadZoneSamples;
    const std::int64_t line1End =
        std::min(index(markers[2]), std::max<std::int64_t>(0, index(at - tolerance) - kGuardSamples));
    const std::int64_t line1Start = std::min(index(markers[1]), line1End);
    const std::int64_t line2Start = std::max(index(markers[3]), std::min(last, index(at + tolerance) + deadZone));
    const std::int64_t line2End = std::max(index(markers[4]), line2Start);
    markers[1] = positionOfIndex(record, line1Start);
    markers[2] = positionOfIndex(record, line1End);
    markers[3] = positionOfIndex(record, line2Start);
    markers[4] = positionOfIndex(record, line2End);
    return markers;
}

std::optional<double> lossStandardError(const TraceRecord& record, const EventMeasurement& m) {
    const auto before = lineStandardErrorDb(record, m, false, m.markers[0]);
    const auto after = lineStandardErrorDb(record, m, true, m.markers[0]);
    if (!before || !after) return std::nullopt;
    return std::hypot(*before, *after);
}

// Past the trace's fibre end the trace is read only where its lines stand
// clear of its level there.
bool clearOfPastEnd(const FibreTrace& trace, const EventMeasurement& m, std::int32_t at, std::int32_t tolerance) {
    if (!trace.fibreEnd || std::int64_t{at} <= std::int64_t{trace.endPosition()} + tolerance) return true;
    if (!trace.levelPastEnd) return false;
    const double floor = *trace.levelPastEnd + kAbovePastEnd;
    const TraceRecord& record = trace.record();
    return lineLevel(record, m, false, m.markers[1]) >= floor && lineLevel(record, m, true, m.markers[4]) >= floor;
}

// The event measured at its point on the member's trace, its neighbours
// found: the rest depends on the trace, the event, the neighbours, the
// tolerance and the line alone.
DirectionalEvent measuredAt(const FibreTrace& trace, std::optional<std::size_t> ownEvent, bool reflective,
                            std::int32_t tolerance, DirectionalEvent out, const Neighbours& n, LineKind line) {
    const TraceRecord& record = trace.record();
    EventMarkers markers = placeEventMarkers(record, out.position, n.previous, n.next, fibreStartOf(trace));
    if (!out.ownEvent && !reflective) markers = guarded(record, markers, out.position, tolerance);
    out.measured = measureEvent(record, markers, line);
    const EventMeasurement& m = out.measured;

    const bool lineBefore = lineHolds(record, m, false);
    const bool lineAfter = lineHolds(record, m, true);
    const bool ownEnd = out.ownEvent && trace.fibreEnd == ownEvent;
    if (lineBefore && lineAfter) out.lossStandardErrorDb = lossStandardError(record, m);
    const bool clear = clearOfPastEnd(trace, m, out.position, tolerance);
    out.seen = lineBefore && lineAfter && !ownEnd && clear && out.lossStandardErrorDb &&
               *out.lossStandardErrorDb <= kSeenStandardErrorDb && present(m.result.spliceLoss);
    if (out.seen) out.loss = present(m.result.spliceLoss);
    const bool upToEnd = !trace.fibreEnd || std::int64_t{out.position} <= std::int64_t{trace.endPosition()} + tolerance;
    if (reflective && lineBefore && (upToEnd || clear)) out.reflectance = present(m.result.reflectance);
    out.saturated = m.result.saturated != 0;
    return out;
}

DirectionalEvent measureOne(const GroupView& view, const std::vector<FibreEvent>& events, std::size_t k,
                            std::size_t member, LineKind line, OwnMeasurements* own) {
    const FibreTrace& trace = view.traceOf(member);
    const TraceRecord& record = trace.record();
    const FibreEvent& event = events[k];
    const std::optional<std::size_t> ownEvent = event.ownEvents[member];
    DirectionalEvent out;
    out.member = member;
    out.ownEvent = ownEvent.has_value();
    out.position = positionOnTrace(view, event, member);
    if (out.position < record.distStart || out.position > record.distEnd) return out;
    const bool reflective = event.kind != FibreEventKind::splice;
    if (!out.ownEvent && reflective) out.position = reflectionFootNear(record, out.position, view.tolerance);
    const Neighbours n = neighboursOf(view, events, k, member, out.position);
    if (!ownEvent || !own) return measuredAt(trace, ownEvent, reflective, view.tolerance, out, n, line);
    const OwnEventKey key{*ownEvent, n.previous, n.next, view.tolerance, reflective, line};
    DirectionalEvent kept = own->of(view.members()[member].trace, key, [&] {
        return measuredAt(trace, ownEvent, reflective, view.tolerance, out, n, line);
    });
    kept.member = member;
    return kept;
}

}  // namespace

std::int64_t samplesOf(const TraceRecord& record, std::int32_t near, std::int32_t far) {
    return indexOfPosition(record, far) - indexOfPosition(record, near) + 1;
}

bool lineHolds(const TraceRecord& record, const EventMeasurement& m, bool after) {
    const std::int32_t near = m.markers[after ? 3 : 1];
    const std::int32_t far = m.markers[after ? 4 : 2];
    return near < far && samplesOf(record, near, far) >= kLeastLineSamples;
}

std::optional<double> lineStandardErrorDb(const TraceRecord& record, const EventMeasurement& m, bool after,
                                          std::int32_t position) {
    const auto index = [&](std::int32_t p) { return indexOfPosition(record, p); };
    const auto noise = after ? lineNoise(record, m.line, m.result.slopeAfter, m.result.refLevelAfter,
                                         index(m.markers[3]), index(m.markers[4]))
                             : lineNoise(record, m.line, m.result.slopeBefore, m.result.refLevelBefore,
                                         index(m.markers[1]), index(m.markers[2]));
    if (!noise) return std::nullopt;
    return standardErrorDbAt(*noise, index(position));
}

double lineLevel(const TraceRecord& record, const EventMeasurement& m, bool after, std::int32_t position) {
    const std::int64_t near = indexOfPosition(record, m.markers[after ? 3 : 1]);
    return lineLevelAt(m.line, after ? m.result.slopeAfter : m.result.slopeBefore,
                       after ? m.result.refLevelAfter : m.result.refLevelBefore, near,
                       indexOfPosition(record, position));
}

std::int32_t positionOnTrace(const GroupView& view, const FibreEvent& event, std::size_t member) {
    if (const auto own = event.ownEvents[member]) return view.traceOf(member).measured.events[*own].file.position;
    return view.members()[member].alignment.fromReference(event.position);
}

DirectionalEvents measureOnEachTrace(const GroupView& view, const std::vector<FibreEvent>& events, LineKind line,
                                     OwnMeasurements* own) {
    DirectionalEvents measured(events.size());
    for (std::size_t k = 0; k < events.size(); ++k)
        for (std::size_t m = 0; m < view.members().size(); ++m)
            measured[k].push_back(measureOne(view, events, k, m, line, own));
    return measured;
}

}  // namespace otdr::fibre
