// A simulated link written as a version 2 trace file.
#include "otdr/simulate/simulated_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "measqelm.h"
#include "otdr/measure/event_windows.h"
#include "otdr/trace/positions.h"

namespace otdr {
namespace {

constexpr std::uint32_t kDateTime = 1718064000;  // fixed, so that a link always gives the same bytes

// The file gives the spacing as the time of 10000 samples and distances
// through the group index, both integers. A pair whose spacing is the
// record's whole-unit spacing to about 1e-9 keeps every sample on its grid
// over the whole trace, so that reading the file back takes the samples one
// to one instead of interpolating them.
struct TimeBase {
    std::uint32_t groupIndex = 146800;
    std::uint32_t spacingTime = 0;
};

TimeBase timeBaseFor(std::int32_t spacing) {
    TimeBase best;
    double bestError = INFINITY;
    for (std::uint32_t groupIndex = 146000; groupIndex <= 148000; ++groupIndex) {
        const double perTime = sor::distanceOfTime(1.0, groupIndex);
        const double time = std::round(spacing * 10000.0 / perTime);
        const double error = std::abs(sor::distanceOfTime(time / 10000.0, groupIndex) - spacing);
        if (error < bestError) {
            bestError = error;
            best = {groupIndex, static_cast<std::uint32_t>(time)};
        }
    }
    return best;
}

// A position (0.01 m) as a file time, from the origin that the convention
// counts event times from: `shift` positions after the first sample.
struct Timing {
    std::uint32_t groupIndex = 146800;
    double shift = 0.0;

