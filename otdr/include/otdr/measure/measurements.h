// The five exported measurements, called with markers in positions and
// their results with MEAS_NO_VALUE turned into absent values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "measqelm.h"

namespace otdr {

enum class LineKind { leastSquares, twoPoint };

// A record integer, absent when it holds MEAS_NO_VALUE.
std::optional<std::int32_t> present(std::int32_t raw);

struct SectionMeasurement {
    std::int32_t near = 0;
    std::int32_t far = 0;
    LineKind line = LineKind::leastSquares;
    LossResult result{};  // slope and refLevel NaN when unmeasured
};

// MeasLossTORL: section loss, loss per km and return loss between two
// positions, the nearer first.
SectionMeasurement measureSection(const TraceRecord& record, std::int32_t near, std::int32_t far, LineKind line);

// MeasLossLsa2pa: the section loss alone, in level units.
std::optional<std::int32_t> sectionLoss(const TraceRecord& record, std::int32_t near, std::int32_t far, LineKind line);

struct ReturnLossMeasurement {
    std::int32_t returnLoss = MEAS_NO_VALUE;
    std::uint16_t satState = 0;
};

ReturnLossMeasurement measureReturnLoss(const TraceRecord& record, std::int32_t near, std::int32_t far);

// The six markers of an event in the library's order: event point, line 1
// near and far end, line 2 near and far end, top of the peak.
using EventMarkers = std::array<std::int32_t, 6>;

struct EventMeasurement {
    EventMarkers markers{};
    LineKind line = LineKind::leastSquares;
    SpliceResult result{};
};

EventMeasurement measureEvent(const TraceRecord& record, const EventMarkers& markers, LineKind line);

// MeasSaturation with the record's own calculation mode.
std::optional<std::int32_t> saturationLevel(const TraceRecord& record);

// The level of the fitted line at a relative sample index: least squares
// keeps the intercept at index 0, the two-point line the sample at its near
// marker.
double lineLevelAt(LineKind line, double slope, double refLevel, std::int64_t nearIndex, std::int64_t index);

}  // namespace otdr
