// Marker positions and the record's position-to-sample rule.
#include "positions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace otdrmeas {
namespace {

std::int64_t absoluteIndex(std::int64_t position, std::int64_t spacing) {
    const std::int64_t quotient = position / spacing;
    const std::int64_t remainder = position - quotient * spacing;
    return remainder >= spacing / 2 ? quotient + 1 : quotient;
}

std::string traceRange(const TraceRecord& record) {
    return fmt::format("{} .. {}", formatPosition(record.distStart), formatPosition(record.distEnd));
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
        if (std::abs(number) > 1e9) throw UsageError(fmt::format("marker '{}' lies outside the trace ({})", text, traceRange(record)));
        return positionOfIndex(record, static_cast<std::int64_t>(number));
    } else {
        throw UsageError(fmt::format("marker '{}' has the unknown unit '{}' (use m, km, or a sample index)", text, unit));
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

std::int64_t indexOfPosition(const TraceRecord& record, std::int32_t position) {
    const std::int64_t spacing = record.sampleSpacing;
    return absoluteIndex(position, spacing) - absoluteIndex(record.distStart, spacing);
}

std::int32_t positionOfIndex(const TraceRecord& record, std::int64_t index) {
    std::int64_t position = record.distStart + index * record.sampleSpacing;
    if (position < INT32_MIN || position > INT32_MAX) return position < 0 ? INT32_MIN : INT32_MAX;
    // Where distStart is not a multiple of the spacing the rounding rule can
    // put that position one sample off; one step corrects it.
    const std::int64_t offBy = index - indexOfPosition(record, static_cast<std::int32_t>(position));
    position += offBy * record.sampleSpacing;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(position, INT32_MIN, INT32_MAX));
}

std::int64_t lastIndex(const TraceRecord& record) { return indexOfPosition(record, record.distEnd); }

double positionToMetres(std::int32_t position) { return position / 100.0; }

std::string formatPosition(std::int32_t position) {
    const double metres = positionToMetres(position);
    if (std::abs(metres) >= 10000.0) return fmt::format("{:.4f} km", metres / 1000.0);
    return fmt::format("{:.2f} m", metres);
}

}  // namespace otdrmeas
