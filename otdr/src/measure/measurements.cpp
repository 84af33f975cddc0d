// The five exported measurements behind the commands.
#include "otdr/measure/measurements.h"

#include <limits>

namespace otdr {
namespace {

std::uint32_t approxModeOf(LineKind line) { return line == LineKind::leastSquares ? 0U : 1U; }

constexpr double kNotMeasured = std::numeric_limits<double>::quiet_NaN();

}  // namespace

std::optional<std::int32_t> present(std::int32_t raw) {
    if (raw == MEAS_NO_VALUE) return std::nullopt;
    return raw;
}

SectionMeasurement measureSection(const TraceRecord& record, std::int32_t near, std::int32_t far, LineKind line) {
    SectionMeasurement section;
    section.near = near;
    section.far = far;
    section.line = line;
    const std::int32_t markers[2] = {far, near};
    // The library leaves slope and refLevel untouched when it cannot fit.
    section.result.slope = kNotMeasured;
    section.result.refLevel = kNotMeasured;
    MeasLossTORL(approxModeOf(line), markers, &record, &section.result);
    return section;
}

std::optional<std::int32_t> sectionLoss(const TraceRecord& record, std::int32_t near, std::int32_t far, LineKind line) {
    const std::int32_t markers[2] = {far, near};
    return present(MeasLossLsa2pa(approxModeOf(line), markers, &record));
}

ReturnLossMeasurement measureReturnLoss(const TraceRecord& record, std::int32_t near, std::int32_t far) {
    const std::int32_t markers[2] = {far, near};
    ReturnLossMeasurement measurement;
    measurement.satState = MeasTotalReturnLoss(markers, &record, &measurement.returnLoss);
    return measurement;
}

EventMeasurement measureEvent(const TraceRecord& record, const EventMarkers& markers, LineKind line) {
    EventMeasurement event;
    event.markers = markers;
    event.line = line;
    event.result.slopeBefore = event.result.refLevelBefore = kNotMeasured;
    event.result.slopeAfter = event.result.refLevelAfter = kNotMeasured;
    MeasSpliceReturn(approxModeOf(line), markers.data(), &record, &event.result);
    return event;
}

std::optional<std::int32_t> saturationLevel(const TraceRecord& record) {
    return present(MeasSaturation(record.calcMode, &record));
}

double lineLevelAt(LineKind line, double slope, double refLevel, std::int64_t nearIndex, std::int64_t index) {
    if (line == LineKind::leastSquares) return slope * static_cast<double>(index) + refLevel;
    return refLevel + slope * static_cast<double>(index - nearIndex);
}

}  // namespace otdr
