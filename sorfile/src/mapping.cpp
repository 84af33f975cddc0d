// A file's trace as a TraceRecord: the whole-unit grid, the level scale, the linear words.
#include "sorfile/mapping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "linear_word.h"

namespace sor {
namespace {

constexpr double kLightSpeedCmPerTimeStep = 299792458.0 * 100.0 * 1e-10;  // cm that light travels in 100 ps
constexpr std::int32_t kUnitScale = 1000;
constexpr std::int32_t kTopLevel = 65535;
// The highest level whose raw word 10^(L/5000) stays below 0xFF000000.
constexpr std::int32_t kTopRawLevel = 48144;
constexpr std::int32_t kGainOffsetMode1 = 10000;
constexpr std::uint32_t kSaturationMark = 0xFFFE0000u;

bool fitsInt32(double value) {
    return value >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
           value <= static_cast<double>(std::numeric_limits<std::int32_t>::max());
}

bool fitsInt32(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// A file sample in dB/1000 below the reference, scale factor applied.
std::int64_t fileValue(std::uint16_t point, std::int32_t scaleFactor) {
    return (static_cast<std::int64_t>(point) * scaleFactor + kUnitScale / 2) / kUnitScale;
}

std::uint16_t clampLevel(std::int64_t level) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(level, 0, kTopLevel));
}

// The file's samples on the record's level scale, in place: levelBase (the
// largest value) less each sample's value, clamped to 0..65535.
void toFileLevels(std::vector<std::uint16_t>& samples, std::int32_t scaleFactor, std::int32_t levelBase) {
    if (scaleFactor == kUnitScale) {
        // At the usual factor a value is its point, (p * 1000 + 500) / 1000
        // = p, and levelBase is the largest point, so levelBase - p lies in
        // 0..65535 as it stands: the same levels without the clamp.
        for (std::uint16_t& sample : samples) sample = static_cast<std::uint16_t>(levelBase - sample);
        return;
    }
    for (std::uint16_t& sample : samples) sample = clampLevel(levelBase - fileValue(sample, scaleFactor));
}

// The record's absolute sample index of a position, by the library's
// rounding rule: the remainder rounds up from half the spacing.
std::int64_t absoluteIndex(std::int64_t position, std::int64_t spacing) {
    const std::int64_t quotient = position / spacing;
    const std::int64_t remainder = position - quotient * spacing;
    return remainder >= spacing / 2 ? quotient + 1 : quotient;
}

// How far before a multiple of the spacing the record's samples lie. The
// library's rule rounds a remainder from spacing / 2 (truncated) up, which
// for an odd spacing s is (s - 1) / 2, half a unit short of the midpoint:
// samples one unit before the multiples put every position at or after the
// first sample on its nearest sample, as an even spacing's multiples do.
std::int64_t onGridOffset(std::int64_t spacing) { return spacing % 2; }

struct Grid {
    std::int64_t firstMultiple = 0;  // m: record sample k lies at (m + k) * spacing - onGridOffset(spacing)
    std::int64_t count = 0;
    std::int32_t spacing = 1;
    bool resampled = false;

