// Seeded random traces: levels, linear words, segment tables and fields.
#include "trace_generator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "frame/decimal.h"
#include "frame/markers.h"

namespace conformance {
namespace {

// Draws random traces, with values near the edges of their types mixed into ordinary ones.
// randomGeometry chooses where the samples lie, and generateTrace fills a trace on that geometry
// in a fixed order, as later steps read what earlier ones wrote. On the way the steps record
// notable sample indices as features, which collectPositions finally turns into marker positions.
// integralStepTrace builds a different kind of trace, whose sums land where the truncated
// logarithm steps up. The random values come from one Random stream, so adding, dropping or
// reordering a draw changes what is generated after it.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kLevelTop = 65535;

// Callers compute in 64 bits and narrow here, so a result past the 32-bit range sticks to the
// nearest end and does not wrap.
std::int32_t clampToInt32(std::int64_t value) noexcept {
    return static_cast<std::int32_t>(std::clamp(value, kInt32Min, kInt32Max));
}

// Keeps a computed level within 16 bits: -300 becomes 0 and 70000 becomes 65535.
std::uint16_t clampToLevel(std::int64_t value) noexcept {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, kLevelTop));
}

std::int16_t randomInt16(Random& random) noexcept { return static_cast<std::int16_t>(random.between(-32768, 32767)); }

std::int32_t randomInt32(Random& random) noexcept {
    return static_cast<std::int32_t>(random.between(kInt32Min, kInt32Max));
}

// A count factor: mostly small and positive, sometimes zero, negative or extreme.
std::int16_t countFactor(Random& random) noexcept {
    if (random.percent(85)) return random.pick<std::int16_t>({1, 1, 1, 1, 2, 3, 4, 8, 16, 64, 255});
    return random.pick<std::int16_t>({0, 0, -1, -3, 32767, -32768});
}

std::uint32_t countCFactor(Random& random) noexcept {
    if (random.percent(85)) return random.pick<std::uint32_t>({1, 1, 1, 2, 4, 16, 1000, 65535});
    // 65536 and 0x10001 have 0 and 1 as their low 16 bits, so a build that narrowed this count
    // would compute something else. 0x80000000 does the same for a signed reading.
    return random.pick<std::uint32_t>({0, 0, 65536, 0x10001u, 0xFFFFFFFFu, 0x80000000u});
}

// The second chance applies to what the first leaves: 50% are zero, 30% lie in 0 to 100000 and 20%
// come from the last list.
std::int32_t baselineOf(Random& random) noexcept {
    if (random.percent(50)) return 0;
    if (random.percent(60)) return static_cast<std::int32_t>(random.between(0, 100000));
    // The list is built before pick chooses from it, so randomInt32 advances the stream even when
    // another entry is taken.
    return random.pick<std::int32_t>({-1000, std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max(), randomInt32(random)});
}

std::int16_t levelOffsetOf(Random& random) noexcept {
    if (random.percent(45)) return 0;
    if (random.percent(75)) return static_cast<std::int16_t>(random.between(-3000, 3000));
    return random.pick<std::int16_t>({-32768, 32767, randomInt16(random)});
}

// Needs the linShift that fillFields has set. The first case gives a shift 0 to 12 above it; the
// second gathers values around 32, the width of a word, and far beyond.
std::uint16_t scaleShiftOf(Random& random, std::uint8_t linShift) noexcept {
    if (random.percent(55)) return static_cast<std::uint16_t>(linShift + random.between(0, 12));
    return random.pick<std::uint16_t>({0, 31, 32, 33, 65535, static_cast<std::uint16_t>(random.between(0, 40)),
                                       static_cast<std::uint16_t>(linShift + 31)});
}

std::int16_t segCountOf(Random& random) noexcept {
    if (random.percent(75)) return static_cast<std::int16_t>(random.between(1, 4));
    if (random.percent(50)) return static_cast<std::int16_t>(random.between(5, MEAS_SEGMENT_CAPACITY));
    // The record keeps these counts as they are, though they need not agree with the rows that
    // fillSegments lays out.
    return random.pick<std::int16_t>({0, -1, 21, 32767, -32768});
}