    std::int32_t signedTime(double position) const {
        return static_cast<std::int32_t>(std::lround((position - shift) / sor::distanceOfTime(1.0, groupIndex)));
    }
    std::uint32_t time(double position) const { return static_cast<std::uint32_t>(std::max(0, signedTime(position))); }
};

bool peakClipped(const SimulatedLink& link, std::int64_t from, std::int64_t to) {
    const auto clip = static_cast<std::uint16_t>(std::floor(clipLevelDb() * 1000.0));
    for (std::int64_t i = from; i <= to && i < static_cast<std::int64_t>(link.trace.levels.size()); ++i)
        if (link.trace.levels[static_cast<std::size_t>(i)] >= clip) return true;
    return false;
}

std::string eventCode(const SimulatedLink& link, const LinkEvent& event, std::int64_t eventIndex,
                      std::int64_t pulseSamples) {
    std::string code = "0F9999";
    if (event.reflectanceDb) code[0] = peakClipped(link, eventIndex, eventIndex + pulseSamples + 5) ? '2' : '1';
    if (event.kind == EventKind::fibreEnd) code[1] = 'E';
    return code;
}

sor::KeyEvents keyEvents(const SimulatedLink& link, const Timing& timing) {
    SimulatedLink copy = link;  // get() re-points the record on its own arrays
    const TraceRecord& record = copy.trace.get();
    const std::int64_t pulseSamples =
        (std::int64_t{record.pulseWidth} * 10 + record.sampleSpacing - 1) / record.sampleSpacing;
    sor::KeyEvents table;
    for (std::size_t k = 0; k < link.events.size(); ++k) {
        const LinkEvent& event = link.events[k];
        const std::int32_t position = positionOfMetres(event.positionM);
        const std::int32_t previous = k ? positionOfMetres(link.events[k - 1].positionM) : record.distStart;
        const std::int32_t next =
            k + 1 < link.events.size() ? positionOfMetres(link.events[k + 1].positionM) : record.distEnd;
        const EventMarkers markers = placeEventMarkers(record, position, previous, next);
        sor::Event out;
        out.number = static_cast<std::uint16_t>(k + 1);
        out.time = timing.time(position);
        out.leadInAttenuation = static_cast<std::int16_t>(std::lround(link.model.attenuationDbPerKm * 1000.0));
        out.loss = static_cast<std::int16_t>(std::lround(event.lossDb * 1000.0));
        out.reflectance =
            event.reflectanceDb ? static_cast<std::int32_t>(std::lround(-*event.reflectanceDb * 1000.0)) : 0;
        out.code = eventCode(copy, event, indexOfPosition(record, position), pulseSamples);
        out.lossTechnique = "LS";
        // The file's five markers as instruments write them: line 1's two
        // ends, line 2's two ends, the top of the reflection.
        out.markers = {timing.signedTime(markers[1]), timing.signedTime(markers[2]), timing.signedTime(markers[3]),
                       timing.signedTime(markers[4]), timing.signedTime(markers[5])};
        out.comment = eventKindName(event.kind);
        table.events.push_back(out);
    }
    double totalLoss = link.model.attenuationDbPerKm * link.model.fibreEndM / 1000.0;
    for (const LinkEvent& event : link.events) totalLoss += event.lossDb;
    table.endToEndLoss = static_cast<std::int32_t>(std::lround(totalLoss * 1000.0));
    table.endToEndStart = timing.signedTime(0.0);
    table.endToEndEnd = timing.signedTime(link.model.fibreEndM * 100.0);
    // The ORL up to the foot of the fibre end's reflection, which saturates
    // the receiver.
    const double orlEndM = link.model.fibreEndM - 3.0 * record.sampleSpacing / 100.0;
    table.orl = static_cast<std::uint16_t>(std::lround(link.trueReturnLossDb(0.0, orlEndM) * 1000.0));
    table.orlStart = timing.signedTime(0.0);
    table.orlEnd = timing.signedTime(orlEndM * 100.0);
    return table;
}

// Where the convention counts event times from, after the first sample.
double originShiftM(const FileConvention& convention) {
    switch (convention.offsets) {
        case OffsetConvention::none:
        case OffsetConvention::resaved: return 0.0;
        case OffsetConvention::frontPanel:
        case OffsetConvention::bothOffsets:
        case OffsetConvention::acquisitionOnly: return convention.frontPanelM;
        case OffsetConvention::userOffset: return convention.frontPanelM + convention.userOffsetM;
    }
    return 0.0;
}

void writeOffsets(const FileConvention& convention, const Timing& timing, sor::GenParams& gen, sor::FxdParams& fxd) {
    const Timing fromFirstSample{timing.groupIndex, 0.0};
    const std::int32_t frontPanel = fromFirstSample.signedTime(convention.frontPanelM * 100.0);
    switch (convention.offsets) {
        case OffsetConvention::none: return;
        case OffsetConvention::frontPanel:
        case OffsetConvention::resaved: fxd.frontPanelOffset = frontPanel; return;
        case OffsetConvention::bothOffsets:
            fxd.frontPanelOffset = frontPanel;
            fxd.acquisitionOffset = -frontPanel;
            return;
        case OffsetConvention::acquisitionOnly: fxd.acquisitionOffset = -frontPanel; return;
        case OffsetConvention::userOffset:
            fxd.frontPanelOffset = frontPanel;
            gen.userOffset = fromFirstSample.signedTime(convention.userOffsetM * 100.0);
            gen.userOffsetDistance = static_cast<std::int32_t>(std::lround(convention.userOffsetM));
            return;
    }
}

}  // namespace

sor::SorFile simulatedSorFile(const SimulatedLink& link, const FileConvention& convention) {
    const TraceRecord& record = link.trace.record;
    const TimeBase base = timeBaseFor(record.sampleSpacing);
    const Timing timing{base.groupIndex, originShiftM(convention) * 100.0};
    sor::SorFile file;
    file.version = 2;
    file.mapRevision = 200;
    for (const char* name : {"GenParams", "SupParams", "FxdParams", "KeyEvents", "DataPts", "Cksum"})
        if (convention.eventTable || std::string_view(name) != "KeyEvents") file.map.push_back({name, 200, 0});

    sor::GenParams gen;
    gen.cableId = "simulated link";
    gen.fiberId = "seed " + std::to_string(link.model.seed);
    gen.fiberType = 652;
    gen.wavelength = static_cast<std::uint16_t>(link.model.wavelengthNm);
    gen.comment = convention.eventTable ? "otdrmeas simulate: the event table holds the true values"
                                        : "otdrmeas simulate: no event table";

    sor::SupParams sup;
    sup.supplier = "otdrmeas";
    sup.mainframeId = "simulator";
    sup.softwareRevision = std::to_string(MEASQELM_VERSION_MAJOR) + "." + std::to_string(MEASQELM_VERSION_MINOR) + "." +
                           std::to_string(MEASQELM_VERSION_PATCH);
    file.sup = sup;

    sor::FxdParams fxd;
    fxd.dateTime = kDateTime;
    fxd.wavelength = static_cast<std::uint16_t>(link.model.wavelengthNm * 10);
    fxd.pulseWidths = {static_cast<std::uint16_t>(link.model.pulseNs)};
    fxd.dataSpacing = {base.spacingTime};
    fxd.pointCounts = {static_cast<std::uint32_t>(link.trace.levels.size())};
    fxd.groupIndex = base.groupIndex;
    fxd.backscatter = static_cast<std::uint16_t>(std::lround(link.model.backscatterDb * 10.0));
    fxd.averages = 16 * 16 * 4096;
    fxd.acquisitionRange = Timing{base.groupIndex, 0.0}.time(record.distEnd);
    writeOffsets(convention, timing, gen, fxd);
    file.gen = gen;
    file.fxd = fxd;

    if (convention.eventTable) file.keyEvents = keyEvents(link, timing);

    // The file counts dB below its reference: the strongest sample is 0.
    const std::uint16_t top = *std::max_element(link.trace.levels.begin(), link.trace.levels.end());
    sor::DataTrace trace;
    trace.scaleFactor = 1000;
    trace.points.reserve(link.trace.levels.size());
    for (std::uint16_t level : link.trace.levels) trace.points.push_back(static_cast<std::uint16_t>(top - level));
    sor::DataPts data;
    data.totalPoints = static_cast<std::uint32_t>(trace.points.size());
    data.traces.push_back(std::move(trace));
    file.data = std::move(data);
    file.checksum = sor::Checksum{};
    return file;
}

void writeSimulatedSor(const SimulatedLink& link, const std::string& path, const FileConvention& convention) {
    const sor::WriteResult written = sor::writeSor(simulatedSorFile(link, convention));
    if (!written.ok) throw std::runtime_error("cannot write " + path + ": " + written.error);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(written.bytes.data()), static_cast<std::streamsize>(written.bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace otdr