    std::int64_t positionOf(std::int64_t k) const { return (firstMultiple + k) * spacing - onGridOffset(spacing); }
};

Grid chooseGrid(double firstPosition, double fileSpacing, std::size_t fileCount) {
    Grid grid;
    grid.spacing = static_cast<std::int32_t>(std::max(1.0, std::round(fileSpacing)));
    const double offset = static_cast<double>(onGridOffset(grid.spacing));
    const double span = fileSpacing * static_cast<double>(fileCount - 1);
    const double drift = std::fabs(fileSpacing - grid.spacing) * static_cast<double>(fileCount - 1);
    // The grid points nearest the file's first and last samples: the record
    // covers the file's whole span, to half a sample at either end.
    const double first = std::round((firstPosition + offset) / grid.spacing);
    const double last = std::round((firstPosition + span + offset) / grid.spacing);
    grid.firstMultiple = static_cast<std::int64_t>(first);
    if (drift > 0.5 && last >= first) {
        grid.count = static_cast<std::int64_t>(last - first) + 1;
        grid.resampled = true;
    } else {
        grid.count = static_cast<std::int64_t>(fileCount);
    }
    return grid;
}

// The file's level at a position, interpolated linearly between the two
// samples around it.
std::uint16_t levelAt(const std::vector<std::uint16_t>& fileLevels, double firstPosition, double fileSpacing,
                      double position) {
    const double at = std::clamp((position - firstPosition) / fileSpacing, 0.0,
                                 static_cast<double>(fileLevels.size() - 1));
    const auto below = static_cast<std::size_t>(at);
    if (below + 1 >= fileLevels.size()) return fileLevels.back();
    const double fraction = at - static_cast<double>(below);
    const double low = fileLevels[below];
    const double high = fileLevels[below + 1];
    return clampLevel(static_cast<std::int64_t>(std::llround(low + fraction * (high - low))));
}

// Samples that a pulse of `pulseNs` covers on the trace at its group
// index, rounded up: the trace counts the light's way out and back, so a
// pulse spans the distance of half its duration (10 ns is 1 m).
std::int64_t pulseSampleCount(std::int32_t pulseNs, std::uint32_t groupIndex, std::int32_t spacing) {
    return static_cast<std::int64_t>(std::ceil(distanceOfTime(5.0 * pulseNs, groupIndex) / spacing));
}

struct LineFit {
    double slope = 0.0;
    double intercept = 0.0;  // level at record index 0
    double rms = 0.0;        // root mean square of the residuals
};

// Least-squares line through levels[first .. last] (at least two samples).
LineFit fitLevels(const std::vector<std::uint16_t>& levels, std::int64_t first, std::int64_t last) {
    const double count = static_cast<double>(last - first + 1);
    const double meanIndex = 0.5 * static_cast<double>(first + last);
    double meanLevel = 0.0;
    for (std::int64_t i = first; i <= last; ++i) meanLevel += levels[static_cast<std::size_t>(i)];
    meanLevel /= count;
    double sxx = 0.0;
    double sxy = 0.0;
    for (std::int64_t i = first; i <= last; ++i) {
        const double dx = static_cast<double>(i) - meanIndex;
        sxx += dx * dx;
        sxy += dx * (levels[static_cast<std::size_t>(i)] - meanLevel);
    }
    LineFit fit;
    fit.slope = sxy / sxx;
    fit.intercept = meanLevel - fit.slope * meanIndex;
    double squares = 0.0;
    for (std::int64_t i = first; i <= last; ++i) {
        const double residual =
            levels[static_cast<std::size_t>(i)] - (fit.intercept + fit.slope * static_cast<double>(i));
        squares += residual * residual;
    }
    fit.rms = std::sqrt(squares / count);
    return fit;
}

std::uint16_t medianOf(const std::vector<std::uint16_t>& levels, std::int64_t first, std::int64_t count) {
    std::vector<std::uint16_t> block(levels.begin() + static_cast<std::ptrdiff_t>(first),
                                     levels.begin() + static_cast<std::ptrdiff_t>(first + count));
    const auto middle = block.begin() + static_cast<std::ptrdiff_t>(block.size() / 2);
    std::nth_element(block.begin(), middle, block.end());
    return *middle;
}

// The sample noise of levels[first .. first + count): the root mean square
// of successive differences over sqrt(2).
double noiseOf(const std::vector<std::uint16_t>& levels, std::int64_t first, std::int64_t count) {
    double squares = 0.0;
    for (std::int64_t i = first + 1; i < first + count; ++i) {
        const double step =
            static_cast<double>(levels[static_cast<std::size_t>(i)]) - levels[static_cast<std::size_t>(i - 1)];
        squares += step * step;
    }
    return std::sqrt(squares / static_cast<double>(std::max<std::int64_t>(count - 1, 1)) / 2.0);
}

constexpr std::int32_t kTopDepth = 500;    // 0.5 dB: the samples of a reflection's top, flat where it clipped
constexpr std::int32_t kTopFall = 3000;    // 3 dB over two blocks: the front panel's reflection still falling
constexpr std::int32_t kLeastRise = 1000;  // 1 dB: a reflection that stands out of any backscatter
constexpr std::int32_t kLeastStep = 500;   // 0.5 dB: a step that no fibre's fall over a pulse hides
constexpr double kRiseNoises = 6.0;
constexpr std::int64_t kTopPulses = 4;  // the longest a clipped top lasts, in blocks
// Without a table the stretch is judged over 1 km of fibre (at most 2000
// samples) or 8 pulses, whichever is longer: enough for its line, and
// short of most events the trace holds.
constexpr std::int64_t kStretchPositions = 100000;
constexpr std::int64_t kStretchSamples = 2000;
constexpr std::int64_t kStretchPulses = 8;

// The last sample of the reflection's top at `peak`: the samples after it
// within 0.5 dB of its level, for at most 4 blocks of a pulse (at least 8
// samples): a clipped top lasts the receiver's recovery.
std::int64_t topOf(const std::vector<std::uint16_t>& levels, std::int64_t peak, std::int64_t pulseSamples) {
    const auto lastSample = static_cast<std::int64_t>(levels.size()) - 1;
    const std::int64_t topEnd = std::min(lastSample, peak + kTopPulses * std::max<std::int64_t>(pulseSamples, 8));
    std::int64_t top = peak;
    while (top < topEnd &&
           std::abs(levels[static_cast<std::size_t>(top + 1)] - levels[static_cast<std::size_t>(peak)]) < kTopDepth)
        ++top;
    return top;
}

// The last sample of a clipped top at `peak`: the samples after it at its
// level (to a unit of rounding), where the receiver held its full scale.
// Such a top can lie under the fibre's line taken back to it.
std::int64_t clippedTopOf(const std::vector<std::uint16_t>& levels, std::int64_t peak) {
    const auto lastSample = static_cast<std::int64_t>(levels.size()) - 1;
    std::int64_t top = peak;
    while (top < lastSample &&
           std::abs(levels[static_cast<std::size_t>(top + 1)] - levels[static_cast<std::size_t>(peak)]) <= 1)
        ++top;
    return top;
}

// Where the trace first breaks off the fibre after the front panel's
// reflection at `peak`, on the trace alone. In blocks of a pulse (at least
// 8 samples), past the reflection's top (topOf) and its fall (while the median two blocks on lies 3 dB under the
// block's): the first block in which a sample rises a reflection's height
// (1 dB, and six times the sample noise) above the median of the block
// before, or the block whose median falls under the one before by more
// than twice the fall before it (a fibre falls evenly, a receiver's tail
// ever slower) and a step's 0.5 dB (and six times the medians' noise). The
// trace's last sample where nothing breaks.
std::int64_t firstBreak(const std::vector<std::uint16_t>& levels, std::int64_t peak, std::int64_t pulseSamples) {
    const auto lastSample = static_cast<std::int64_t>(levels.size()) - 1;
    const std::int64_t block = std::max<std::int64_t>(pulseSamples, 8);
    std::int64_t from = topOf(levels, peak, pulseSamples) + 1;
    while (from + 3 * block - 1 <= lastSample &&
           medianOf(levels, from, block) - medianOf(levels, from + 2 * block, block) > kTopFall)
        from += block;
    if (from + 2 * block - 1 > lastSample) return lastSample;
    // The median of a block of n samples is noisier than their mean by
    // sqrt(pi / 2); two blocks' difference by sqrt(2) more.
    const double medianNoise = std::sqrt(std::acos(-1.0) / static_cast<double>(block));
    double twoBefore = medianOf(levels, from, block);
    double before = medianOf(levels, from + block, block);
    for (std::int64_t at = from + 2 * block; at + block - 1 <= lastSample; at += block) {
        const double noise = noiseOf(levels, at - block, block);
        const auto begin = levels.begin() + static_cast<std::ptrdiff_t>(at);
        if (*std::max_element(begin, begin + static_cast<std::ptrdiff_t>(block)) >
            before + std::max<double>(kLeastRise, kRiseNoises * noise))
            return at;
        const double median = medianOf(levels, at, block);
        const double fallBefore = std::max(0.0, twoBefore - before);
        if (before - median > 2.0 * fallBefore + std::max<double>(kLeastStep, kRiseNoises * medianNoise * noise))
            return at - block;
        twoBefore = before;
        before = median;
    }
    return lastSample;
}

// The first stretch of fibre: from the end of the launch's dead zone to a
// pulse before the first event after it, or, where the file's table has
// none, to a pulse before where the trace first breaks off the fibre
// (firstBreak: a reflection or the fibre end; the table's events are the
// instrument's, the trace's own breaks are judged only without them) but
// no further than 1 km (at most 2000 samples) or 8 pulses past the front
// panel's reflection, so that a small step the trace hides stays out. The
// dead zone is the front panel's reflection, its clipped top
// (clippedTopOf) and the receiver's tail after it: it ends after the last
// sample, from the top on, that
// stands more than three times the noise (plus a unit of rounding) above
// the line through the stretch's second half. Empty (first > last) when
// the trace has no such stretch.
std::pair<std::int64_t, std::int64_t> firstFibreStretch(const std::vector<std::uint16_t>& levels,
                                                        const std::vector<std::int32_t>& eventIndices,
                                                        std::int64_t frontPanelIndex, std::int64_t pulseSamples,
                                                        std::int32_t spacing) {
    const auto lastSample = static_cast<std::int64_t>(levels.size()) - 1;
    const std::int64_t lengthOnTrace =
        std::max(std::min<std::int64_t>(kStretchSamples, kStretchPositions / std::max(spacing, 1)),
                 kStretchPulses * pulseSamples);
    const std::int64_t searchEnd = std::clamp<std::int64_t>(frontPanelIndex + pulseSamples, 0, lastSample);
    const std::int64_t peak =
        std::max_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(searchEnd + 1)) - levels.begin();
    std::int64_t last = lastSample;
    bool bounded = false;
    for (const std::int32_t index : eventIndices)
        if (index > peak + pulseSamples) {
            last = std::min<std::int64_t>(last, index - pulseSamples);
            bounded = true;
        }
    if (!bounded) last = std::min({last, firstBreak(levels, peak, pulseSamples) - pulseSamples, peak + lengthOnTrace});
    const std::int64_t middle = (peak + 1 + last) / 2;
    if (last - middle < 1) return {1, 0};
    const LineFit tail = fitLevels(levels, middle, last);
    const double tolerance = 3.0 * tail.rms + 1.0;
    const std::int64_t top = clippedTopOf(levels, peak);
    std::int64_t first = top + 1;
    for (std::int64_t i = top + 1; i < middle; ++i)
        if (levels[static_cast<std::size_t>(i)] - (tail.intercept + tail.slope * static_cast<double>(i)) > tolerance)
            first = i + 1;
    return {first, last};
}

