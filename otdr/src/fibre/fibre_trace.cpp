// A trace file read as one of a fibre's traces: events measured, anchors, wavelength, witness.
// Assumes that a trace's table holds its front's reflection or that its
// first sample lies at the front panel (every shared file does), and that a
// far end seen through the noise stands in the table past the fibre end
// (a file of one cable measured from its far end without a receive fibre).
#include "otdr/fibre/fibre_trace.h"

#include <algorithm>
#include <cmath>

#include "group_view.h"
#include "line_noise.h"
#include "otdr/analysis/trace_file_analysis.h"
#include "otdr/trace/acquisition.h"
#include "otdr/trace/positions.h"

namespace otdr {
namespace {

constexpr std::int64_t kLeastPastEnd = 8;
constexpr std::int64_t kFibreWindow = 200000;                                     // 2 km
constexpr std::int64_t kRecovery = 100000;                                        // 1 km
constexpr std::int32_t kFibreAttenuationLow = 100, kFibreAttenuationHigh = 1000;  // 0.1 to 1 dB/km
constexpr double kFibreNoise = 500.0;                                             // 0.5 dB

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The front stands for itself only where no reflection of the trace lies
// within a pulse and two samples of it (one there is the front's own
// reflection, or the connector the front panel meets).
std::vector<TraceAnchor> anchorsOf(const FibreTrace& trace) {
    const TraceRecord& record = trace.record();
    const std::int64_t nearFront = std::int64_t{trace.pulseLength()} + 2 * std::int64_t{record.sampleSpacing};
    std::vector<TraceAnchor> anchors;
    const auto& events = trace.measured.events;
    bool frontHeld = false;
    for (std::size_t k = 0; k < events.size(); ++k) {
        anchors.push_back({events[k].file.position, k, events[k].file.reflective, trace.fibreEnd == k});
        frontHeld = frontHeld || (events[k].file.reflective &&
                                  std::int64_t{events[k].file.position} - record.distStart <= nearFront);
    }
    if (!frontHeld) anchors.push_back({record.distStart, std::nullopt, true, false});
    std::stable_sort(anchors.begin(), anchors.end(),
                     [](const TraceAnchor& a, const TraceAnchor& b) { return a.position < b.position; });
    return anchors;
}

std::int64_t pulseSamplesOf(const FibreTrace& trace) {
    const std::int64_t spacing = std::max(trace.record().sampleSpacing, 1);
    return std::max<std::int64_t>(1, (std::int64_t{trace.pulseLength()} + spacing - 1) / spacing);
}

// Whether the trace runs on as fibre past a position: over 2 km from 1 km
// after it (a dead zone at least; a receiver saturated by a strong
// reflection recovers over up to about a km), a least-squares line falls
// 0.1 to 1 dB/km with the samples within 0.5 dB of it (the noise past a
// fibre end neither falls like fibre nor lies that close to a line).
bool fibreRunsOnPast(const FibreTrace& trace, std::int32_t position) {
    const TraceRecord& record = trace.record();
    const std::int64_t recovery =
        std::max(2 * pulseSamplesOf(trace) + fibre::kDeadZoneSamples, kRecovery / std::max(record.sampleSpacing, 1));
    const std::int64_t from = indexOfPosition(record, position) + recovery;
    const std::int64_t to =
        from + std::max<std::int64_t>(fibre::kLeastLineSamples, kFibreWindow / record.sampleSpacing);
    if (from < 0 || to > lastIndex(record)) return false;
    const SectionMeasurement line =
        measureSection(record, positionOfIndex(record, from), positionOfIndex(record, to), LineKind::leastSquares);
    const auto perKm = present(line.result.lossPerKm);
    if (!perKm || *perKm < kFibreAttenuationLow || *perKm > kFibreAttenuationHigh) return false;
    const auto noise =
        fibre::lineNoise(record, LineKind::leastSquares, line.result.slope, line.result.refLevel, from, to);
    return noise && noise->sigma <= kFibreNoise;
}

// The last event whose loss in the file reaches the file's end-of-fibre
// threshold: a table that codes no end may still hold one.
std::optional<std::size_t> lossyLastEvent(const FibreTrace& trace) {
    const std::int32_t threshold = fileThresholds(trace.file.file).endOfFibre;
    const auto& events = trace.measured.events;
    for (std::size_t k = events.size(); k-- > 0;)
        if (events[k].file.loss && *events[k].file.loss >= threshold) return k;
    return std::nullopt;
}

// The link summary's fibre end (else the last event whose loss reaches the
// end threshold), unless the fibre runs on past it: then the last
// reflection past it, the far end seen through the noise, or none.
std::optional<std::size_t> fibreEndOf(const FibreTrace& trace) {
    const auto& events = trace.measured.events;
    const auto end = trace.measured.link.fibreEnd ? trace.measured.link.fibreEnd : lossyLastEvent(trace);
    if (!end || !fibreRunsOnPast(trace, events[*end].file.position)) return end;
    std::optional<std::size_t> farEnd;
    for (std::size_t k = 0; k < events.size(); ++k)
        if (events[k].file.reflective && events[k].file.position > events[*end].file.position) farEnd = k;
    return farEnd;
}

std::optional<std::int32_t> levelPastEnd(const FibreTrace& trace) {
    if (!trace.fibreEnd) return std::nullopt;
    const TraceRecord& record = trace.record();
    const std::int64_t from = indexOfPosition(record, trace.endPosition()) + 2 * pulseSamplesOf(trace);
    const std::int64_t last = lastIndex(record);
    if (from < 0 || last - from + 1 < kLeastPastEnd) return std::nullopt;
    std::vector<std::uint16_t> levels(record.levels + from, record.levels + last + 1);
    const auto middle = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2);
    std::nth_element(levels.begin(), middle, levels.end());
    return *middle;
}

}  // namespace

