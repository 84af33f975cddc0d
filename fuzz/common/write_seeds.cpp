// Writes the seed corpus of the fuzz targets: the unit tests' traces and
// markers in the targets' input format. Run from the build as
//   fuzz_write_seeds <source>/fuzz
// which (re)writes <target>/corpus/seed-<name> for each target below.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "trace_case.h"

namespace {

namespace fs = std::filesystem;
using measfuzz::FuzzOutput;
using measfuzz::TraceCase;

// Builds trace cases in memory and serialises them with FuzzOutput, in the byte order that
// readTraceCase takes apart again. The trace builders start from traceOf and adjust rows, levels
// or linear words, and the per-target writers combine the cases with modes, markers or thresholds.
// Each combination goes through a seed function that puts the target's own fields before the
// trace, then through writeSeed to a file. The pseudo-random levels start from fixed values, so a
// rerun produces the same bytes.
SegmentEntry plainRow(std::int32_t first, std::int32_t last) {
    SegmentEntry row{};
    row.firstIndex = first;
    row.lastIndex = last;
    row.countA = row.countB = row.countD = 1;
    row.countC = 1;
    return row;
}

// `count` samples at `spacing` from `distStart`, dataFlag 1, one plain row,
// pulse width 100 and backscatter coefficient 80000, as the unit tests' trace.
TraceCase traceOf(std::int32_t count, std::int32_t spacing = 100, std::int32_t distStart = 0) {
    TraceCase c;
    TraceRecord& r = c.record;
    r.distStart = distStart;
    // The position of the last sample, not one past it: 200 samples at spacing 100 from 0 end at
    // 199 * 100 = 19900. The 64-bit product avoids signed overflow.
    r.distEnd = static_cast<std::int32_t>(distStart + static_cast<std::int64_t>(count - 1) * spacing);
    r.sampleSpacing = spacing;
    r.pulseWidth = 100;
    r.bscLevel = 80000;
    r.dataFlag = 1;
    r.segCount = 1;
    r.segments[0] = plainRow(0, count - 1);
    // writeTraceCase stores only this many rows, so it has to grow with segCount; a row beyond it
    // decodes as zeros.
    c.rows = 1;
    return c;
}

// 60000 - 7i over 200 samples, spacing 100.
TraceCase straightTrace() {
    TraceCase c = traceOf(200);
    c.levelPattern = {60000};
    c.levelStep = -7;
    return c;
}

// One unit down per sample with a step of 200 after index 100.
TraceCase stepTrace() {
    TraceCase c = traceOf(300);
    // Sample 100 is 29900 and sample 101 is 29699: the usual one unit down plus the 200 of the
    // step.
    for (int i = 0; i < 300; ++i)
        c.levelPattern.push_back(static_cast<std::uint16_t>(i <= 100 ? 30000 - i : 29800 - i));
    return c;
}

// The return-loss worked example: spacing 200, pulse 200, counts 4096 * 4096,
// the near level 20000 and the integral's raw word 2e8 at index 10.
TraceCase returnLossTrace() {
    TraceCase c = traceOf(60000, 200);
    c.record.pulseWidth = 200;
    c.record.segments[0].countA = c.record.segments[0].countB = 4096;
    // Both patterns have 21 entries and repeat along the 60000 samples, so indices 31, 52 and so
    // on carry the values of index 10 too.
    c.levelPattern.assign(21, 0);
    c.levelPattern[10] = 20000;
    c.linearPattern.assign(21, 0);
    c.linearPattern[10] = 200000000u;
    return c;
}

// Three rows with their own counts and offsets, raw, level-coded and
// marked words, the mark on the last sample.
TraceCase threeRowTrace(std::int16_t gainMode, std::uint16_t calcMode) {
    TraceCase c = traceOf(3000, 50);
    TraceRecord& r = c.record;
    r.gainMode = gainMode;
    r.calcMode = calcMode;
    r.segCount = 3;
    c.rows = 3;
    r.segments[0] = plainRow(0, 999);
    r.segments[1] = plainRow(1000, 1999);
    r.segments[1].countA = 4;
    r.segments[1].levelOffset = 3000;
    r.segments[2] = plainRow(2000, 2999);
    r.segments[2].countB = 16;
    r.segments[2].baseline = 20;
    r.segments[2].scaleShift = 4;
    r.linShift = 12;
    c.levelPattern = {40000};
    c.levelStep = -3;
    // The 1000 words repeat once per row, so the word for i = 999 lands on samples 999, 1999 and
    // 2999. Multiples of 5 get the top byte set, as in 0xFF000000 | 29995 for i = 5; the others
    // fall plainly, with 99980 for i = 1.
    for (std::uint32_t i = 0; i < 1000; ++i)
        c.linearPattern.push_back(i == 999     ? 0xFFFE0000u | i
                                  : i % 5 == 0 ? 0xFF000000u | (30000 - i)
                                               : 100000 - 20 * i);
    return c;
}

// The samples 0..65536 at spacing 1, levels from a fixed pseudo-random
// sequence falling along: least squares across the 65535-sample block.
TraceCase longTrace() {
    TraceCase c = traceOf(65537, 1);
    std::uint32_t state = 12345;
    // 4096 entries is the longest pattern the format holds, as the reader takes the count modulo
    // 4097. The 65537 samples run through it 16 times and then take entry 0 once more.
    for (int i = 0; i < 4096; ++i) {
        state = state * 1103515245u + 12345u;
        c.levelPattern.push_back(static_cast<std::uint16_t>(30000 + (state >> 24)));
    }
    c.levelStep = 0;
    return c;
}

// A row of accumulation count 64 (4 * 4 * 4), the saturation tests' row.
SegmentEntry row64() {
    SegmentEntry row = plainRow(0, 0);
    row.countA = row.countB = 4;
    row.countC = 4;
    return row;
}

// A short link over 4000 samples, 1 m apart, under a 10 m pulse: a 0.3 dB
// splice at 1000, a reflection with a 0.5 dB loss at 2000, the fibre end
// at 3000 with its reflection, then noise; a few units of noise throughout
// (a fixed linear congruential sequence).
TraceCase linkTrace() {
    TraceCase c = traceOf(4000);
    std::uint32_t state = 12345;
    const auto noise = [&](int amplitude) {
        state = state * 1664525u + 1013904223u;
        // The upper 16 bits fit an int, so the remainder is not negative: amplitude 3 gives 0 to 6
        // modulo 7, shifted to -3 to 3.
        return static_cast<int>(state >> 16) % (2 * amplitude + 1) - amplitude;
    };
    for (int i = 0; i < 4000; ++i) {
        // Each loss holds from its position on: before noise, sample 1000 is 29650 and sample 1001
        // is 29350. The second loss starts where the reflection added below ends.
        int level = 30000 - i * 35 / 100 - (i > 1000 ? 300 : 0) - (i > 2010 ? 500 : 0);
        if (i > 2000 && i <= 2010) level += 3000;
        if (i > 3000 && i <= 3010) level += 6000;
        // Replaces the level instead of adding to it, so nothing of the slope or the losses is
        // left past the end.
        if (i > 3010) level = 8000 + noise(2000);
        c.levelPattern.push_back(static_cast<std::uint16_t>(level + noise(3)));
    }
    return c;
}

void writeSeed(const fs::path& fuzzDir, const std::string& target, const std::string& name, const FuzzOutput& out) {
    const fs::path dir = fuzzDir / target / "corpus";
    fs::create_directories(dir);
    // Opening truncates, so a rerun replaces the seed of the same name.
    std::ofstream file(dir / ("seed-" + name), std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.bytes().data()), static_cast<std::streamsize>(out.bytes().size()));
}