// The backscatter level at the first sample: the least-squares line
// through the first stretch of fibre, taken back to the trace's start.
// The first sample itself lies in the front panel's reflection or before
// it; the launched backscatter is what a measurement from the start
// refers to. A trace without such a stretch keeps its first sample.
std::int32_t launchLevel(const std::vector<std::uint16_t>& levels, std::pair<std::int64_t, std::int64_t> stretch) {
    const auto [first, last] = stretch;
    if (last - first < 1) return levels.front();
    return clampLevel(std::llround(fitLevels(levels, first, last).intercept));
}

void fillRecord(MappedTrace& out, const Grid& grid, std::int32_t pulseNs, std::uint16_t backscatter) {
    TraceRecord& record = out.record;
    record.sampleSpacing = grid.spacing;
    record.distStart = static_cast<std::int32_t>(grid.positionOf(0));
    record.distEnd = static_cast<std::int32_t>(grid.positionOf(grid.count - 1));
    record.pulseWidth = pulseNs;
    const double bsc = 100.0 * backscatter - 10000.0 * std::log10(static_cast<double>(pulseNs));
    record.bscLevel = static_cast<std::int32_t>(std::lround(bsc));
    record.dataFlag = 1;
    record.gainMode = 1;
    record.calcMode = 1;
    record.traceKind = 0;
    record.segCount = 1;
    record.linShift = 0;

    const std::int32_t topLevel = *std::max_element(out.levels.begin(), out.levels.end());
    SegmentEntry& row = record.segments[0];
    row.levelOffset = static_cast<std::int16_t>(std::clamp(kGainOffsetMode1 + topLevel - kTopRawLevel,
                                                           static_cast<std::int32_t>(std::numeric_limits<std::int16_t>::min()),
                                                           static_cast<std::int32_t>(std::numeric_limits<std::int16_t>::max())));
    row.firstIndex = 0;
    row.lastIndex = static_cast<std::int32_t>(grid.count - 1);
    // 2^24 / (4096 * 4096) / (1 * 1): a scale factor of 1, so a raw word
    // is power in the row's unit.
    row.countA = 4096;
    row.countB = 4096;
    row.countC = 1;
    row.countD = 1;
    row.baseline = 0;
    row.scaleShift = 0;

    // The raw word of level L under the row's level offset: the integration
    // weighs it by 10^(offset/5000) and the gain offset removes 10^(G/5000).
    out.linear = detail::linearWords(out.levels, kGainOffsetMode1 - row.levelOffset);
}

