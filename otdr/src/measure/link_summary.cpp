// The link's end-to-end loss and optical return loss, from the trace.
#include "otdr/measure/link_summary.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "difference.h"
#include "otdr/measure/reflection.h"
#include "otdr/trace/launch_dead_zone.h"
#include "otdr/trace/positions.h"

namespace otdr {
namespace {

constexpr std::int64_t kShortestLine = 10;
// How near the file's ORL must stand to one of ours to be named beside it, dB.
constexpr double kOrlBesideDb = 1.0;
// How near the file's end-to-end loss must stand to one of ours, dB.
constexpr double kEndToEndBesideDb = 0.5;
// Samples by which an event may lie off the launch point and still sit on it.
constexpr std::int64_t kEventTolerance = 2;
// How far past the fibre end's event its reflections are followed: ten
// pulses and ten samples (a connector a few metres before the open end
// reflects first).
constexpr std::int64_t kEndReachPulses = 10;
constexpr std::int64_t kEndReachSamples = 10;

struct Line {
    double slope = 0.0;
    double refLevel = 0.0;
    std::int64_t samples = 0;
    std::optional<std::int32_t> lossPerKm;
};

// The least-squares line between two positions.
Line lineBetween(const TraceRecord& record, std::int32_t near, std::int32_t far) {
    const SectionMeasurement section = measureSection(record, near, far, LineKind::leastSquares);
    return {section.result.slope, section.result.refLevel,
            indexOfPosition(record, far) - indexOfPosition(record, near) + 1, present(section.result.lossPerKm)};
}

// The least-squares line over an event's line 1 (markers 1 and 2).
Line lineBefore(const TraceRecord& record, const ComparedEvent& event) {
    return lineBetween(record, event.measured.markers[1], event.measured.markers[2]);
}

// The least-squares line over an event's line 2 (markers 3 and 4).
Line lineAfter(const TraceRecord& record, const ComparedEvent& event) {
    return lineBetween(record, event.measured.markers[3], event.measured.markers[4]);
}

// The fibre's line where no event lies between the launch point and the
// fibre end: the least-squares line over the whole section, from the end of
// the front panel's dead zone (or the launch point, if later) to the end of
// the fibre end's line 1. The end's own line 1 may lie a whole link away
// and say little of the launch.
Line sectionLine(const LinkTrace& trace, std::int32_t launch, const ComparedEvent& end) {
    const TraceRecord& record = *trace.record;
    const std::int64_t fibreStart = trace.launchStretch ? (*trace.launchStretch)[0] : 0;
    const std::int32_t near = std::max(launch, positionOfIndex(record, fibreStart));
    return lineBetween(record, near, std::max(near, end.measured.markers[2]));
}

double levelOf(const Line& line, std::int64_t index) {
    return lineLevelAt(LineKind::leastSquares, line.slope, line.refLevel, 0, index);
}

bool fitsALine(const Line& line) {
    return std::isfinite(line.slope) && std::isfinite(line.refLevel) && line.samples >= kShortestLine;
}

std::optional<std::int32_t> roundedLevel(double level) {
    if (!std::isfinite(level) || std::abs(level) > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(std::llround(level));
}

// Where the link starts (see LinkSummary::endToEndLoss).
std::int32_t launchPoint(const LinkTrace& trace, std::span<const ComparedEvent> events) {
    const TraceRecord& record = *trace.record;
    const std::int32_t marker = std::clamp(trace.endToEndStart, record.distStart, record.distEnd);
    if (trace.launchFibre || !trace.launchStretch || events.empty()) return marker;
    const std::int64_t firstEvent = indexOfPosition(record, events.front().file.position);
    const std::int64_t fibreStart = (*trace.launchStretch)[0];
    const bool leavesOutFibre =
        indexOfPosition(record, marker) >= firstEvent - kEventTolerance && fibreStart < firstEvent;
    return leavesOutFibre ? positionOfIndex(record, fibreStart) : marker;
}

// Whether an event has backscatter before it to measure from: not on the
// trace's first samples nor inside the front panel's dead zone, whoever
// placed it (the file's table or the analysis).
bool hasFibreBefore(const LinkTrace& trace, const ComparedEvent& event) {
    return event.hasLineBefore() &&
           !inLaunchDeadZone(indexOfPosition(*trace.record, event.file.position), trace.launchStretch);
}

// The first event at or after the launch point, up to the fibre end, with
// fibre before it; an event on the launch point itself or inside the front
// panel's dead zone (the front connector) is passed over.
std::size_t firstEventFrom(const LinkTrace& trace, std::span<const ComparedEvent> events, std::int32_t launch,
                           std::size_t end) {
    const TraceRecord& record = *trace.record;
    const std::int64_t launchIndex = indexOfPosition(record, launch);
    for (std::size_t k = 0; k < end; ++k) {
        const std::int64_t at = indexOfPosition(record, events[k].file.position);
        if (at < launchIndex - kEventTolerance) continue;
        if (!hasFibreBefore(trace, events[k])) continue;
        return k;
    }
    return end;
}

// The event whose line 1 the link's end is read from: the fibre end, or,
// where its line 1 is too short to fit (a neighbour close before it), the
// last event before it, from `first` on, whose line 1 fits and whose loss,
// like that of every event after it before the end, is read from a line 2
// that fits; the fibre end where there is none. The last event before the
// end may have no line 2 that fits (the end follows inside it): its loss
// cannot be read (lossUnread), and the end's level is that of the line
// before it.
std::size_t lastLinedEvent(const LinkTrace& trace, std::span<const ComparedEvent> events, std::size_t first,
                           std::size_t end) {
    const TraceRecord& record = *trace.record;
    if (fitsALine(lineBefore(record, events[end]))) return end;
    bool lastBeforeEnd = true;
    for (std::size_t k = end; k-- > first;) {
        if (!hasFibreBefore(trace, events[k])) continue;
        if (!fitsALine(lineAfter(record, events[k])) && !lastBeforeEnd) return end;
        if (fitsALine(lineBefore(record, events[k]))) return k;
        lastBeforeEnd = false;
    }
    return end;
}

// Whether an event's loss is read from a line 2 that fits: the last event
// before the fibre end may have none (see lastLinedEvent).
bool lossUnread(const TraceRecord& record, const ComparedEvent& event) { return !fitsALine(lineAfter(record, event)); }

// An event with no fibre before it adds neither a loss nor an attenuation.
std::optional<std::int32_t> eventSum(const LinkTrace& trace, std::span<const ComparedEvent> events, std::int32_t launch,
                                     std::size_t first, std::size_t end) {
    const TraceRecord& record = *trace.record;
    double total = 0.0;
    std::optional<std::int32_t> attenuation;
    std::int32_t from = launch;
    for (std::size_t k = first; k <= end; ++k) {
        const ComparedEvent& event = events[k];
        const bool measurable = hasFibreBefore(trace, event);
        if (const auto perKm = lineBefore(record, event).lossPerKm; perKm && measurable) attenuation = perKm;
        const double kilometres =
            static_cast<double>(std::max<std::int64_t>(0, std::int64_t{event.file.position} - from)) / 100000.0;
        if (attenuation) total += *attenuation * kilometres;
        if (k < end && measurable) total += event.spliceLoss().value_or(0);
        from = std::max(from, event.file.position);
    }
    if (!attenuation) return std::nullopt;
    return roundedLevel(total);
}

// Every measured event loss from `first` to before the fibre end, and
// every line 1 from `first` to the fibre end's; an event with no fibre
// before it adds neither.
std::optional<std::int32_t> eventsAndLines(const LinkTrace& trace, std::span<const ComparedEvent> events,
                                           std::size_t first, std::size_t end) {
    double total = 0.0;
    bool lined = false;
    for (std::size_t k = first; k <= end; ++k) {
        const ComparedEvent& event = events[k];
        if (!hasFibreBefore(trace, event)) continue;
        if (const auto line = present(event.measured.result.lossBefore)) {
            total += *line;
            lined = true;
        }
        if (k < end) total += event.spliceLoss().value_or(0);
    }
    if (!lined) return std::nullopt;
    return roundedLevel(total);
}

// The trace's whole fall: from the launched backscatter to its weakest
// sample. No loss of the link can exceed it.
std::int32_t wholeFall(const TraceRecord& record) {
    const std::int64_t last = lastIndex(record);
    const std::uint16_t weakest = *std::min_element(record.levels, record.levels + last + 1);
    return record.startLevel - weakest;
}

// A loss below 0 or beyond the trace's whole fall is no loss of the link:
// its lines or events stand where the trace contradicts them.
bool withinWholeFall(const TraceRecord& record, std::int32_t loss) { return loss >= 0 && loss <= wholeFall(record); }

void checkEndToEnd(const TraceRecord& record, LinkSummary& link) {
    if (link.eventsAndLinesLoss && !withinWholeFall(record, *link.eventsAndLinesLoss)) link.eventsAndLinesLoss.reset();
    if (!link.endToEndLoss) return;
    const std::int32_t loss = *link.endToEndLoss;
    if (withinWholeFall(record, loss)) return;
    link.endToEndFault = loss < 0 ? LinkFault::negative : LinkFault::beyondTraceFall;
    link.rejectedEndToEndLoss = loss;
    link.endToEndLoss.reset();
}

void measureEndToEnd(const LinkTrace& trace, std::span<const ComparedEvent> events, LinkSummary& link) {
    if (!link.fibreEnd) return;
    const TraceRecord& record = *trace.record;
    const std::size_t end = *link.fibreEnd;
    link.endToEndFrom = launchPoint(trace, events);
    link.endToEndTo = std::clamp(events[end].file.position, record.distStart, record.distEnd);
    link.twoPointLoss = sectionLoss(record, link.endToEndFrom, link.endToEndTo, LineKind::twoPoint);
    const std::size_t first = firstEventFrom(trace, events, link.endToEndFrom, end);
    link.eventsAndLinesLoss = eventsAndLines(trace, events, first, end);
    const Line launchLine =
        first == end ? sectionLine(trace, link.endToEndFrom, events[end]) : lineBefore(record, events[first]);
    const std::size_t lined = first == end ? end : lastLinedEvent(trace, events, first, end);
    const Line endLine = first == end ? launchLine : lineBefore(record, events[lined]);
    if (fitsALine(launchLine) && fitsALine(endLine)) {
        link.endToEndMethod = EndToEndMethod::lineFits;
        for (const ComparedEvent* event : {&events[std::min(first, end)], &events[lined]})
            if (std::find(event->lossCaveats.begin(), event->lossCaveats.end(), Caveat::lineBeforeInTail) !=
                event->lossCaveats.end())
                link.endToEndCaveats = {LinkCaveat::lineInTail};
        double between = 0.0;
        for (std::size_t k = lined; k < end; ++k)
            if (hasFibreBefore(trace, events[k]) && !lossUnread(record, events[k]))
                between += events[k].spliceLoss().value_or(0);
        link.endToEndLoss = roundedLevel(levelOf(launchLine, indexOfPosition(record, link.endToEndFrom)) -
                                         levelOf(endLine, indexOfPosition(record, link.endToEndTo)) + between);
        return;
    }
    link.endToEndMethod = EndToEndMethod::eventSum;
    link.endToEndLoss = eventSum(trace, events, link.endToEndFrom, first, end);
}

// A saturated top counted over one pulse: the return loss up to the
// reflection's foot combined with the top's level held for one pulse,
// whose returned power over the reference is 10^((2 (top - L) - bsc) / 10)
// in the record's units.
std::optional<std::int32_t> withTopOverOnePulse(std::int32_t returnLossBefore, const TraceRecord& record,
                                                std::int32_t referenceLevel, std::uint16_t top) {
    const double beforeRatio = std::pow(10.0, -returnLossBefore / 10000.0);
    const double topRatio = std::pow(10.0, (2.0 * (top - referenceLevel) - record.bscLevel) / 10000.0);
    return roundedLevel(-10000.0 * std::log10(beforeRatio + topRatio));
}

// The level the link's return loss refers to: the launched backscatter at
// the ORL's first sample, the launch stretch's least-squares line there
// (one sample's noise, or a tail the stretch's start still holds, would
// shift a short link's figure); the sample itself without a stretch, the
// start level on the first sample.
std::int32_t launchReference(const LinkTrace& trace, std::int64_t from) {
    const TraceRecord& record = *trace.record;
    if (from == 0) return record.startLevel;
    if (!trace.launchStretch) return record.levels[from];
    const Line stretch = lineBetween(record, positionOfIndex(record, (*trace.launchStretch)[0]),
                                     positionOfIndex(record, (*trace.launchStretch)[1]));
    if (!fitsALine(stretch)) return record.levels[from];
    return roundedLevel(levelOf(stretch, from)).value_or(record.levels[from]);
}

// Whether an event before the fibre end saturated the receiver.
bool saturatedBeforeEnd(std::span<const ComparedEvent> events, std::size_t end) {
    for (std::size_t k = 0; k < end; ++k)
        if (events[k].file.saturated || events[k].measuredSaturated()) return true;
    return false;
}

void measureOrl(const LinkTrace& trace, std::span<const ComparedEvent> events, LinkSummary& link) {
    const TraceRecord& record = *trace.record;
    const std::int64_t last = lastIndex(record);
    const std::int64_t from = trace.launchStretch ? (*trace.launchStretch)[0] : 0;
    const std::int32_t referenceLevel = launchReference(trace, from);
    link.orlFrom = positionOfIndex(record, from);
    link.orlTo = record.distEnd;
    link.wholeTrace = !link.fibreEnd;
    // The library refers the return loss to the level at the near marker
    // (the start level on the first sample): referred to the launch
    // stretch's line there instead, 2 (L - reference) in the record's
    // units less.
    const std::int32_t sampleReference = from == 0 ? record.startLevel : record.levels[from];
    const auto returnLossTo = [&](std::int32_t to) {
        ReturnLossMeasurement measured = measureReturnLoss(record, link.orlFrom, to);
        if (measured.returnLoss != MEAS_NO_VALUE) measured.returnLoss -= 2 * (sampleReference - referenceLevel);
        return measured;
    };
    if (!link.fibreEnd) {
        link.orl = returnLossTo(link.orlTo);
        return;
    }
    const ComparedEvent& end = events[*link.fibreEnd];
    const bool saturatedBefore = saturatedBeforeEnd(events, *link.fibreEnd);
    if (saturatedBefore) link.orlCaveats = {LinkCaveat::saturatedReflection};
    const std::int64_t at = std::clamp<std::int64_t>(indexOfPosition(record, end.file.position), from + 1, last);
    const Reflection reflection = reflectionAt(record, at, last);
    link.endSaturated = end.file.saturated || end.measuredSaturated();
    link.orlWithoutEndTo = positionOfIndex(record, at - 1);
    link.orlWithoutEnd = returnLossTo(link.orlWithoutEndTo);
    link.orlWithoutEndIsBound = saturatedBefore;
    link.orlIsBound = saturatedBefore || link.endSaturated;
    const std::int64_t top = std::clamp(indexOfPosition(record, end.measured.markers[5]), at, last);
    if (!clippedTop(record, top)) {
        const std::int64_t reach = std::min(last, at + kEndReachPulses * pulseSamples(record) + kEndReachSamples);
        const std::int64_t passed = std::min(last, lastStandingOut(record, at, reach) + 1);
        link.orlTo = positionOfIndex(record, std::max({reflection.end, passed, at}));
        link.orl = returnLossTo(link.orlTo);
        return;
    }
    link.orlCaveats.push_back(LinkCaveat::saturatedEnd);
    link.orlTo = link.orlWithoutEndTo;
    link.orl = link.orlWithoutEnd;
    const std::uint16_t topLevel = record.levels[top];
    if (const auto before = present(link.orl.returnLoss))
        link.orl.returnLoss = withTopOverOnePulse(*before, record, referenceLevel, topLevel).value_or(MEAS_NO_VALUE);
}

// Which of two readings a file's value stands beside: the nearer within
// `bound`, dB.
template <typename Reading>
std::optional<Reading> nearerWithin(std::optional<double> first, Reading firstReading, std::optional<double> second,
                                    Reading secondReading, double bound) {
    const auto within = [&](std::optional<double> difference) { return difference && std::abs(*difference) <= bound; };
    if (within(first) && (!within(second) || std::abs(*first) <= std::abs(*second))) return firstReading;
    if (within(second)) return secondReading;
    return std::nullopt;
}

// Which of the two figures the file's ORL stands beside: the nearer within
// 1 dB.
void placeFileOrl(LinkSummary& link) {
    link.fileOrlBeside = nearerWithin(link.orlDifferenceDb(), OrlFigure::withEnd, link.orlWithoutEndDifferenceDb(),
                                      OrlFigure::withoutEnd, kOrlBesideDb);
}

// Which of the two readings the file's end-to-end loss stands beside: the
// nearer within 0.5 dB.
void placeFileEndToEnd(LinkSummary& link) {
    link.fileEndToEndBeside =
        nearerWithin(link.endToEndDifferenceDb(), EndToEndReading::wholeLink, link.eventsAndLinesDifferenceDb(),
                     EndToEndReading::eventsAndLines, kEndToEndBesideDb);
}

}  // namespace

const char* describe(LinkCaveat caveat) {
    switch (caveat) {
        case LinkCaveat::lineInTail: return "a line starts in a reflection's tail";
        case LinkCaveat::saturatedReflection: return "a saturated reflection lies in the range";
        case LinkCaveat::saturatedEnd: return "the fibre end saturated: its top counted over one pulse";
    }
    return "caveat";
}

const char* describe(LinkFault fault) {
    switch (fault) {
        case LinkFault::negative: return "it came out below 0 dB";
        case LinkFault::beyondTraceFall: return "it came out larger than the trace's whole fall";
    }
    return "fault";
}

const char* endToEndMethodName(EndToEndMethod method) {
    return method == EndToEndMethod::lineFits ? "backscatter lines" : "sum of events and sections";
}

std::optional<double> LinkSummary::endToEndDifferenceDb() const { return differenceDb(endToEndLoss, fileEndToEndLoss); }

std::optional<double> LinkSummary::eventsAndLinesDifferenceDb() const {
    return differenceDb(eventsAndLinesLoss, fileEndToEndLoss);
}

std::optional<double> LinkSummary::orlDifferenceDb() const { return differenceDb(present(orl.returnLoss), fileOrl); }

std::optional<double> LinkSummary::orlWithoutEndDifferenceDb() const {
    return differenceDb(present(orlWithoutEnd.returnLoss), fileOrl);
}

const char* endToEndReadingName(EndToEndReading reading) {
    return reading == EndToEndReading::wholeLink ? "the whole link" : "events and lines";
}

std::optional<std::string> endToEndBesideText(const LinkSummary& link) {
    if (!link.fileEndToEndLoss) return std::nullopt;
    return link.fileEndToEndBeside ? endToEndReadingName(*link.fileEndToEndBeside) : "neither";
}

std::optional<std::string> orlBesideText(const LinkSummary& link) {
    if (!link.fileOrl) return std::nullopt;
    return link.fileOrlBeside ? orlFigureName(*link.fileOrlBeside) : "neither";
}

std::optional<std::string> orlBoundText(bool bound, std::int32_t returnLoss) {
    if (returnLoss == MEAS_NO_VALUE) return std::nullopt;
    return bound ? "at most: a saturated reflection's clipped top" : "no";
}

const char* orlFigureName(OrlFigure figure) {
    return figure == OrlFigure::withEnd ? "with the end's reflection" : "without the end's reflection";
}

LinkTrace linkTraceOf(const TraceFile& file) {
    LinkTrace trace;
    trace.record = file.trace.get();
    trace.endToEndStart = file.trace.endToEndMarkers[0];
    trace.launchFibre = file.file.gen && file.file.gen->userOffset != 0;
    trace.launchStretch = file.trace.launchStretch;
    trace.fileEndToEndLoss = file.trace.endToEndLoss;
    trace.fileOrl = file.trace.orl;
    return trace;
}

LinkSummary summariseLink(const LinkTrace& trace, std::span<const ComparedEvent> events) {
    LinkSummary link;
    link.fileEndToEndLoss = trace.fileEndToEndLoss;
    link.fileOrl = trace.fileOrl;
    for (std::size_t k = 0; k < events.size(); ++k)
        if (events[k].fibreEnd) link.fibreEnd = k;
    if (!link.fibreEnd && !events.empty() && events.back().file.outOfRange) {
        link.fibreEnd = events.size() - 1;
        link.endOfRange = true;
    }
    measureEndToEnd(trace, events, link);
    checkEndToEnd(*trace.record, link);
    measureOrl(trace, events, link);
    placeFileOrl(link);
    placeFileEndToEnd(link);
    return link;
}

LinkSummary summariseLink(const TraceFile& file, std::span<const ComparedEvent> events) {
    return summariseLink(linkTraceOf(file), events);
}

}  // namespace otdr
