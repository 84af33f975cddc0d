// Positions and the record's position-to-sample rule.
#include "otdr/trace/positions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace otdr {
namespace {

std::int64_t absoluteIndex(std::int64_t position, std::int64_t spacing) {
    const std::int64_t quotient = position / spacing;
    const std::int64_t remainder = position - quotient * spacing;
    return remainder >= spacing / 2 ? quotient + 1 : quotient;
}

}  // namespace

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

std::int32_t positionOfMetres(double metres) {
    const double units = std::round(metres * 100.0);
    if (!(units >= INT32_MIN)) return INT32_MIN;  // NaN and below
    if (units > INT32_MAX) return INT32_MAX;
    return static_cast<std::int32_t>(units);
}

double positionToMetres(std::int32_t position) { return position / 100.0; }

std::optional<std::int32_t> markerAtMetres(const TraceRecord& record, double metres) {
    // Compared before conversion, so that no out-of-range double is truncated.
    const double units = std::round(metres * 100.0);
    if (!(units >= record.distStart && units <= record.distEnd)) return std::nullopt;
    return static_cast<std::int32_t>(units);
}

std::optional<std::int32_t> markerAtIndex(const TraceRecord& record, std::int64_t index) {
    if (index < 0 || index > lastIndex(record)) return std::nullopt;
    // With distEnd off the grid, the last sample's own position can lie past it.
    const std::int32_t position = positionOfIndex(record, index);
    if (position < record.distStart || position > record.distEnd) return std::nullopt;
    return position;
}

std::string formatPosition(std::int32_t position) {
    const double metres = positionToMetres(position);
    char text[40];
    if (std::abs(metres) >= 10000.0)
        std::snprintf(text, sizeof text, "%.4f km", metres / 1000.0);
    else
        std::snprintf(text, sizeof text, "%.2f m", metres);
    return text;
}

}  // namespace otdr