std::int32_t positionOfTime(double time, std::uint32_t groupIndex) {
    const double position = std::round(distanceOfTime(time, groupIndex));
    return fitsInt32(position) ? static_cast<std::int32_t>(position) : (position < 0 ? std::numeric_limits<std::int32_t>::min()
                                                                                     : std::numeric_limits<std::int32_t>::max());
}

// A file time's position, where it lies within half a sample beyond the
// record's first or last sample placed on that sample, its nearest: an
// instrument that cuts the trace short writes its end event at the last
// sample's time, which the time's rounding can put a fraction past it.
std::int32_t positionOnTrace(const TraceRecord& record, double time, std::uint32_t groupIndex) {
    const std::int32_t position = positionOfTime(time, groupIndex);
    const std::int64_t halfSample2 = record.sampleSpacing;  // twice half a sample
    if (position > record.distEnd && 2 * (std::int64_t{position} - record.distEnd) <= halfSample2)
        return record.distEnd;
    if (position < record.distStart && 2 * (std::int64_t{record.distStart} - position) <= halfSample2)
        return record.distStart;
    return position;
}

std::int32_t indexOfPosition(const TraceRecord& record, std::int32_t position) {
    const std::int64_t index =
        absoluteIndex(position, record.sampleSpacing) - absoluteIndex(record.distStart, record.sampleSpacing);
    return static_cast<std::int32_t>(index);
}

