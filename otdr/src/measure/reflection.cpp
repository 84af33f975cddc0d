// The top and the end of a reflection, followed on the trace.
#include "otdr/measure/reflection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "level_stretch.h"
#include "otdr/trace/positions.h"

namespace otdr {
namespace {

constexpr double kStandOutLevel = 300.0;  // 0.3 dB
constexpr double kNoiseFactor = 3.0;
constexpr std::int64_t kGuardSamples = 3;
constexpr std::int64_t kExtraSamples = 10;
constexpr std::int64_t kDelaySteps = 32;  // the receiver delays tried over half a pulse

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

// The pulse's length (pulseWidth * 0.1 m) in samples, unrounded.
double pulseLengthSamples(const TraceRecord& record) {
    return static_cast<double>(record.pulseWidth) * 10.0 / std::max<std::int32_t>(record.sampleSpacing, 1);
}

using LevelLine = std::function<double(std::int64_t)>;

// The backscatter under an event that loses light as a rectangular pulse
// sees it, its fall starting at relative index `start`: line 1 up to
// there, line 2 from a pulse later, and between them the lines' powers
// mixed in proportion to the pulse's share past the fall's start.
double stepLevel(const LevelLine& before, const LevelLine& after, std::int64_t start, double pulse, std::int64_t i) {
    const double levelBefore = before(i);
    if (i <= start) return levelBefore;
    const double share = std::min(1.0, static_cast<double>(i - start) / pulse);
    // Powers relative to line 1's, so that neither leaves the double's range.
    return levelBefore + 5000.0 * std::log10(1.0 - share + share * std::pow(10.0, (after(i) - levelBefore) / 5000.0));
}

// How well a step starting at `start` and a flat pulse of one pulse's
// length from there, its height fitted by least squares, account for the
// powers from `event` to `end` (relative to the level at the event): the
// sum of the squares they leave.
double stepAndPulseResidual(const TraceRecord& record, const LevelLine& before, const LevelLine& after,
                            std::int64_t event, std::int64_t end, std::int64_t start, double pulse) {
    const double reference = before(event);
    std::vector<double> excess;
    double onPulse = 0.0;
    double samplesOnPulse = 0.0;
    for (std::int64_t i = event; i <= end; ++i) {
        const double added = std::pow(10.0, (record.levels[i] - reference) / 5000.0) -
                             std::pow(10.0, (stepLevel(before, after, start, pulse, i) - reference) / 5000.0);
        excess.push_back(added);
        if (i >= start && static_cast<double>(i - start) < pulse) {
            onPulse += added;
            samplesOnPulse += 1.0;
        }
    }
    const double height = samplesOnPulse > 0.0 ? onPulse / samplesOnPulse : 0.0;
    double squares = 0.0;
    for (std::int64_t i = event; i <= end; ++i) {
        const bool inPulse = i >= start && static_cast<double>(i - start) < pulse;
        const double left = excess[static_cast<std::size_t>(i - event)] - (inPulse ? height : 0.0);
        squares += left * left;
    }
    return squares;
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

std::optional<std::int32_t> reflectanceOverStep(const TraceRecord& record, std::int64_t event, std::int64_t end,
                                                const LevelLine& before, const LevelLine& after) {
    const double pulse = pulseLengthSamples(record);
    if (!(pulse > 0.0) || end < event) return std::nullopt;
    // Delays a 64th of the pulse apart (a sample at least), so that a long
    // pulse over fine samples costs no more than 33 fits.
    const std::int64_t longest = pulseSamples(record) / 2;
    const std::int64_t stride = std::max<std::int64_t>(1, longest / kDelaySteps);
    std::int64_t delay = 0;
    double least = std::numeric_limits<double>::infinity();
    for (std::int64_t d = 0; d <= longest && event + d <= end; d += stride) {
        const double squares = stepAndPulseResidual(record, before, after, event, end, event + d, pulse);
        if (squares < least) {
            least = squares;
            delay = d;
        }
    }
    return pulseReflectance(record, event, end,
                            [&](std::int64_t i) { return stepLevel(before, after, event + delay, pulse, i); });
}

std::optional<std::int32_t> pulseReflectance(const TraceRecord& record, std::int64_t event, std::int64_t end,
                                             const std::function<double(std::int64_t)>& base) {
    const double pulseSamples = pulseLengthSamples(record);
    if (!(pulseSamples > 0.0) || end < event) return std::nullopt;
    const double reference = base(event);
    // Powers relative to the backscatter at the event, so that no level's
    // power leaves the double's range.
    double added = 0.0;
    for (std::int64_t i = event; i <= end; ++i)
        added +=
            std::pow(10.0, (record.levels[i] - reference) / 5000.0) - std::pow(10.0, (base(i) - reference) / 5000.0);
    const double ratio = added / pulseSamples;
    if (!(ratio > 0.0)) return std::nullopt;
    const double reflectance = std::round(record.bscLevel - 10000.0 * std::log10(ratio));
    if (!(reflectance >= 0.0 && reflectance <= 99990.0)) return std::nullopt;
    return static_cast<std::int32_t>(reflectance);
}

}  // namespace otdr
