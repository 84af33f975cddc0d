// Parsing marker arguments into positions on the trace.
#include "marker_arguments.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "otdr/trace/positions.h"

namespace otdrmeas {
namespace {

std::string traceRange(const TraceRecord& record) {
    return fmt::format("{} .. {}", otdr::formatPosition(record.distStart), otdr::formatPosition(record.distEnd));
}

}  // namespace

std::int32_t parseMarker(const std::string& text, const TraceRecord& record) {
    double number = 0.0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(begin, end, number);
    if (error != std::errc{} || rest == begin || !std::isfinite(number))
        throw UsageError(fmt::format("marker '{}' is not a number (examples: 1234.5m, 12.3km, 1500)", text));
    const std::string unit(rest, end);
    std::optional<std::int32_t> position;
    if (unit == "m") {
        position = otdr::markerAtMetres(record, number);
    } else if (unit == "km") {
        position = otdr::markerAtMetres(record, number * 1000.0);
    } else if (unit.empty()) {
        if (number != std::floor(number))
            throw UsageError(fmt::format("marker '{}': a sample index is a whole number; give metres with 'm'", text));
        // Any index beyond 1e9 lies past every trace; the bound keeps the conversion in range.
        if (std::abs(number) <= 1e9) position = otdr::markerAtIndex(record, static_cast<std::int64_t>(number));
    } else {
        throw UsageError(
            fmt::format("marker '{}' has the unknown unit '{}' (use m, km, or a sample index)", text, unit));
    }
    if (!position) throw UsageError(fmt::format("marker '{}' lies outside the trace ({})", text, traceRange(record)));
    return *position;
}

}  // namespace otdrmeas