// The flat top of a reflection the file codes saturated: the samples from
// the event to two pulses after it (or two pulses after the event's fifth
// marker, the instrument's top, where that lies later: a receiver rounds
// the rise, so the top can come a pulse late) that hold the peak's highest
// level carry the saturation mark.
void markSaturatedTop(MappedTrace& out, std::int32_t eventIndex, std::int64_t topMarkerIndex,
                      std::int64_t pulseSamples) {
    const std::int64_t last = static_cast<std::int64_t>(out.levels.size()) - 1;
    const std::int64_t from = std::clamp<std::int64_t>(eventIndex - 2, 0, last);
    const std::int64_t to = std::clamp<std::int64_t>(
        std::max(eventIndex + 2 * pulseSamples + 2, topMarkerIndex + 2 * pulseSamples), 0, last);
    const auto begin = out.levels.begin() + static_cast<std::ptrdiff_t>(from);
    const std::uint16_t top = *std::max_element(begin, out.levels.begin() + static_cast<std::ptrdiff_t>(to + 1));
    for (std::int64_t i = from; i <= to; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (out.levels[at] == top) out.linear[at] = kSaturationMark | top;
    }
}

void mapEvents(const SorFile& file, MappedTrace& out, std::int32_t pulseNs) {
    if (!file.keyEvents) return;
    const std::uint32_t index = file.fxd->groupIndex;
    const std::int64_t pulseSamples = pulseSampleCount(pulseNs, index, out.record.sampleSpacing);
    for (const Event& event : file.keyEvents->events) {
        MappedEvent mapped;
        mapped.number = event.number;
        mapped.position = positionOnTrace(out.record, event.time, index);
        mapped.index = indexOfPosition(out.record, mapped.position);
        if (hasLoss(event)) mapped.loss = event.loss;
        // A reflectance above 0 dB beside negative ones is no reflection's.
        if (hasReflectance(event) && (out.normalised.reflectanceMagnitudes || event.reflectance < 0))
            mapped.reflectance = static_cast<std::int32_t>(std::abs(std::int64_t{event.reflectance}));
        mapped.reflective = !event.code.empty() && (event.code[0] == '1' || event.code[0] == '2');
        mapped.saturated = isSaturatedEvent(event);
        mapped.endOfFibre = isEndOfFibreEvent(event);
        mapped.outOfRange = isOutOfRangeEvent(event);
        if (file.version == 2)
            for (std::size_t m = 0; m < event.markers.size(); ++m)
                mapped.markerPositions[m] = positionOnTrace(out.record, event.markers[m], index);
        if (mapped.saturated) {
            out.saturatedEvents.push_back(event.number);
            if (mapped.index >= 0 && static_cast<std::size_t>(mapped.index) < out.levels.size())
                markSaturatedTop(out, mapped.index, indexOfPosition(out.record, mapped.markerPositions[4]), pulseSamples);
        }
        out.events.push_back(mapped);
    }
    const KeyEvents& summary = *file.keyEvents;
    if (summary.endToEndLoss != 0) out.endToEndLoss = summary.endToEndLoss;
    out.endToEndMarkers = {positionOnTrace(out.record, summary.endToEndStart, index),
                           positionOnTrace(out.record, summary.endToEndEnd, index)};
    out.orlMarkers = {positionOnTrace(out.record, summary.orlStart, index),
                      positionOnTrace(out.record, summary.orlEnd, index)};
    if (out.normalised.orl) out.orl = static_cast<std::int32_t>(*out.normalised.orl);
}

