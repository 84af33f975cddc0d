// The scenes a plot draws, and its file's format, apart from the drawing.
#include <algorithm>

#include "otdr/report/trace_plot.h"
#include "otdr/trace/positions.h"

namespace otdr {
namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::optional<PlotFormat> plotFormatOf(const std::string& path) {
    if (endsWith(path, ".svg")) return PlotFormat::svg;
    if (endsWith(path, ".png")) return PlotFormat::png;
    return std::nullopt;
}

void addEventToScene(PlotScene& scene, const TraceRecord& record, const otdr::EventMeasurement& event,
                     const std::string& label, bool allMarkers, bool withLineAfter) {
    const auto& m = event.markers;
    const auto index = [&](std::int32_t position) { return otdr::indexOfPosition(record, position); };
    const std::int64_t eventIndex = index(m[0]);
    scene.lines.push_back({event.line, event.result.slopeBefore, event.result.refLevelBefore, index(m[1]), index(m[1]),
                           std::max(index(m[2]), eventIndex)});
    if (withLineAfter)
        scene.lines.push_back({event.line, event.result.slopeAfter, event.result.refLevelAfter, index(m[3]),
                               std::min(index(m[3]), eventIndex), index(m[4])});
    if (allMarkers) {
        static const char* const names[] = {"event", "1a", "1b", "2a", "2b", "peak"};
        for (std::size_t k = 0; k < m.size(); ++k) scene.markers.push_back({m[k], names[k]});
    } else {
        scene.markers.push_back({m[0], label});
    }
}

std::pair<std::int32_t, std::int32_t> rangeAround(const TraceRecord& record, std::int32_t from, std::int32_t to) {
    const std::int64_t margin =
        std::max<std::int64_t>((std::int64_t{to} - from) / 8, 20 * std::int64_t{record.sampleSpacing});
    return {static_cast<std::int32_t>(std::max<std::int64_t>(record.distStart, from - margin)),
            static_cast<std::int32_t>(std::min<std::int64_t>(record.distEnd, to + margin))};
}

}  // namespace otdr