void lossSeed(const fs::path& dir, const std::string& name, std::uint32_t mode, std::int32_t far, std::int32_t near,
              const TraceCase& c) {
    FuzzOutput out;
    // put writes as many bytes as its argument's type has, so the parameter types fix the layout:
    // 4 bytes of mode, then far as markers[0] and near as markers[1].
    out.put(mode).put(far).put(near);
    measfuzz::writeTraceCase(c, out);
    writeSeed(dir, "loss_torl", name, out);
}

void eventSeed(const fs::path& dir, const std::string& name, std::uint32_t mode, const std::array<std::int32_t, 6>& m,
               const TraceCase& c) {
    FuzzOutput out;
    out.put(mode);
    // The order is the event, the two markers of each line, then the peak, making 28 bytes before
    // the trace.
    for (const std::int32_t marker : m) out.put(marker);
    measfuzz::writeTraceCase(c, out);
    writeSeed(dir, "splice_return", name, out);
}

void saturationSeed(const fs::path& dir, const std::string& name, std::uint32_t mode, const TraceCase& c) {
    FuzzOutput out;
    out.put(mode);
    measfuzz::writeTraceCase(c, out);
    writeSeed(dir, "saturation", name, out);
}

// Thresholds (splice, reflectance, end), the noise floor (when given) and
// the line (1: two-point), as the analysis target reads them.
void analysisSeed(const fs::path& dir, const std::string& name, std::array<std::int32_t, 3> thresholds,
                  std::optional<std::int32_t> noiseFloor, std::uint8_t line, const TraceCase& c) {
    FuzzOutput out;
    for (const std::int32_t t : thresholds) out.put(t);
    // The floor is written even when absent, as 0, so the line byte stays at offset 17; the flag
    // tells an absent floor from a floor of 0.
    out.put(static_cast<std::uint8_t>(noiseFloor ? 1 : 0)).put(noiseFloor.value_or(0)).put(line);
    measfuzz::writeTraceCase(c, out);
    writeSeed(dir, "analysis", name, out);
}