// Row boundaries ascending from index 0 (now and then from a later index,
// so that a range can start before row 0); a few rows carry a lastIndex
// that does not meet the next row, or lies outside the trace.
void fillSegments(Random& random, GeneratedTrace& trace) {
    TraceRecord& record = trace.record;
    const auto samples = static_cast<std::int64_t>(trace.levels.size());
    record.segCount = segCountOf(random);
    // Rows laid out as a sequence: a segCount of -1 gives one row, and 32767 gives the full table.
    const int used = std::clamp<int>(record.segCount, 1, MEAS_SEGMENT_CAPACITY);

    std::int64_t starts[MEAS_SEGMENT_CAPACITY];
    starts[0] = random.percent(90) ? 0 : random.between(1, std::max<std::int64_t>(1, samples / 2));
    // A used row may start at samples, one past the last sample, or share its start with another
    // row. The rows past the used ones get unordered starts that may lie outside the trace.
    for (int row = 1; row < MEAS_SEGMENT_CAPACITY; ++row)
        starts[row] = row < used ? random.between(starts[0], samples) : random.between(0, samples + 100);
    // Sorting just the used part leaves starts[0] in front, since the others were drawn from it
    // upwards.
    std::sort(starts, starts + used);

    for (int row = 0; row < MEAS_SEGMENT_CAPACITY; ++row) {
        SegmentEntry& entry = record.segments[row];
        entry.firstIndex = clampToInt32(starts[row]);
        // A row ends one before the next start. Starts 0, 40, 40 in 100 samples give 0 to 39, then
        // the empty row 40 to 39, then 40 to 99.
        const std::int64_t next = row + 1 < used ? starts[row + 1] : samples;
        entry.lastIndex =
            random.percent(85)
                ? clampToInt32(next - 1)
                : random.pick<std::int32_t>({clampToInt32(starts[row] - 5), clampToInt32(samples + 100), -1,
                                             std::numeric_limits<std::int32_t>::max(), randomInt32(random)});
        entry.countA = countFactor(random);
        entry.countB = countFactor(random);
        entry.countC = countCFactor(random);
        entry.countD = countFactor(random);
        entry.baseline = baselineOf(random);
        entry.levelOffset = levelOffsetOf(random);
        entry.scaleShift = scaleShiftOf(random, record.linShift);
        // Boundaries of unused rows are not offered as marker positions. Those of used rows may
        // still lie outside the trace, and collectPositions drops them there.
        if (row < used) {
            trace.features.push_back(entry.firstIndex);
            trace.features.push_back(entry.lastIndex);
        }
    }
}

