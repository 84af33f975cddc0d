// Parsing marker arguments into positions on the trace.
#include "marker_arguments.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "otdr/positions.h"

namespace otdrmeas {
namespace {

std::string traceRange(const TraceRecord& record) {
    return fmt::format("{} .. {}", otdr::formatPosition(record.distStart), otdr::formatPosition(record.distEnd));
}

// The number and the unit of a marker argument; throws for anything else.
std::int64_t parsePositionUnits(const std::string& text, const TraceRecord& record) {
    double number = 0.0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(begin, end, number);
    if (error != std::errc{} || rest == begin || !std::isfinite(number))
        throw UsageError(fmt::format("marker '{}' is not a number (examples: 1234.5m, 12.3km, 1500)", text));
    const std::string unit(rest, end);
    double units = 0.0;
    if (unit == "m") {
        units = number * 100.0;
    } else if (unit == "km") {
        units = number * 100000.0;
    } else if (unit.empty()) {
        if (number != std::floor(number))
            throw UsageError(fmt::format("marker '{}': a sample index is a whole number; give metres with 'm'", text));
        if (std::abs(number) > 1e9)
            throw UsageError(fmt::format("marker '{}' lies outside the trace ({})", text, traceRange(record)));
        return otdr::positionOfIndex(record, static_cast<std::int64_t>(number));
    } else {
        throw UsageError(
            fmt::format("marker '{}' has the unknown unit '{}' (use m, km, or a sample index)", text, unit));
    }
    // Beyond any 32-bit position, so the bounds check below reports it.
    if (std::abs(units) > 4e9) return units < 0 ? INT64_MIN / 2 : INT64_MAX / 2;
    return std::llround(units);
}

}  // namespace

std::int32_t parseMarker(const std::string& text, const TraceRecord& record) {
    const std::int64_t position = parsePositionUnits(text, record);
    if (position < record.distStart || position > record.distEnd)
        throw UsageError(fmt::format("marker '{}' lies outside the trace ({})", text, traceRange(record)));
    return static_cast<std::int32_t>(position);
}

}  // namespace otdrmeas