void writeAnalysisSeeds(const fs::path& dir) {
    const TraceCase link = linkTrace();
    analysisSeed(dir, "link-defaults", {50, 65000, 3000}, std::nullopt, 0, link);
    analysisSeed(dir, "link-two-point", {50, 65000, 3000}, std::nullopt, 1, link);
    // 12000 lies between the noise past the end, at most 10003, and the fibre's level, still above
    // 28000 at sample 3000.
    analysisSeed(dir, "link-noise-floor", {50, 65000, 3000}, 12000, 0, link);
    analysisSeed(dir, "link-zero-thresholds", {0, 0, 0}, std::nullopt, 0, link);
    analysisSeed(dir, "link-extreme-thresholds", {INT32_MAX, INT32_MIN, INT32_MAX}, INT32_MIN, 0, link);
    TraceCase noData = link;
    noData.record.dataFlag = 0;
    analysisSeed(dir, "no-data", {50, 65000, 3000}, std::nullopt, 0, noData);
    analysisSeed(dir, "straight", {50, 65000, 3000}, std::nullopt, 0, straightTrace());
    analysisSeed(dir, "step", {50, 65000, 3000}, std::nullopt, 0, stepTrace());
}

void writeLossSeeds(const fs::path& dir) {
    lossSeed(dir, "least-squares", 0, 5000, 1000, straightTrace());
    lossSeed(dir, "least-squares-low-half-zero", 0x10000, 5000, 1000, straightTrace());
    lossSeed(dir, "two-point", 1, 5000, 1000, straightTrace());
    lossSeed(dir, "swapped", 0, 1000, 5000, straightTrace());
    lossSeed(dir, "whole-trace", 0, 19900, 0, straightTrace());
    // The markers are 40 apart at spacing 100, so both fall on sample 10 although the distance
    // between them is not 0.
    lossSeed(dir, "one-sample", 0, 1040, 1000, straightTrace());
    TraceCase noData = straightTrace();
    noData.record.dataFlag = 0;
    lossSeed(dir, "no-data", 0, 5000, 1000, noData);
    // Markers at the two ends of the int32 range are 4294967295 apart, which wraps to -1 in 32
    // bits. Four steps of 2^30 from INT32_MIN would end one past INT32_MAX, so distEnd is set by
    // hand.
    TraceCase wrap = traceOf(5, 1 << 30, INT32_MIN);
    wrap.record.distEnd = INT32_MAX;
    wrap.levelPattern = {500, 400, 300, 200, 100};
    lossSeed(dir, "distance-wraps", 1, INT32_MAX, INT32_MIN, wrap);
    lossSeed(dir, "return-loss-worked-example", 0, 11 * 200, 10 * 200, returnLossTrace());
    lossSeed(dir, "return-loss-near-limit", 0, 59999 * 200, 50000 * 200, returnLossTrace());
    TraceCase saturating = returnLossTrace();
    saturating.record.segments[0] = row64();
    saturating.record.segments[0].lastIndex = 59999;
    saturating.levelPattern[20] = 48065;
    lossSeed(dir, "saturated-far-sample", 0, 20 * 200, 10 * 200, saturating);
    lossSeed(dir, "three-rows-linear-mark", 0, 2999 * 50, 10 * 50, threeRowTrace(1, 1));
    lossSeed(dir, "three-rows-shifted-scale", 1, 2999 * 50, 0, threeRowTrace(3, 0));
    lossSeed(dir, "three-rows-row-one", 0, 2999 * 50, 1, threeRowTrace(0, 4));
    lossSeed(dir, "long-range", 0, 65536, 0, longTrace());
}

