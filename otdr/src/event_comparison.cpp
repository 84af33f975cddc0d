// Measuring a file's events at the instrument's markers.
#include "otdr/event_comparison.h"

#include <algorithm>
#include <cmath>

#include "otdr/event_windows.h"

namespace otdr {
namespace {

std::optional<double> differenceDb(std::optional<std::int32_t> measured, std::optional<std::int32_t> file,
                                   double sign) {
    if (!measured || !file) return std::nullopt;
    return sign * (*measured - *file) / 1000.0;
}

void keepLargest(std::optional<double>& largest, std::optional<double> value) {
    if (value && (!largest || std::abs(*value) > std::abs(*largest))) largest = *value;
}

}  // namespace

bool ComparedEvent::hasLineBefore() const { return measured.markers[1] < measured.markers[2]; }

std::optional<std::int32_t> ComparedEvent::spliceLoss() const {
    if (file.endOfFibre || !hasLineBefore()) return std::nullopt;
    return present(measured.result.spliceLoss);
}

std::optional<std::int32_t> ComparedEvent::reflectance() const {
    if (!file.reflective || !hasLineBefore()) return std::nullopt;
    return present(measured.result.reflectance);
}

std::optional<std::int32_t> ComparedEvent::fileLoss() const {
    if (file.endOfFibre) return std::nullopt;
    return file.loss;
}

std::optional<double> ComparedEvent::lossDifferenceDb() const { return differenceDb(spliceLoss(), fileLoss(), 1.0); }

// Reflectances are positive magnitudes in the record; as dB they are negative.
std::optional<double> ComparedEvent::reflectanceDifferenceDb() const {
    return differenceDb(reflectance(), file.reflectance, -1.0);
}

std::optional<EventMarkers> fileMarkers(const sor::MappedTrace& trace, const sor::MappedEvent& event,
                                        const EventMarkers& byRule) {
    const auto& m = event.markerPositions;
    const TraceRecord& record = trace.record;
    const bool ordered = std::is_sorted(m.begin(), m.end()) && m[0] < m[1] && m[3] < m[4];
    const bool inside = m[0] >= record.distStart && m[4] <= record.distEnd;
    if (!ordered || !inside) return std::nullopt;
    return EventMarkers{m[2], m[0], m[1], m[3], m[4], byRule[5]};
}

std::vector<ComparedEvent> compareEvents(const sor::SorFile& file, const sor::MappedTrace& trace, LineKind line) {
    const TraceRecord& record = *trace.get();
    std::vector<ComparedEvent> compared;
    for (std::size_t k = 0; k < trace.events.size(); ++k) {
        const sor::MappedEvent& event = trace.events[k];
        const std::int32_t previous = k ? trace.events[k - 1].position : record.distStart;
        const std::int32_t next = k + 1 < trace.events.size() ? trace.events[k + 1].position : record.distEnd;
        const std::int32_t position = std::clamp(event.position, record.distStart, record.distEnd);
        const EventMarkers byRule =
            placeEventMarkers(record, position, std::max(previous, record.distStart), std::min(next, record.distEnd));
        ComparedEvent out;
        out.file = event;
        if (file.keyEvents && k < file.keyEvents->events.size()) {
            out.code = file.keyEvents->events[k].code;
            out.fileAttenuation = file.keyEvents->events[k].leadInAttenuation;
        }
        const std::optional<EventMarkers> own = fileMarkers(trace, event, byRule);
        out.markersFromFile = own.has_value();
        out.measured = measureEvent(record, own.value_or(byRule), line);
        const SectionMeasurement before =
            measureSection(record, out.measured.markers[1], out.measured.markers[2], line);
        out.attenuationBefore = present(before.result.lossPerKm);
        compared.push_back(out);
    }
    return compared;
}

FileComparison compareFile(const TraceFile& file, LineKind line) {
    FileComparison comparison;
    comparison.events = compareEvents(file.file, file.trace, line);
    comparison.link = summariseLink(file.trace);
    for (const ComparedEvent& event : comparison.events) {
        keepLargest(comparison.largestLossDifferenceDb, event.lossDifferenceDb());
        if (!event.file.saturated && !event.measured.result.saturated)
            keepLargest(comparison.largestReflectanceDifferenceDb, event.reflectanceDifferenceDb());
    }
    return comparison;
}

}  // namespace otdr