MapResult failure(std::string what) {
    MapResult result;
    result.error = std::move(what);
    return result;
}

// What mapping a trace takes beside its samples, every check passed.
struct TracePlan {
    std::int32_t pulseNs = 0;
    std::int32_t scaleFactor = 1000;
    std::int32_t levelBase = 0;
    std::int64_t firstSampleTime = 0;
    double fileSpacing = 0.0;
    double fileStart = 0.0;
    Grid grid;
    Normalised normalised;
};

// The plan of trace `traceIndex`, or why it cannot be mapped (see mapTrace);
// empty when it maps.
std::string planTrace(const SorFile& file, std::size_t traceIndex, std::optional<std::int64_t> firstSampleTime,
                      TracePlan& plan) {
    if (!file.fxd) return "the file has no FxdParams";
    if (!file.data) return "the file has no DataPts";
    if (traceIndex >= file.data->traces.size())
        return "the file has " + std::to_string(file.data->traces.size()) + " traces, no trace " +
               std::to_string(traceIndex);
    const FxdParams& fxd = *file.fxd;
    const std::vector<std::uint16_t>& points = file.data->traces[traceIndex].points;
    if (points.empty()) return "trace " + std::to_string(traceIndex) + " holds no samples";
    if (fxd.pulseWidths.empty()) return "FxdParams lists no pulse width";
    const std::size_t acquisition = traceIndex < fxd.pulseWidths.size() ? traceIndex : 0;
    plan.pulseNs = fxd.pulseWidths[acquisition];
    if (plan.pulseNs == 0) return "the pulse width is 0";
    if (fxd.groupIndex == 0) return "the group index is 0";
    if (fxd.dataSpacing[acquisition] == 0) return "the data spacing is 0";

    plan.normalised = normalise(file);
    plan.scaleFactor = plan.normalised.scaleFactors[traceIndex];
    // normalise gives every trace a scale factor above 0, under which a
    // value grows with its point: the largest value is the largest point's.
    const std::int64_t base = fileValue(*std::max_element(points.begin(), points.end()), plan.scaleFactor);
    if (!fitsInt32(base)) return "the trace's values do not fit 32 bits";
    plan.levelBase = static_cast<std::int32_t>(base);

    plan.fileSpacing = distanceOfTime(fxd.dataSpacing[acquisition] / 10000.0, fxd.groupIndex);
    plan.firstSampleTime = firstSampleTime.value_or(formatFirstSampleTime(file));
    plan.fileStart = distanceOfTime(static_cast<double>(plan.firstSampleTime), fxd.groupIndex);
    if (!(plan.fileSpacing < 2147483647.0)) return "the sample spacing does not fit 32 bits";
    const Grid& grid = plan.grid = chooseGrid(plan.fileStart, plan.fileSpacing, points.size());
    if (!fitsInt32(grid.positionOf(0)) || !fitsInt32(grid.positionOf(grid.count - 1)))
        return "the trace's positions do not fit 32 bits";
    return {};
}