// A fibre: a start level falling along the trace with noise, steps where
// splices lose power and peaks where connectors reflect.
void fibreLevels(Random& random, GeneratedTrace& trace) {
    // There must be at least one sample, or the index draws below would have an empty range.
    const auto samples = static_cast<std::int64_t>(trace.levels.size());
    const std::int64_t start = random.between(20000, kLevelTop);
    // The fall per sample is a fraction, from 0 up to 40 levels; the denominator starts at 1 so
    // the division is defined.
    const std::int64_t fallNumerator = random.between(0, 40);
    const std::int64_t fallDenominator = random.between(1, 20);
    const std::int64_t noise = random.pick<std::int64_t>({0, 3, 50, 500, 3000});
    std::int64_t stepsSoFar = 0;
    std::vector<std::int64_t> steps(static_cast<std::size_t>(samples), 0);
    const std::int64_t events = random.between(0, 6);
    for (std::int64_t e = 0; e < events; ++e) {
        const std::int64_t at = random.between(0, samples - 1);
        // A positive step lowers the trace from this sample on, and a negative one raises it.
        // Events that fall on the same sample add up.
        steps[static_cast<std::size_t>(at)] += random.between(-500, 8000);
        trace.features.push_back(at);
    }
    for (std::int64_t i = 0; i < samples; ++i) {
        stepsSoFar += steps[static_cast<std::size_t>(i)];
        // Multiplying before dividing keeps the rounding from piling up: a fall of 3/2 takes off
        // 0, 1, 3, 4 at the first four samples, where a rounded step of 1 would drift away.
        const std::int64_t level =
            start - i * fallNumerator / fallDenominator - stepsSoFar + random.between(-noise, noise);
        trace.levels[static_cast<std::size_t>(i)] = clampToLevel(level);
    }
    // Peaks go on after the levels have been clamped, and are clamped again: 40000 on a level of
    // 50000 flattens at 65535. Overlapping peaks add up.
    const std::int64_t peaks = random.between(0, 5);
    for (std::int64_t p = 0; p < peaks; ++p) {
        const std::int64_t at = random.between(0, samples - 1);
        const std::int64_t width = random.between(1, 4);
        const std::int64_t height = random.pick<std::int64_t>({500, 5000, 20000, 40000, random.between(0, 65535)});
        for (std::int64_t i = at; i < std::min(samples, at + width); ++i)
            trace.levels[static_cast<std::size_t>(i)] =
                clampToLevel(trace.levels[static_cast<std::size_t>(i)] + height);
        trace.features.push_back(at);
        // The last sample ahead of the peak is a feature too; for a peak at index 0 this is index
        // 0 again.
        trace.features.push_back(std::max<std::int64_t>(0, at - 1));
    }
}

void fillLevels(Random& random, GeneratedTrace& trace) {
    const int shape = static_cast<int>(random.between(0, 9));
    // Six of the ten shapes are fibres, the other four uniform noise or constants.
    if (shape <= 5) return fibreLevels(random, trace);
    // Drawn for the three noise shapes too, which do not use it; moving it into its case would
    // change the random stream for them.
    const std::uint16_t constant = random.pick<std::uint16_t>({0, 65535, 48165, 30000});
    for (auto& level : trace.levels) {
        switch (shape) {
            case 6: level = static_cast<std::uint16_t>(random.between(0, kLevelTop)); break;  // full range
            case 7: level = constant; break;
            case 8: level = static_cast<std::uint16_t>(random.between(60000, kLevelTop)); break;  // near the top
            default: level = static_cast<std::uint16_t>(random.between(0, 3000)); break;          // near the floor
        }
    }
}

// The linear words: raw samples (below, at and above the baseline), level
// coded samples with and without the saturation mark, and arbitrary words.
void fillLinear(Random& random, GeneratedTrace& trace) {
    // Drawn once per trace, so some traces have no coded words and others hardly a raw one. The
    // chances are applied in turn: with marked at 20 and coded at 50, 20% of the words are marked,
    // 40% coded, 1.2% take the edge values and 38.8% are raw.
    const int coded = static_cast<int>(random.pick<std::int64_t>({0, 10, 50, 90, 100}));
    const int marked = static_cast<int>(random.pick<std::int64_t>({0, 0, 2, 20}));
    // The largest top, 0xFEFFFFFF, is the last word whose high byte is not 0xFF, so a raw draw
    // never looks like a coded one.
    const std::int64_t rawTop = random.pick<std::int64_t>({1000, 100000, 1 << 24, 0xFEFFFFFF});
    for (std::size_t i = 0; i < trace.linear.size(); ++i) {
        // Needs the levels filled in first: most coded words then stay within 2000 of the level at
        // the same index.
        const std::uint16_t near = clampToLevel(trace.levels[i] + random.between(-2000, 2000));
        const std::uint32_t k = random.percent(70) ? near : static_cast<std::uint32_t>(random.between(0, kLevelTop));
        std::uint32_t word;
        if (random.percent(marked)) {
            // The level takes the low 16 bits, so k = 0x1234 gives 0xFFFE1234.
            word = 0xFFFE0000u | k;
        } else if (random.percent(coded)) {
            // Varies bits 16 to 23 of a coded word; the value 0xFE is left to the marked branch
            // above.
            const auto middle = static_cast<std::uint32_t>(random.pick<std::int64_t>({0x00, 0x00, 0x12, 0xFF}));
            word = 0xFF000000u | (middle << 16) | k;
        } else if (random.percent(3)) {
            // The words on either side of the border between raw and coded, and the two ends of
            // the 32-bit range.
            word = random.pick<std::uint32_t>({0xFEFFFFFFu, 0xFF000000u, 0u, 0xFFFFFFFFu});
        } else {
            word = static_cast<std::uint32_t>(random.between(0, rawTop));
        }
        trace.linear[i] = word;
    }
}

