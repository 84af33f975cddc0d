// Measuring a file's events at the instrument's markers.
#include "otdr/compare/event_comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "difference.h"
#include "level_stretch.h"
#include "otdr/measure/event_windows.h"
#include "otdr/measure/reflection.h"
#include "otdr/trace/launch_dead_zone.h"
#include "otdr/trace/positions.h"

namespace otdr {
namespace {

// 3 dB, in level units.
constexpr double kFallIntoNoise = 3000.0;
// The most a fibre's attenuation can be, 0.001 dB/km: multimode fibre at
// 850 nm has 3 dB/km; a line steeper than 10 dB/km (or rising) lies over a
// reflection, its tail or noise, not over fibre.
constexpr std::int32_t kMostAttenuation = 10000;
// How near the file's reflectance must stand to a reading to be named beside it, dB.
constexpr double kReflectanceBesideDb = 1.0;
// How far a reflection must rise over the backscatter's noise to show, in
// noises (reflectionAt's own).
constexpr double kNoiseFactor = 3.0;

}  // namespace

const char* describe(Caveat caveat) {
    switch (caveat) {
        case Caveat::lineBeforeInTail: return "line 1 starts in the previous reflection's tail";
        case Caveat::lineAfterInTail: return "line 2 starts in the reflection's tail";
        case Caveat::shortLineAfter: return "line 2 is shorter than its distance from the event";
        case Caveat::slowRise: return "the top comes more than a pulse after the foot (a rounded top)";
        case Caveat::noVisibleReflection: return "no reflection stands out of the backscatter";
        case Caveat::clippedTop: return "the top is clipped flat for longer than the pulse (the receiver saturated)";
        case Caveat::underTheNoise: return "the file's reflectance gives a rise under the trace's noise";
        case Caveat::noLineBefore: return "no backscatter before the event";
        case Caveat::inLaunchDeadZone: return "the event lies in the front panel's dead zone";
        case Caveat::beyondRange: return "the peak implies a reflectance above 0 dB";
    }
    return "caveat";
}

const char* describe(MarkerFallback fallback) {
    switch (fallback) {
        case MarkerFallback::originDoesNotFit: return "the origin does not fit";
        case MarkerFallback::lineNoFibreHas: return "the file's markers give a line no fibre has";
    }
    return "fallback";
}

std::optional<std::string> markerFallbackText(const ComparedEvent& event) {
    if (!event.markerFallback) return std::nullopt;
    std::string why = describe(*event.markerFallback);
    if (event.rejectedLineAttenuation) {
        char text[48];
        std::snprintf(text, sizeof text, " (%.3f dB/km)", *event.rejectedLineAttenuation / 1000.0);
        why += text;
    }
    return why;
}

std::optional<std::string> reflectanceBesideText(const ComparedEvent& event) {
    if (!event.file.reflectance || (!event.reflectance() && !event.pulseWidthReflectance)) return std::nullopt;
    const std::optional<ReflectanceReading> beside = event.fileReflectanceBeside();
    return beside ? readingName(*beside) : "neither";
}

const char* kindName(const ComparedEvent& event) {
    if (event.pastEnd) return "past end";
    if (event.fibreEnd) return "end";
    if (event.file.saturated) return "refl, sat";
    return event.file.reflective ? "reflective" : "splice";
}

bool ComparedEvent::hasLineBefore() const { return !inLaunchDeadZone && measured.markers[1] < measured.markers[2]; }

bool ComparedEvent::measuredSaturated() const { return measured.result.saturated != 0 || clippedTop; }

std::optional<std::int32_t> ComparedEvent::spliceLoss() const {
    if (fibreEnd || pastEnd || !hasLineBefore()) return std::nullopt;
    return present(measured.result.spliceLoss);
}

std::optional<std::int32_t> ComparedEvent::reflectance() const {
    if (!file.reflective || !hasLineBefore()) return std::nullopt;
    return present(measured.result.reflectance);
}

std::optional<std::int32_t> ComparedEvent::fileLoss() const {
    if (fibreEnd || pastEnd) return std::nullopt;
    return file.loss;
}

std::optional<double> ComparedEvent::lossDifferenceDb() const { return differenceDb(spliceLoss(), fileLoss(), 1.0); }

// Reflectances are positive magnitudes in the record; as dB they are negative.
std::optional<double> ComparedEvent::reflectanceDifferenceDb() const {
    return differenceDb(reflectance(), file.reflectance, -1.0);
}

std::optional<double> ComparedEvent::pulseWidthReflectanceDifferenceDb() const {
    return differenceDb(pulseWidthReflectance, file.reflectance, -1.0);
}

std::optional<ReflectanceReading> ComparedEvent::fileReflectanceBeside() const {
    const std::optional<double> peak = reflectanceDifferenceDb();
    const std::optional<double> pulse = pulseWidthReflectanceDifferenceDb();
    const auto within = [](std::optional<double> d) { return d && std::abs(*d) <= kReflectanceBesideDb; };
    if (within(peak) && (!within(pulse) || std::abs(*peak) <= std::abs(*pulse))) return ReflectanceReading::samplePeak;
    if (within(pulse)) return ReflectanceReading::pulseOfWrittenWidth;
    return std::nullopt;
}

const char* readingName(ReflectanceReading reading) {
    return reading == ReflectanceReading::samplePeak ? "peak of the samples" : "pulse of the written width";
}

// The nearest events before and after event k on other samples than its
// own: an event the table holds twice, on the same sample, is the same
// feature and bounds neither its windows nor its reflection.
std::optional<std::size_t> previousApart(const sor::MappedTrace& trace, std::size_t k) {
    for (std::size_t j = k; j-- > 0;)
        if (trace.events[j].index != trace.events[k].index) return j;
    return std::nullopt;
}

std::optional<std::size_t> nextApart(const sor::MappedTrace& trace, std::size_t k) {
    for (std::size_t j = k + 1; j < trace.events.size(); ++j)
        if (trace.events[j].index != trace.events[k].index) return j;
    return std::nullopt;
}

// Where the fifth marker lies after the event, it is the instrument's top
// of the reflection: the highest sample from the event to a pulse after
// it; the window rule's otherwise.
std::int32_t peakMarker(const TraceRecord& record, const sor::MappedEvent& event, std::int32_t byRule) {
    const std::int64_t at = indexOfPosition(record, event.position);
    const std::int64_t marked = indexOfPosition(record, event.markerPositions[4]);
    const std::int64_t last = lastIndex(record);
    if (marked <= at || marked > last || at < 0) return byRule;
    const std::int64_t to = std::min(last, marked + pulseSamples(record));
    return positionOfIndex(record, std::max_element(record.levels + at, record.levels + to + 1) - record.levels);
}

std::optional<EventMarkers> fileMarkers(const sor::MappedTrace& trace, const sor::MappedEvent& event,
                                        const EventMarkers& byRule) {
    const auto& m = event.markerPositions;
    const TraceRecord& record = trace.record;
    const auto index = [&](std::int32_t position) { return indexOfPosition(record, position); };
    const std::int64_t at = index(event.position);
    const bool inside = std::all_of(m.begin(), m.end() - 1,
                                    [&](std::int32_t p) { return p >= record.distStart && p <= record.distEnd; });
    if (!inside) return std::nullopt;
    const bool earlierTool = m[4] <= record.distEnd && m[2] == event.position && index(m[0]) < index(m[1]) &&
                             m[1] < m[2] && m[2] < m[3] && index(m[3]) < index(m[4]);
    if (earlierTool) return EventMarkers{byRule[0], m[0], m[1], m[3], m[4], byRule[5]};
    // Line 1 that ends on the event and line 2 that starts there bound the
    // sections between events, as a program that re-saves a file writes
    // them: no line an instrument reads a loss from.
    const bool sectionBounds = index(m[1]) == at && index(m[2]) == at;
    const bool instruments = !sectionBounds && index(m[0]) < index(m[1]) && m[1] <= m[2] && m[2] <= m[3] &&
                             at >= index(m[1]) - 1 && at <= index(m[2]);
    if (instruments) return EventMarkers{byRule[0], m[0], m[1], m[2], m[3], peakMarker(record, event, byRule[5])};
    return std::nullopt;
}

// Where an event's reflection has passed, or nothing where it has none.
std::optional<std::int64_t> reflectionPassed(const TraceRecord& record, std::int64_t at, std::int64_t limit) {
    if (at < 0 || at > limit) return std::nullopt;
    const Reflection reflection = reflectionAt(record, at, limit);
    if (!reflection.rose) return std::nullopt;
    return reflection.end;
}

void noteReflectanceCaveats(const TraceRecord& record, ComparedEvent& out, const Reflection& reflection,
                            std::int64_t at) {
    if (!out.file.reflective) return;
    if (!out.hasLineBefore()) {
        out.reflectanceCaveats.push_back(out.inLaunchDeadZone ? Caveat::inLaunchDeadZone : Caveat::noLineBefore);
    } else if (!reflection.rose) {
        out.reflectanceCaveats.push_back(Caveat::noVisibleReflection);
        if (out.file.reflectance &&
            expectedRise(record, *out.file.reflectance) < kNoiseFactor * backscatterNoise(record, at))
            out.reflectanceCaveats.push_back(Caveat::underTheNoise);
    } else if (out.clippedTop) {
        out.reflectanceCaveats.push_back(Caveat::clippedTop);
    } else if (!present(out.measured.result.reflectance)) {
        out.reflectanceCaveats.push_back(Caveat::beyondRange);
    } else if (indexOfPosition(record, out.measured.markers[5]) - at > pulseSamples(record) + 1) {
        out.reflectanceCaveats.push_back(Caveat::slowRise);
    }
}

void noteLossCaveats(const TraceRecord& record, const sor::MappedTrace& trace, std::size_t k,
                     const Reflection& reflection, ComparedEvent& out) {
    const std::int64_t last = lastIndex(record);
    const auto index = [&](std::int32_t position) { return indexOfPosition(record, position); };
    const EventMarkers& m = out.measured.markers;
    const std::int64_t at = index(m[0]);
    if (!out.hasLineBefore())
        out.lossCaveats.push_back(out.inLaunchDeadZone ? Caveat::inLaunchDeadZone : Caveat::noLineBefore);
    if (out.markersFromFile) return;
    if (const auto before = previousApart(trace, k)) {
        const std::int64_t previous = std::clamp<std::int64_t>(index(trace.events[*before].position), 0, last);
        const auto passed = reflectionPassed(record, reflectionFoot(record, previous), at);
        if (passed && index(m[1]) < *passed) out.lossCaveats.push_back(Caveat::lineBeforeInTail);
    }
    if (out.fibreEnd) return;  // line 2 lies in the noise; no splice loss is read from it
    if (reflection.rose && index(m[3]) < reflection.end) out.lossCaveats.push_back(Caveat::lineAfterInTail);
    if (index(m[4]) - index(m[3]) < index(m[3]) - at) out.lossCaveats.push_back(Caveat::shortLineAfter);
}

// The reflection read as a pulse of the written width: over line 1 where
// it stands out; where it does not, over the event's loss falling from
// line 1 to line 2 under the pulse (reflectanceOverStep), as large as such
// a reflection's own light.
void readAsPulse(const TraceRecord& record, const Reflection& reflection, std::int64_t at, ComparedEvent& out) {
    const SpliceResult& r = out.measured.result;
    if (!out.file.reflective || !out.hasLineBefore() || out.file.saturated || out.measuredSaturated() ||
        !std::isfinite(r.slopeBefore) || !std::isfinite(r.refLevelBefore))
        return;
    const std::int64_t near = indexOfPosition(record, out.measured.markers[1]);
    const std::int64_t far = indexOfPosition(record, out.measured.markers[3]);
    const LineKind line = out.measured.line;
    const std::function<double(std::int64_t)> line1 = [=](std::int64_t i) {
        return lineLevelAt(line, r.slopeBefore, r.refLevelBefore, near, i);
    };
    if (reflection.rose) {
        out.pulseWidthReflectance = pulseReflectance(record, at, reflection.end, line1);
    } else if (!out.fibreEnd && std::isfinite(r.slopeAfter) && std::isfinite(r.refLevelAfter)) {
        const auto line2 = [=](std::int64_t i) { return lineLevelAt(line, r.slopeAfter, r.refLevelAfter, far, i); };
        out.pulseWidthReflectance = reflectanceOverStep(record, at, reflection.end, line1, line2);
    }
}

void noteCaveats(const TraceRecord& record, const sor::MappedTrace& trace, std::size_t k, ComparedEvent& out) {
    const std::int64_t last = lastIndex(record);
    const std::int64_t at = std::clamp<std::int64_t>(indexOfPosition(record, out.measured.markers[0]), 0, last);
    const std::optional<std::size_t> after = nextApart(trace, k);
    const std::int64_t next = after ? indexOfPosition(record, trace.events[*after].position) - 1 : last;
    const Reflection reflection = reflectionAt(record, at, std::clamp(next, at, last));
    out.clippedTop = out.file.reflective && out.hasLineBefore() && reflection.rose &&
                     clippedTop(record, std::clamp(indexOfPosition(record, out.measured.markers[5]), at, last));
    noteLossCaveats(record, trace, k, reflection, out);
    noteReflectanceCaveats(record, out, reflection, at);
    readAsPulse(record, reflection, at, out);
}

// The loss per km of the line between two markers, where it spans two
// samples or more.
std::optional<std::int32_t> lineAttenuation(const TraceRecord& record, std::int32_t near, std::int32_t far,
                                            LineKind line) {
    if (indexOfPosition(record, far) <= indexOfPosition(record, near)) return std::nullopt;
    return present(measureSection(record, near, far, line).result.lossPerKm);
}

// The first of the file's lines that no fibre has: line 1, and line 2
// where a splice loss is read from it (not at the fibre end, whose line 2
// lies in the noise, nor past it). Its loss per km, or nothing.
std::optional<std::int32_t> attenuationNoFibreHas(const TraceRecord& record, const EventMarkers& markers,
                                                  bool readsLine2, LineKind line) {
    const auto outside = [](std::optional<std::int32_t> perKm) {
        return perKm && (*perKm < 0 || *perKm > kMostAttenuation);
    };
    if (const auto first = lineAttenuation(record, markers[1], markers[2], line); outside(first)) return first;
    if (!readsLine2) return std::nullopt;
    if (const auto second = lineAttenuation(record, markers[3], markers[4], line); outside(second)) return second;
    return std::nullopt;
}

std::vector<ComparedEvent> compareEvents(const sor::SorFile& file, const sor::MappedTrace& trace, LineKind line,
                                         bool originFits) {
    const TraceRecord& record = *trace.get();
    std::vector<ComparedEvent> compared;
    const std::optional<std::size_t> end = fibreEndEvent(trace);
    const std::int64_t fibreStart = trace.launchStretch ? (*trace.launchStretch)[0] : 0;
    for (std::size_t k = 0; k < trace.events.size(); ++k) {
        const sor::MappedEvent& event = trace.events[k];
        const std::optional<std::size_t> earlier = previousApart(trace, k);
        const std::optional<std::size_t> later = nextApart(trace, k);
        const std::int32_t previous = earlier ? trace.events[*earlier].position : record.distStart;
        const std::int32_t next = later ? trace.events[*later].position : record.distEnd;
        const std::int32_t position = std::clamp(event.position, record.distStart, record.distEnd);
        const EventMarkers byRule = placeEventMarkers(record, position, std::max(previous, record.distStart),
                                                      std::min(next, record.distEnd), fibreStart);
        ComparedEvent out;
        out.file = event;
        out.fibreEnd = end && k == *end;
        out.pastEnd = end && k > *end;
        out.inLaunchDeadZone = inLaunchDeadZone(indexOfPosition(record, position), trace.launchStretch);
        if (file.keyEvents && k < file.keyEvents->events.size()) {
            out.code = file.keyEvents->events[k].code;
            out.fileAttenuation = file.keyEvents->events[k].leadInAttenuation;
        }
        std::optional<EventMarkers> own = fileMarkers(trace, event, byRule);
        if (own && !originFits) {
            out.markerFallback = MarkerFallback::originDoesNotFit;
            own.reset();
        } else if (own) {
            out.rejectedLineAttenuation = attenuationNoFibreHas(record, *own, !out.fibreEnd && !out.pastEnd, line);
            if (out.rejectedLineAttenuation) {
                out.markerFallback = MarkerFallback::lineNoFibreHas;
                own.reset();
            }
        }
        out.markersFromFile = own.has_value();
        out.measured = measureEvent(record, own.value_or(byRule), line);
        const SectionMeasurement before =
            measureSection(record, out.measured.markers[1], out.measured.markers[2], line);
        out.attenuationBefore = present(before.result.lossPerKm);
        noteCaveats(record, trace, k, out);
        compared.push_back(out);
    }
    return compared;
}

std::optional<std::size_t> fibreEndEvent(const sor::MappedTrace& trace) {
    for (std::size_t k = 0; k < trace.events.size(); ++k)
        if (trace.events[k].endOfFibre) return k;
    if (trace.events.empty()) return std::nullopt;
    const TraceRecord& record = *trace.get();
    const std::int64_t last = lastIndex(record);
    const std::int64_t at = trace.events.back().index;
    const std::int64_t stretch = std::max<std::int64_t>(8, 2 * pulseSamples(record));
    if (at - stretch < 0 || at > last) return std::nullopt;
    const std::int64_t after = reflectionAt(record, at, last).end;
    const std::int64_t farStretch = 4 * stretch;
    if (after + farStretch > last) return std::nullopt;
    const bool intoNoise =
        medianLevel(record, at - stretch, at - 1) - medianLevel(record, after, after + farStretch) > kFallIntoNoise;
    if (!intoNoise) return std::nullopt;
    return trace.events.size() - 1;
}

}  // namespace otdr