// The record of a planned trace from its file samples (the points, which
// become the file's levels in place). `keepFileLevels` false gives them up
// as soon as the record's levels exist: then they are those levels (no
// resampling) or are released before the linear words are made.
MapResult mapPlanned(const SorFile& file, TracePlan plan, std::vector<std::uint16_t> samples, bool keepFileLevels) {
    const FxdParams& fxd = *file.fxd;
    MappedTrace out;
    out.normalised = std::move(plan.normalised);
    out.levelBase = plan.levelBase;
    toFileLevels(samples, plan.scaleFactor, plan.levelBase);
    if (out.normalised.noiseFloorLevel)
        out.noiseFloor = static_cast<std::int32_t>(plan.levelBase - std::int64_t{*out.normalised.noiseFloorLevel});
    out.fileSpacing = plan.fileSpacing;
    out.firstSampleTime = plan.firstSampleTime;
    out.fileStart = plan.fileStart;
    const Grid& grid = plan.grid;
    out.resampled = grid.resampled;
    if (grid.resampled) {
        out.levels.reserve(static_cast<std::size_t>(grid.count));
        for (std::int64_t k = 0; k < grid.count; ++k) {
            const double position = static_cast<double>(grid.positionOf(k));
            out.levels.push_back(levelAt(samples, out.fileStart, out.fileSpacing, position));
        }
        if (keepFileLevels) out.fileLevels = std::move(samples);
        samples = {};
    } else {
        if (keepFileLevels) out.fileLevels = samples;
        out.levels = std::move(samples);
    }
    fillRecord(out, grid, plan.pulseNs, fxd.backscatter);
    mapEvents(file, out, plan.pulseNs);
    std::vector<std::int32_t> eventIndices;
    for (const MappedEvent& event : out.events) eventIndices.push_back(event.index);
    const std::int32_t frontPanel =
        positionOfTime(static_cast<double>(out.firstSampleTime + frontPanelFromFirstSample(fxd)), fxd.groupIndex);
    const auto stretch = firstFibreStretch(out.levels, eventIndices, indexOfPosition(out.record, frontPanel),
                                           pulseSampleCount(plan.pulseNs, fxd.groupIndex, out.record.sampleSpacing),
                                           out.record.sampleSpacing);
    out.record.startLevel = launchLevel(out.levels, stretch);
    if (stretch.second - stretch.first >= 1) out.launchStretch = {stretch.first, stretch.second};
    MapResult result;
    result.trace = std::move(out);  // the move points the record at the arrays
    result.ok = true;
    return result;
}

}  // namespace