// Has to run before fillSegments, whose scale shifts are built on linShift. The distances and the
// spacing come from the caller, and segCount from fillSegments.
void fillFields(Random& random, TraceRecord& record) {
    record.pulseWidth = random.percent(92)
                            ? random.pick<std::int32_t>({1, 10, 100, 200, 1000, 20000,
                                                         static_cast<std::int32_t>(random.between(1, 1000000)),
                                                         std::numeric_limits<std::int32_t>::max()})
                            : random.pick<std::int32_t>({0, -100});
    record.startLevel =
        random.percent(90) ? static_cast<std::int32_t>(random.between(0, kLevelTop)) : randomInt32(random);
    record.bscLevel = random.percent(75) ? static_cast<std::int32_t>(random.between(40000, 90000))
                                         : random.pick<std::int32_t>({0, -50000, 200000, randomInt32(random),
                                                                      std::numeric_limits<std::int32_t>::min(),
                                                                      std::numeric_limits<std::int32_t>::max()});
    record.dataFlag = random.percent(95) ? random.pick<std::uint16_t>({1, 1, 2, 0xFFFF}) : 0;
    record.calcMode = random.pick<std::uint16_t>({0, 0, 1, 1, 4, 4, 2, 0xFFFF});
    record.gainMode = random.pick<std::int16_t>({0, 0, 0, 1, 1, 2, 3, -1, 4, 32767, -32768});
    // 7 is drawn on its own, with its neighbours 6 and 8 among the other kinds.
    record.traceKind = random.percent(10) ? 7 : random.pick<std::uint16_t>({0, 1, 6, 8});
    record.linShift = random.percent(70) ? random.pick<std::uint8_t>({0, 0, 4, 8, 12, 16})
                                         : static_cast<std::uint8_t>(random.between(0, 255));
}

// Runs last, because the fill steps add to the features it converts. The spacing must not be zero,
// as it divides below.
void collectPositions(Random& random, GeneratedTrace& trace) {
    const TraceRecord& record = trace.record;
    const std::int64_t samples = static_cast<std::int64_t>(trace.levels.size());
    const std::int64_t spacing = record.sampleSpacing;
    // Indices outside the trace are dropped, so a short trace keeps just those at its ends. With a
    // single sample, samples - 2 is -1 and goes, and index 0 is added twice.
    for (const std::int64_t index : {std::int64_t{0}, std::int64_t{1}, samples - 2, samples - 1, std::int64_t{50000},
                                     std::int64_t{50001}, std::int64_t{65535}, std::int64_t{65536}})
        if (index >= 0 && index < samples) trace.features.push_back(index);

    auto& positions = trace.positions;
    positions.push_back(record.distStart);
    positions.push_back(record.distEnd);
    // One position beyond each end of the trace, left out where it would overflow 32 bits.
    if (record.distStart > kInt32Min) positions.push_back(record.distStart - 1);
    if (record.distEnd < kInt32Max) positions.push_back(record.distEnd + 1);
    for (const std::int64_t feature : trace.features)
        if (feature >= 0 && feature < samples) positions.push_back(positionOfIndex(trace, feature));
    // Positions either side of where the rounding to a sample flips.
    for (int i = 0; i < 4; ++i) {
        // With spacing 10, a start at 0 and a draw of 3 the flip is 30 + 5 = 35, so 34 and 35 are
        // tried. The sum is formed in 64 bits, and a position outside the trace is skipped.
        const std::int64_t flip = (record.distStart / spacing + random.between(0, samples)) * spacing + spacing / 2;
        for (const std::int64_t p : {flip - 1, flip})
            if (p >= record.distStart && p <= record.distEnd) positions.push_back(static_cast<std::int32_t>(p));
    }
}

