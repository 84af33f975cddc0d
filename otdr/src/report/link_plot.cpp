// A fibre's traces in one plot: the first on its own axis, the others laid on it.
#include "otdr/report/link_plot.h"

#include <fmt/format.h>

#include <algorithm>

#include "otdr/fibre/mirrored_trace.h"

namespace otdr {

LinkPlot linkPlot(std::span<const FibreTrace> traces, const FibreAnalysis& analysis) {
    LinkPlot plot;
    PlotScene& scene = plot.scene;
    const GroupMember& first = analysis.group.members.front();
    scene.title = fmt::format("{}: both directions", traces[first.trace].path);
    plot.overlays.traceLabel =
        fmt::format("{} {} nm", directionName(first.direction), traces[first.trace].wavelengthNm);
    for (std::size_t m = 1; m < analysis.group.members.size(); ++m) {
        const GroupMember& member = analysis.group.members[m];
        const AxisTrace onAxis = traceOnAxis(traces[member.trace], member.alignment);
        plot.overlays.overlays.push_back(
            {fmt::format("{} {} nm{}", directionName(member.direction), traces[member.trace].wavelengthNm,
                         member.alignment.mirrored ? " (mirrored)" : ""),
             onAxis.firstPosition, onAxis.spacing, onAxis.levels});
    }
    // The fibre from the first trace's first sample to the farthest event or
    // end any member reaches, not the noise the acquisition runs on into.
    const TraceRecord& record = traces[first.trace].record();
    std::int32_t farthest = record.distStart;
    for (const FibreEvent& event : analysis.events) farthest = std::max(farthest, event.position);
    scene.range = rangeAround(record, record.distStart, std::min(farthest, record.distEnd));
    for (std::size_t k = 0; k < analysis.events.size(); ++k) {
        const FibreEvent& event = analysis.events[k];
        scene.markers.push_back({event.position, fmt::format("{}", k + 1)});
        const EventAtWavelength& at = event.wavelengths.front();
        std::string note;
        if (at.lossDb && at.seenFrom == SeenFrom::both) note = fmt::format("{}: {:.3f} dB", k + 1, *at.lossDb);
        if (event.bend) note += (note.empty() ? fmt::format("{}:", k + 1) : std::string()) + " bend";
        if (!note.empty()) scene.notes.push_back({event.position, note});
    }
    return plot;
}

}  // namespace otdr