void writeEventSeeds(const fs::path& dir) {
    const auto at = [](std::int32_t i) { return i * 100; };
    for (const std::uint32_t mode : {0u, 1u}) {
        const std::string kind = mode == 0 ? "least-squares" : "two-point";
        eventSeed(dir, "step-" + kind, mode, {at(100), at(10), at(90), at(110), at(190), at(100)}, stepTrace());
        eventSeed(dir, "lines-swapped-" + kind, mode, {at(250), at(110), at(190), at(10), at(90), at(250)},
                  stepTrace());
        eventSeed(dir, "pair-on-one-sample-" + kind, mode, {at(100), at(10), at(10) + 40, at(110), at(190), at(100)},
                  stepTrace());
    }
    // The reflectance worked example: event 20000, peak 30000.
    TraceCase peak = traceOf(6);
    peak.levelPattern = {20000, 20000, 20000, 30000, 20000, 20000};
    eventSeed(dir, "reflection", 0, {at(2), at(0), at(1), at(4), at(5), at(3)}, peak);
    TraceCase marked = threeRowTrace(1, 1);
    const std::int32_t end = marked.record.distEnd;
    eventSeed(dir, "saturated-peak-at-distEnd", 1, {end - 500, 0, end - 1000, end - 400, end, end}, marked);
    TraceCase bounds = traceOf(6);
    // The line through samples 0 and 2 passes 60000.5 at the event and the other line is flat at
    // 10000, a step of 50000.5.
    bounds.levelPattern = {60000, 0, 60001, 10000, 10000, 0};
    eventSeed(dir, "splice-beyond-limit", 1, {at(1), at(0), at(2), at(3), at(4), at(1)}, bounds);
}

void writeSaturationSeeds(const fs::path& dir) {
    // One case is changed from seed to seed, so the order matters: the baseline of 1000 stays in
    // the mode-4 seed until row64() resets the row, while linShift and gainMode belong to the
    // record and outlast a reset.
    TraceCase c = traceOf(10);
    c.record.segments[0] = row64();
    saturationSeed(dir, "count-64", 0, c);
    c.record.segments[0].baseline = 1000;
    saturationSeed(dir, "baseline", 0, c);
    c.record.segments[0].countC = 1;
    c.record.segments[0].levelOffset = 250;
    saturationSeed(dir, "mode-4", 4, c);
    c.record.segments[0] = row64();
    c.record.linShift = 12;
    c.record.segments[0].scaleShift = 4;
    c.record.gainMode = 1;
    saturationSeed(dir, "shifted-gain-1", 0, c);
    c.record.gainMode = 2;
    c.record.linShift = 3;
    c.record.segments[0].scaleShift = 3;
    saturationSeed(dir, "equal-shifts", 0, c);
    // A zero factor makes the accumulation count 0, the one case in which the saturation target
    // expects no value.
    c.record.segments[0].countB = 0;
    saturationSeed(dir, "zero-count", 0, c);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <source>/fuzz\n", argv[0]);
        return 2;
    }
    const fs::path dir = argv[1];
    writeLossSeeds(dir);
    writeEventSeeds(dir);
    writeSaturationSeeds(dir);
    writeAnalysisSeeds(dir);
    return 0;
}