// The logarithmic term as the library forms it: 10000*log10(integral), truncated.
double logTermOf(double integral) { return std::trunc(10000.0 * meas::decimalLog(integral)); }

}  // namespace

// The SplitMix64 generator. The odd increment takes the state through all 2^64 values before it
// repeats, and the unsigned arithmetic wraps by definition, so a seed gives the same sequence on
// any platform.
std::uint64_t Random::next() noexcept {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

std::int64_t Random::between(std::int64_t low, std::int64_t high) noexcept {
    // Both ends are included: between(-3, 3) has a span of 7, and an offset of 5 gives 2. The
    // unsigned subtraction cannot overflow; for the full 64-bit range the span wraps to 0, and the
    // raw number is used because a remainder by 0 is undefined. low must not exceed high.
    const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) + 1;
    const std::uint64_t offset = span == 0 ? next() : next() % span;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + offset);
}

// Has to be called again whenever either vector may have moved its storage, as the record holds
// plain pointers into them.
const TraceRecord* GeneratedTrace::sync() noexcept {
    record.levels = levels.data();
    record.linear = linear.data();
    return &record;
}

Geometry randomGeometry(Random& random) {
    const std::int32_t spacing = random.pick<std::int32_t>({1, 2, 3, 5, 7, 10, 10, 25, 100, 100, 200, 255, 1000, 4096});
    std::int64_t samples = random.between(2, 400);
    if (random.percent(10)) samples = random.between(400, 4000);
    if (random.percent(3)) samples = 1;
    // Room for the samples plus an end position that lies up to spacing - 1 past the last one.
    // With the start held to kInt32Max - span, that end still fits in 32 bits.
    const std::int64_t span = samples * spacing;
    const std::int64_t start =
        random.pick<std::int64_t>({0, 0, 7, -20, random.between(-100000, 100000), random.between(-1000, 1000) * spacing,
                                   random.between(kInt32Min, kInt32Max - span)});
    return {clampToInt32(std::min(start, kInt32Max - span)), spacing, samples};
}

GeneratedTrace generateTrace(Random& random, const Geometry& geometry) {
    GeneratedTrace trace;
    TraceRecord& record = trace.record;
    record.distStart = geometry.distStart;
    record.sampleSpacing = geometry.sampleSpacing;
    trace.layoutSpacing = geometry.sampleSpacing;
    // distEnd on a sample or between two, so that its own rounding counts.
    const std::int64_t jitter = random.percent(50) ? 0 : random.between(0, geometry.sampleSpacing - 1);
    record.distEnd = clampToInt32(geometry.distStart + (geometry.samples - 1) * geometry.sampleSpacing + jitter);
    // The count comes from the library's own mapping of distEnd and not from geometry.samples,
    // because the jitter can round up to one more sample. distStart and sampleSpacing must be set
    // by now.
    const auto samples = static_cast<std::size_t>(meas::positionToIndex(record.distEnd, record) + 1);
    trace.levels.assign(samples, 0);
    trace.linear.assign(samples, 0);

    // The order matters: the linear words follow the levels, the segment rows use linShift, and
    // the positions are made from the features collected on the way.
    fillFields(random, record);
    fillLevels(random, trace);
    fillLinear(random, trace);
    fillSegments(random, trace);
    trace.sync();
    collectPositions(random, trace);
    return trace;
}

