// The top and the end of a reflection, followed on the trace.
#include "otdr/measure/reflection.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "level_stretch.h"
#include "otdr/trace/positions.h"

namespace otdr {
namespace {

constexpr double kStandOutLevel = 300.0;  // 0.3 dB
constexpr double kNoiseFactor = 3.0;
constexpr std::int64_t kGuardSamples = 3;
constexpr std::int64_t kExtraSamples = 10;

struct Backscatter {
    double level = 0.0;
    double noise = 0.0;
};

Backscatter backscatterBefore(const TraceRecord& record, std::int64_t event, std::int64_t pulse) {
    const std::int64_t last = std::max<std::int64_t>(0, event - kGuardSamples);
    const std::int64_t first = std::max<std::int64_t>(0, last - std::max<std::int64_t>(8, 2 * pulse));
    return {medianLevel(record, first, last), sampleNoise(record, first, last)};
}

double standOutLevel(const TraceRecord& record, std::int64_t event, std::int64_t pulse) {
    const Backscatter before = backscatterBefore(record, event, pulse);
    return before.level + std::max(kStandOutLevel, kNoiseFactor * before.noise);
}

}  // namespace

std::int64_t pulseSamples(const TraceRecord& record) {
    const std::int64_t spacing = std::max<std::int32_t>(record.sampleSpacing, 1);
    const std::int64_t pulseLength = std::max<std::int64_t>(std::int64_t{record.pulseWidth} * 10, 1);
    return (pulseLength + spacing - 1) / spacing;
}

Reflection reflectionAt(const TraceRecord& record, std::int64_t event, std::int64_t limit) {
    const std::int64_t pulse = pulseSamples(record);
    const double standOut = standOutLevel(record, event, pulse);
    const std::int64_t to = std::min(limit, event + 3 * pulse + kExtraSamples);
    Reflection reflection{event, to, false};
    for (std::int64_t i = event; i <= to; ++i) {
        const double level = record.levels[i];
        if (level > record.levels[reflection.top]) reflection.top = i;
        if (level > standOut) {
            reflection.rose = true;
        } else if (reflection.rose) {
            reflection.end = i;
            break;
        }
    }
    return reflection;
}

std::int64_t lastStandingOut(const TraceRecord& record, std::int64_t event, std::int64_t limit) {
    const double standOut = standOutLevel(record, event, pulseSamples(record));
    for (std::int64_t i = limit; i > event; --i)
        if (record.levels[i] > standOut) return i;
    return event;
}

double backscatterNoise(const TraceRecord& record, std::int64_t event) {
    return backscatterBefore(record, event, pulseSamples(record)).noise;
}

double expectedRise(const TraceRecord& record, std::int32_t reflectance) {
    return 5000.0 * std::log10(1.0 + std::pow(10.0, (record.bscLevel - reflectance) / 10000.0));
}

bool clippedTop(const TraceRecord& record, std::int64_t top) {
    const std::int64_t last = lastIndex(record);
    const auto atTop = [&](std::int64_t i) { return std::abs(record.levels[i] - record.levels[top]) <= 1; };
    std::int64_t first = top;
    while (first > 0 && atTop(first - 1)) --first;
    std::int64_t end = top;
    while (end < last && atTop(end + 1)) ++end;
    return end - first + 1 > pulseSamples(record);
}

std::int64_t reflectionFoot(const TraceRecord& record, std::int64_t event) {
    const std::int64_t pulse = pulseSamples(record);
    const double standOut = standOutLevel(record, event, pulse);
    std::int64_t foot = event;
    while (foot > 0 && event - foot < pulse && record.levels[foot] > standOut) --foot;
    return record.levels[foot] > standOut ? event : foot;
}

std::optional<std::int32_t> pulseReflectance(const TraceRecord& record, std::int64_t event, std::int64_t end,
                                             const std::function<double(std::int64_t)>& base) {
    const double pulseSamples = static_cast<double>(record.pulseWidth) * 10.0 / std::max<std::int32_t>(record.sampleSpacing, 1);
    if (!(pulseSamples > 0.0) || end < event) return std::nullopt;
    const double reference = base(event);
    // Powers relative to the backscatter at the event, so that no level's
    // power leaves the double's range.
    double added = 0.0;
    for (std::int64_t i = event; i <= end; ++i)
        added += std::pow(10.0, (record.levels[i] - reference) / 5000.0) - std::pow(10.0, (base(i) - reference) / 5000.0);
    const double ratio = added / pulseSamples;
    if (!(ratio > 0.0)) return std::nullopt;
    const double reflectance = std::round(record.bscLevel - 10000.0 * std::log10(ratio));
    if (!(reflectance >= 0.0 && reflectance <= 99990.0)) return std::nullopt;
    return static_cast<std::int32_t>(reflectance);
}

}  // namespace otdr
