// The analysis as a file's KeyEvents block.
#include "otdr/analysis/analysed_key_events.h"

#include <algorithm>
#include <cmath>

namespace otdr {
namespace {

// A position of the record as a file time: the mapping's distance of a time
// inverted and rounded, clamped to the field.
std::int32_t timeOfPosition(std::int32_t position, std::uint32_t groupIndex) {
    const double perTime = sor::distanceOfTime(1.0, groupIndex);
    if (!(perTime > 0.0)) return 0;
    const double time = std::round(position / perTime);
    return static_cast<std::int32_t>(std::clamp(time, -2147483648.0, 2147483647.0));
}

std::int16_t clamped16(std::int32_t value) { return static_cast<std::int16_t>(std::clamp(value, -32768, 32767)); }

}  // namespace

sor::KeyEvents analysedKeyEvents(const TraceAnalysis& analysis, const sor::SorFile& file) {
    const std::uint32_t groupIndex = file.fxd ? file.fxd->groupIndex : 0;
    const auto time = [&](std::int32_t position) { return timeOfPosition(position, groupIndex); };
    sor::KeyEvents table;
    for (const AnalysedEvent& e : analysis.events) {
        // An event time counts from the origin and cannot be negative: a
        // launch fibre's events before it stay out of the table.
        if (e.position < 0 || table.events.size() == 65535) continue;
        sor::Event out;
        out.number = static_cast<std::uint16_t>(table.events.size() + 1);
        out.time = static_cast<std::uint32_t>(std::max(0, time(e.position)));
        out.leadInAttenuation = clamped16(e.attenuationBefore.value_or(0));
        out.loss = clamped16(e.spliceLoss.value_or(0));
        out.reflectance = e.reflectance ? -*e.reflectance : 0;
        out.code = analysedEventCode(e);
        out.lossTechnique = "LS";
        const EventMarkers& m = e.measured.markers;
        out.markers = {time(m[1]), time(m[2]), time(m[3]), time(m[4]), time(m[5])};
        out.comment = analysedKindName(e.kind);
        table.events.push_back(out);
    }
    const LinkSummary& link = analysis.link;
    table.endToEndLoss = link.endToEndLoss.value_or(0);
    table.endToEndStart = time(link.endToEndFrom);
    table.endToEndEnd = time(link.endToEndTo);
    const std::int32_t orl = link.orl.returnLoss;
    table.orl = orl == MEAS_NO_VALUE ? 0 : static_cast<std::uint16_t>(std::clamp(orl, 0, 65535));
    table.orlStart = time(link.orlFrom);
    table.orlEnd = time(link.orlTo);
    return table;
}

sor::SorFile withAnalysedEvents(const sor::SorFile& file, const TraceAnalysis& analysis) {
    sor::SorFile out = file;
    out.keyEvents = analysedKeyEvents(analysis, file);
    const bool listed =
        std::any_of(out.map.begin(), out.map.end(), [](const sor::MapEntry& e) { return e.name == "KeyEvents"; });
    if (!listed) {
        auto at =
            std::find_if(out.map.begin(), out.map.end(), [](const sor::MapEntry& e) { return e.name == "DataPts"; });
        out.map.insert(at, sor::MapEntry{"KeyEvents", out.mapRevision, 0});
    }
    return out;
}

}  // namespace otdr