double distanceOfTime(double time, std::uint32_t groupIndex) noexcept {
    return time * kLightSpeedCmPerTimeStep / (static_cast<double>(groupIndex) / 100000.0);
}

// The record points at the arrays of its own object, so copies and moves
// re-point it.
MappedTrace::MappedTrace(const MappedTrace& other) { *this = other; }

MappedTrace::MappedTrace(MappedTrace&& other) noexcept { *this = std::move(other); }

MappedTrace& MappedTrace::operator=(const MappedTrace& other) {
    if (this == &other) return *this;
    record = other.record;
    levels = other.levels;
    linear = other.linear;
    fileLevels = other.fileLevels;
    fileStart = other.fileStart;
    fileSpacing = other.fileSpacing;
    resampled = other.resampled;
    levelBase = other.levelBase;
    noiseFloor = other.noiseFloor;
    firstSampleTime = other.firstSampleTime;
    launchStretch = other.launchStretch;
    events = other.events;
    saturatedEvents = other.saturatedEvents;
    endToEndLoss = other.endToEndLoss;
    endToEndMarkers = other.endToEndMarkers;
    orl = other.orl;
    orlMarkers = other.orlMarkers;
    normalised = other.normalised;
    pointRecordAtArrays();
    return *this;
}

MappedTrace& MappedTrace::operator=(MappedTrace&& other) noexcept {
    if (this == &other) return *this;
    record = std::move(other.record);
    levels = std::move(other.levels);
    linear = std::move(other.linear);
    fileLevels = std::move(other.fileLevels);
    fileStart = std::move(other.fileStart);
    fileSpacing = std::move(other.fileSpacing);
    resampled = std::move(other.resampled);
    levelBase = std::move(other.levelBase);
    noiseFloor = std::move(other.noiseFloor);
    firstSampleTime = other.firstSampleTime;
    launchStretch = other.launchStretch;
    events = std::move(other.events);
    saturatedEvents = std::move(other.saturatedEvents);
    endToEndLoss = std::move(other.endToEndLoss);
    endToEndMarkers = std::move(other.endToEndMarkers);
    orl = std::move(other.orl);
    orlMarkers = std::move(other.orlMarkers);
    normalised = std::move(other.normalised);
    pointRecordAtArrays();
    other.pointRecordAtArrays();
    return *this;
}

void MappedTrace::pointRecordAtArrays() noexcept {
    record.levels = levels.data();
    record.linear = linear.data();
}

std::int32_t MappedTrace::positionOf(std::int64_t index) const noexcept {
    return static_cast<std::int32_t>(record.distStart + index * record.sampleSpacing);
}

std::int64_t frontPanelFromFirstSample(const FxdParams& fxd) noexcept {
    if (fxd.frontPanelOffset != 0) return fxd.frontPanelOffset;
    return -static_cast<std::int64_t>(fxd.acquisitionOffset);
}

std::int64_t formatFirstSampleTime(const SorFile& file) noexcept {
    const std::int64_t userOffset = file.gen ? file.gen->userOffset : 0;
    return file.fxd ? -(frontPanelFromFirstSample(*file.fxd) + userOffset) : -userOffset;
}

MapResult mapTrace(const SorFile& file, std::size_t traceIndex, std::optional<std::int64_t> firstSampleTime) {
    TracePlan plan;
    if (std::string error = planTrace(file, traceIndex, firstSampleTime, plan); !error.empty())
        return failure(std::move(error));
    return mapPlanned(file, plan, file.data->traces[traceIndex].points, true);
}

MapResult takeTrace(SorFile& file, std::size_t traceIndex, std::optional<std::int64_t> firstSampleTime) {
    TracePlan plan;
    if (std::string error = planTrace(file, traceIndex, firstSampleTime, plan); !error.empty())
        return failure(std::move(error));
    std::vector<std::uint16_t> points = std::move(file.data->traces[traceIndex].points);
    file.data->traces[traceIndex].points = {};
    return mapPlanned(file, plan, std::move(points), false);
}

}  // namespace sor