GeneratedTrace integralStepTrace(Random& random, int ranges) {
    GeneratedTrace trace;
    // Gain mode 3 with one plain row: scale factor 1, weight 1, and a
    // level-coded sample k decodes with exponent k + 15000. Below level
    // 64500 every partial sum stays below 2^53, so the integral is exact.
    constexpr std::int64_t kGain = 15000;
    constexpr std::int64_t kTopExactLevel = 64500;
    constexpr double kRawTop = 0xFEFFFFFF;
    std::vector<std::uint32_t>& words = trace.linear;
    // A zero word at index 0 makes the first range begin at sample 1.
    words.push_back(0);
    for (int range = 0; range < ranges; ++range) {
        // Mostly the top levels: decoded values of 2^43 and more, where one
        // unit of the decoded sample is as large as the last bit of the
        // logarithm.
        const auto k = static_cast<std::uint32_t>(random.between(random.percent(70) ? 50000 : 0, kTopExactLevel));
        const double decoded = std::trunc(std::pow(10.0, static_cast<double>(k + kGain) * 0.0002));
        // The target is one to three units above the logarithm of the coded sample alone; the raw
        // words that follow make up the difference.
        const double step = logTermOf(decoded) + static_cast<double>(random.between(1, 3));
        // The smallest integral that reaches the step, or the one below it.
        double integral = std::floor(std::pow(10.0, step * 0.0001)) - 64.0;
        while (logTermOf(integral) < step) integral += 1.0;
        integral += static_cast<double>(random.pick<std::int64_t>({-1, 0, 0, 0}));
        const double rest = integral - decoded;
        // Enough words that none has to exceed kRawTop. At least one is written even when rest is
        // 0, as when integral was taken back from 1001 to 1000.
        const double rawWords = std::max(1.0, std::ceil(rest / kRawTop));
        trace.features.push_back(static_cast<std::int64_t>(words.size()));
        words.push_back(0xFF000000u | k);
        double left = rest;
        // Each word takes an equal share of what is left and the last takes the remainder, so the
        // words add up to rest exactly: 10 over three words would go 3, 3, 4.
        for (double i = rawWords; i > 0; --i) {
            const double word = std::floor(left / i);
            words.push_back(static_cast<std::uint32_t>(word));
            left -= word;
        }
        // The features come in pairs here, the first and last index of each range, in the order of
        // the ranges.
        trace.features.push_back(static_cast<std::int64_t>(words.size()) - 1);
    }
    const auto samples = static_cast<std::int32_t>(words.size());
    trace.levels.assign(words.size(), 0);

    TraceRecord& record = trace.record;
    record.sampleSpacing = trace.layoutSpacing = 10;
    // The last sample lies exactly on distEnd, so index i is at position 10 * i when distStart is
    // 0.
    record.distEnd = (samples - 1) * record.sampleSpacing;
    record.pulseWidth = 100;
    record.startLevel = 20000;
    record.bscLevel = 80000;
    record.dataFlag = 1;
    record.gainMode = 3;
    record.segCount = 1;
    SegmentEntry& row = record.segments[0];
    row.lastIndex = samples - 1;
    row.countA = row.countB = row.countD = 1;
    row.countC = 1;
    trace.sync();
    return trace;
}

std::int32_t positionOfIndex(const GeneratedTrace& trace, std::int64_t index) {
    // The index grows with the position: find the first position that reaches it.
    TraceRecord layout = trace.record;
    // The layout's own spacing is put back in a copy, so the answer does not depend on what the
    // record's sampleSpacing holds by then.
    layout.sampleSpacing = trace.layoutSpacing;
    std::int64_t low = trace.record.distStart;
    std::int64_t high = trace.record.distEnd;
    // A binary search in which the answer stays within low to high. With spacing 10 from 0 and
    // rounding at the half, index 3 gives 25. An index that no position reaches gives distEnd. The
    // bounds are 64-bit, so high - low cannot overflow.
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (meas::positionToIndex(static_cast<std::int32_t>(middle), layout) < index)
            low = middle + 1;
        else
            high = middle;
    }
    return static_cast<std::int32_t>(low);
}

}  // namespace conformance