const char* eventsFromName(EventsFrom source) { return source == EventsFrom::table ? "table" : "analysis"; }

std::int32_t FibreTrace::pulseLength() const { return std::max<std::int32_t>(record().pulseWidth, 0) * 10; }

bool FibreTrace::beyondEnd(std::size_t event) const {
    return fibreEnd && measured.events[event].file.position > endPosition();
}

std::int32_t FibreTrace::endPosition() const {
    return fibreEnd ? measured.events[*fibreEnd].file.position : record().distEnd;
}

FibreTrace fibreTraceOf(TraceFile file, bool analyse, LineKind line) {
    FibreTrace trace;
    trace.path = file.path;
    trace.file = std::move(file);
    const bool fromAnalysis = analyse || trace.file.trace.events.empty();
    trace.source = fromAnalysis ? EventsFrom::analysis : EventsFrom::table;
    trace.measured = fromAnalysis ? measureAnalysedEvents(trace.file, line) : compareFile(trace.file, line);
    trace.fibreEnd = fibreEndOf(trace);
    trace.anchors = anchorsOf(trace);
    trace.levelPastEnd = levelPastEnd(trace);
    const Acquisition acquisition = acquisitionOf(trace.file);
    trace.actualWavelengthNm = acquisition.wavelengthNm;
    const std::uint16_t nominal = trace.file.file.gen ? trace.file.file.gen->wavelength : 0;
    trace.wavelengthNm = nominal ? nominal : static_cast<std::int32_t>(std::lround(acquisition.wavelengthNm));
    if (const auto& gen = trace.file.file.gen)
        trace.witness = {trimmed(gen->cableId), trimmed(gen->fiberId), trimmed(gen->originatingLocation),
                         trimmed(gen->terminatingLocation)};
    return trace;
}

FibreTrace loadFibreTrace(const std::string& path, bool analyse, LineKind line) {
    return fibreTraceOf(loadTraceFile(path, Retention::recordOnly), analyse, line);
}

bool sameWavelength(const FibreTrace& a, const FibreTrace& b) {
    const bool nominal =
        a.file.file.gen && a.file.file.gen->wavelength && b.file.file.gen && b.file.file.gen->wavelength;
    if (nominal) return a.file.file.gen->wavelength == b.file.file.gen->wavelength;
    return std::abs(a.actualWavelengthNm - b.actualWavelengthNm) <= 20.0;
}

}  // namespace otdr
