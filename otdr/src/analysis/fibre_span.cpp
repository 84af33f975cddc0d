// Where the fibre lies on a trace: from the launch's dead zone to the fibre end's foot.
#include "otdr/analysis/fibre_span.h"

#include <algorithm>
#include <optional>

#include "otdr/analysis/trace_file_analysis.h"
#include "otdr/compare/file_comparison.h"
#include "otdr/measure/event_windows.h"
#include "otdr/measure/reflection.h"
#include "otdr/trace/positions.h"

namespace otdr {
namespace {

constexpr std::int64_t kShortestMargin = 20;  // samples past the end's foot shown at least
constexpr std::int64_t kMarginPulses = 3;     // the end's reflection and its fall, under any pulse

// The foot of the measured events' fibre end, past the first sample.
std::optional<std::int64_t> endFootOf(const TraceRecord& record, const FileComparison& measured) {
    // A trace cut short at the end of its range has no fibre end to show.
    if (!measured.link.fibreEnd || measured.link.endOfRange) return std::nullopt;
    const std::int64_t foot = indexOfPosition(record, measured.events[*measured.link.fibreEnd].measured.markers[0]);
    if (foot <= 0) return std::nullopt;
    return std::min(foot, lastIndex(record));
}

std::optional<std::int64_t> fibreEndFoot(const TraceFile& file, FibreEndSource& source) {
    const TraceRecord& record = *file.trace.get();
    if (!file.trace.events.empty()) {
        source = FibreEndSource::fileTable;
        if (const auto foot = endFootOf(record, compareFile(file, LineKind::leastSquares))) return foot;
    }
    source = FibreEndSource::analysis;
    if (const auto foot = endFootOf(record, measureAnalysedEvents(file, LineKind::leastSquares))) return foot;
    source = FibreEndSource::noFibreEnd;
    return std::nullopt;
}

// The launch stretch's first sample, where it lies before `end`; else the
// window rule's line after the front panel (one dead zone past position 0).
std::int64_t launchDeadZoneEnd(const TraceFile& file, std::int64_t end) {
    const TraceRecord& record = *file.trace.get();
    const auto& stretch = file.trace.launchStretch;
    if (stretch && (*stretch)[0] >= 0 && (*stretch)[0] < end) return (*stretch)[0];
    const std::int32_t frontPanel = std::clamp(0, record.distStart, record.distEnd);
    const std::int64_t afterDeadZone = indexOfPosition(
        record, placeEventMarkers(record, frontPanel, record.distStart, positionOfIndex(record, end))[3]);
    return afterDeadZone < end ? afterDeadZone : 0;
}

}  // namespace

const char* fibreEndSourceName(FibreEndSource source) {
    switch (source) {
        case FibreEndSource::fileTable: return "file's event table";
        case FibreEndSource::analysis: return "analysis";
        case FibreEndSource::noFibreEnd: return "no fibre end";
    }
    return "no fibre end";
}

FibreSpan fibreSpan(const TraceFile& file) {
    const TraceRecord& record = *file.trace.get();
    const std::int64_t last = lastIndex(record);
    FibreSpan span;
    const std::optional<std::int64_t> foot = fibreEndFoot(file, span.source);
    span.endFoot = foot.value_or(last);
    span.launchEnd = launchDeadZoneEnd(file, span.endFoot);
    span.viewTo = last;
    if (foot) {
        const std::int64_t margin = std::max({*foot / 10, kMarginPulses * pulseSamples(record), kShortestMargin});
        span.viewTo = std::min(last, *foot + margin);
    }
    return span;
}

}  // namespace otdr
