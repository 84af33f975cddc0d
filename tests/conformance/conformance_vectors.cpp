// Writes the conformance vectors: seeded traces and calls of the five
// exported functions with this build's results, for another build (the
// 32-bit Windows libraries under wine) to replay bit for bit.
//
//   conformance_vectors <output file> [seed]
//
// The format is described in corpus_format.h.
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "corpus_format.h"
#include "fileqelm.h"
#include "measqelm.h"
#include "trace_generator.h"

namespace {

using conformance::GeneratedTrace;
using conformance::Random;

constexpr std::uint64_t kDefaultSeed = 20240511;
constexpr int kRandomTraces = 480;
constexpr int kCallsPerTrace = 28;
constexpr int kCallsPerLongTrace = 120;
constexpr int kCompanionCalls = 1000;
constexpr int kStepTraces = 4;
constexpr int kRangesPerStepTrace = 100;

// Geometries that the random ones rarely reach: the near-index limit of the
// return loss, least-squares ranges past 65535 samples, odd spacings,
// starts that are not a multiple of the spacing, and positions at both ends
// of the 32-bit range.
constexpr conformance::Geometry kFixedGeometries[] = {
    {0, 1, 50010},
    {-20, 10, 70000},
    {-123457, 3, 50200},
    {0, 5, 300},
    {7, 10, 300},
    {-20, 10, 300},
    {-2147483647 - 1, 100000, 400},
    {2147483647 - 400 * 1000, 1000, 400},
};

class CorpusWriter {
public:
    explicit CorpusWriter(std::FILE* file) : file_(file) {}

    void trace(const GeneratedTrace& trace) {
        const TraceRecord& r = trace.record;
        std::fprintf(
            file_, "%s %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %u %u %d %u %u %d %zu\n",
            conformance::kTraceTag, r.distStart, r.distEnd, r.sampleSpacing, r.pulseWidth, r.startLevel, r.bscLevel,
            r.dataFlag, r.calcMode, r.segCount, r.linShift, r.traceKind, r.gainMode, trace.levels.size());
        for (const SegmentEntry& row : r.segments)
            std::fprintf(file_, "%s %d %" PRId32 " %" PRId32 " %d %d %" PRIu32 " %" PRId32 " %d %u\n",
                         conformance::kRowTag, row.levelOffset, row.firstIndex, row.lastIndex, row.countA, row.countB,
                         row.countC, row.baseline, row.countD, row.scaleShift);
        std::fprintf(file_, "%s", conformance::kLevelsTag);
        for (const std::uint16_t level : trace.levels) std::fprintf(file_, " %x", level);
        std::fprintf(file_, "\n%s", conformance::kLinearTag);
        for (const std::uint32_t word : trace.linear) std::fprintf(file_, " %" PRIx32, word);
        std::fprintf(file_, "\n");
    }

    void lossLsa2pa(std::uint32_t approxMode, const std::int32_t* markers, std::int32_t loss) {
        begin(conformance::kLossLsa2pa);
        integers({approxMode, markers[0], markers[1]});
        results();
        integers({loss});
        end();
    }

    void totalReturnLoss(const std::int32_t* markers, std::uint16_t state, std::int32_t returnLoss) {
        begin(conformance::kTotalReturnLoss);
        integers({markers[0], markers[1]});
        results();
        integers({state, returnLoss});
        end();
    }

    void spliceReturn(std::uint32_t approxMode, const std::int32_t* markers, std::int32_t returned,
                      const SpliceResult& r) {
        begin(conformance::kSpliceReturn);
        integers({approxMode, markers[0], markers[1], markers[2], markers[3], markers[4], markers[5]});
        results();
        integers({returned, r.spliceLoss, r.reflectance, r.saturated, r.peakHeight, r.lossBefore, r.lossAfter});
        doubles({r.slopeBefore, r.refLevelBefore, r.slopeAfter, r.refLevelAfter});
        end();
    }

    void lossTORL(std::uint32_t approxMode, const std::int32_t* markers, std::int32_t returned, const LossResult& r) {
        begin(conformance::kLossTORL);
        integers({approxMode, markers[0], markers[1]});
        results();
        integers({returned, r.distance, r.loss, r.lossPerKm, r.satState, r.returnLoss});
        doubles({r.slope, r.refLevel});
        end();
    }

    void saturation(std::uint32_t mode, std::int32_t level) {
        begin(conformance::kSaturation);
        integers({mode});
        results();
        integers({level});
        end();
    }

    void level(const char* name, std::uint32_t argument, std::uint32_t result) {
        begin(name);
        integers({argument});
        results();
        integers({result});
        end();
    }

    void finish() { std::fprintf(file_, "%s %d\n", conformance::kEndTag, calls_); }

    int calls() const { return calls_; }

private:
    void begin(const char* name) {
        std::fprintf(file_, "%s", name);
        ++calls_;
    }
    void results() { std::fprintf(file_, " %s", conformance::kResultsTag); }
    void end() { std::fprintf(file_, "\n"); }

    void integers(std::initializer_list<std::int64_t> values) {
        for (const std::int64_t value : values) std::fprintf(file_, " %" PRId64, value);
    }
    void doubles(std::initializer_list<double> values) {
        for (const double value : values) std::fprintf(file_, " %016" PRIx64, conformance::bitsOf(value));
    }

    std::FILE* file_;
    int calls_ = 0;
};

std::uint32_t approxModeOf(Random& random) {
    return random.pick<std::uint32_t>({0, 0, 0, 1, 1, 0x10000, 0x10001, 0xFFFF, 0xFFFFFFFF, 2});
}

// A marker: mostly a position the trace singles out (its limits, events,
// row bounds, rounding flips), else anywhere in range, else anywhere.
std::int32_t markerOf(Random& random, const GeneratedTrace& trace) {
    const TraceRecord& r = trace.record;
    if (random.percent(60))
        return trace.positions[static_cast<std::size_t>(
            random.between(0, static_cast<std::int64_t>(trace.positions.size()) - 1))];
    if (random.percent(90)) return static_cast<std::int32_t>(random.between(r.distStart, r.distEnd));
    return static_cast<std::int32_t>(random.between(INT32_MIN, INT32_MAX));
}

// Two markers, far then near: sometimes one position twice, or two
// positions one unit apart (mostly the same sample); the near one mostly
// before the far one, as a return loss wants it.
void markerPairOf(Random& random, const GeneratedTrace& trace, std::int32_t* markers) {
    markers[0] = markerOf(random, trace);
    markers[1] = markerOf(random, trace);
    if (random.percent(8)) markers[1] = markers[0];
    if (random.percent(8) && markers[0] < INT32_MAX) markers[1] = markers[0] + 1;
    if (random.percent(60) && markers[1] > markers[0]) std::swap(markers[0], markers[1]);
}

// Six markers around one event: the event, line 1 before it, line 2 after
// it, the peak; half of the time in that layout, else anywhere.
void eventMarkersOf(Random& random, const GeneratedTrace& trace, std::int32_t* markers) {
    if (random.percent(50)) {
        for (int i = 0; i < 6; ++i) markers[i] = markerOf(random, trace);
        return;
    }
    const std::int64_t last = static_cast<std::int64_t>(trace.levels.size()) - 1;
    const std::int64_t event = trace.features.empty() || random.percent(30)
                                   ? random.between(0, last)
                                   : trace.features[static_cast<std::size_t>(
                                         random.between(0, static_cast<std::int64_t>(trace.features.size()) - 1))];
    const std::int64_t gap = random.between(0, 4);
    const std::int64_t length = random.pick<std::int64_t>({0, 1, 2, 10, 100, random.between(0, last)});
    const std::int64_t indices[6] = {event,       event - gap - length, event - gap,
                                     event + gap, event + gap + length, event + random.between(0, 3)};
    for (int i = 0; i < 6; ++i) markers[i] = conformance::positionOfIndex(trace, indices[i]);
    if (random.percent(20)) std::swap(markers[1], markers[2]);
    if (random.percent(20)) std::swap(markers[3], markers[4]);
}

// Each exported function called as a caller would, with its result
// memory pre-filled, and written down with its results.
void callLossLsa2pa(CorpusWriter& writer, std::uint32_t approxMode, const std::int32_t* markers,
                    const TraceRecord* record) {
    writer.lossLsa2pa(approxMode, markers, MeasLossLsa2pa(approxMode, markers, record));
}

void callTotalReturnLoss(CorpusWriter& writer, const std::int32_t* markers, const TraceRecord* record) {
    std::int32_t returnLoss;
    std::memset(&returnLoss, conformance::kResultFill, sizeof returnLoss);
    const std::uint16_t state = MeasTotalReturnLoss(markers, record, &returnLoss);
    writer.totalReturnLoss(markers, state, returnLoss);
}

void callSpliceReturn(CorpusWriter& writer, std::uint32_t approxMode, const std::int32_t* markers,
                      const TraceRecord* record) {
    SpliceResult result;
    std::memset(&result, conformance::kResultFill, sizeof result);
    const std::int32_t returned = MeasSpliceReturn(approxMode, markers, record, &result);
    writer.spliceReturn(approxMode, markers, returned, result);
}

void callLossTORL(CorpusWriter& writer, std::uint32_t approxMode, const std::int32_t* markers,
                  const TraceRecord* record) {
    LossResult result;
    std::memset(&result, conformance::kResultFill, sizeof result);
    const std::int32_t returned = MeasLossTORL(approxMode, markers, record, &result);
    writer.lossTORL(approxMode, markers, returned, result);
}

void callSaturation(CorpusWriter& writer, std::uint32_t mode, const TraceRecord* record) {
    writer.saturation(mode, MeasSaturation(mode, record));
}

void writeCall(Random& random, const GeneratedTrace& trace, CorpusWriter& writer) {
    const TraceRecord* record = &trace.record;
    std::int32_t markers[6];
    const int kind = static_cast<int>(random.between(0, 99));
    if (kind < 20) {
        const std::uint32_t approxMode = approxModeOf(random);
        markerPairOf(random, trace, markers);
        callLossLsa2pa(writer, approxMode, markers, record);
    } else if (kind < 40) {
        markerPairOf(random, trace, markers);
        callTotalReturnLoss(writer, markers, record);
    } else if (kind < 65) {
        const std::uint32_t approxMode = approxModeOf(random);
        eventMarkersOf(random, trace, markers);
        callSpliceReturn(writer, approxMode, markers, record);
    } else if (kind < 90) {
        const std::uint32_t approxMode = approxModeOf(random);
        markerPairOf(random, trace, markers);
        callLossTORL(writer, approxMode, markers, record);
    } else {
        const std::uint32_t mode =
            random.pick<std::uint32_t>({0, 4, 0x10004, 1, 2, 0xFFFF, 0xFFFFFFFF, record->calcMode});
        callSaturation(writer, mode, record);
    }
}

// The marker pairs at the limits, on every trace: both ends of the range
// and one unit past each, swapped, one position twice, and near indices
// 50000 and 50001 (the last admissible for the return loss and the first
// not) with the far marker at the end.
void writeLimitCalls(Random& random, const GeneratedTrace& trace, CorpusWriter& writer) {
    const TraceRecord* record = &trace.record;
    const std::int32_t start = record->distStart;
    const std::int32_t end = record->distEnd;
    std::vector<std::array<std::int32_t, 2>> pairs = {{end, start}, {start, end}, {start, start}, {end, end}};
    if (start > INT32_MIN) pairs.push_back({end, start - 1});
    if (end < INT32_MAX) pairs.push_back({end + 1, start});
    for (const std::int64_t near : {std::int64_t{50000}, std::int64_t{50001}})
        if (near + 1 < static_cast<std::int64_t>(trace.levels.size()))
            pairs.push_back({end, conformance::positionOfIndex(trace, near)});
    for (const auto& pair : pairs) {
        callLossLsa2pa(writer, approxModeOf(random), pair.data(), record);
        callTotalReturnLoss(writer, pair.data(), record);
        callLossTORL(writer, approxModeOf(random), pair.data(), record);
    }
}

// Fields that make every marker-based measurement give up before it reads
// a sample: no usable spacing. The samples stay sized for the real one.
void maybeSpoilSpacing(Random& random, GeneratedTrace& trace) {
    if (random.percent(3)) trace.record.sampleSpacing = random.pick<std::int32_t>({0, -10});
}

// The companion's conversions on their own: the levels where e_cnvlin
// stops inverting e_log and where it saturates, and linear values on both
// sides of level thresholds.
void writeCompanionCalls(Random& random, CorpusWriter& writer) {
    for (const std::uint32_t level : {0u, 1u, 16682u, 16683u, 48164u, 48165u, 48166u, 65535u, 0x10000u, 0xFFFFBC25u})
        writer.level(conformance::kECnvlin, level, e_cnvlin(level));
    for (const std::uint32_t linear : {0u, 1u, 2u, 0xFEFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu})
        writer.level(conformance::kELog, linear, e_log(linear));
    for (int i = 0; i < kCompanionCalls; ++i) {
        const auto level = static_cast<std::uint32_t>(random.between(0, 0xFFFFFFFF));
        writer.level(conformance::kECnvlin, level, e_cnvlin(level));
        const std::uint32_t nearThreshold =
            e_cnvlin(level & 0xFFFF) + static_cast<std::uint32_t>(random.between(-2, 2));
        const std::uint32_t linear = random.percent(50) ? nearThreshold : static_cast<std::uint32_t>(random.next());
        writer.level(conformance::kELog, linear, e_log(linear));
    }
}

// Every range of a step trace, by both functions that measure a return loss.
void writeStepCalls(const GeneratedTrace& trace, CorpusWriter& writer) {
    for (std::size_t i = 0; i + 1 < trace.features.size(); i += 2) {
        const std::int32_t markers[2] = {conformance::positionOfIndex(trace, trace.features[i + 1]),
                                         conformance::positionOfIndex(trace, trace.features[i])};
        callTotalReturnLoss(writer, markers, &trace.record);
        callLossTORL(writer, 0, markers, &trace.record);
    }
}

void writeTraceWithCalls(Random& random, GeneratedTrace trace, int calls, CorpusWriter& writer) {
    maybeSpoilSpacing(random, trace);
    trace.sync();
    writer.trace(trace);
    for (int i = 0; i < calls; ++i) writeCall(random, trace, writer);
    writeLimitCalls(random, trace, writer);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <output file> [seed]\n", argv[0]);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "w");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    Random random(argc == 3 ? std::strtoull(argv[2], nullptr, 0) : kDefaultSeed);
    CorpusWriter writer(file);
    for (const conformance::Geometry& geometry : kFixedGeometries)
        writeTraceWithCalls(random, conformance::generateTrace(random, geometry), kCallsPerLongTrace, writer);
    for (int i = 0; i < kRandomTraces; ++i)
        writeTraceWithCalls(random, conformance::generateTrace(random, conformance::randomGeometry(random)),
                            kCallsPerTrace, writer);
    for (int i = 0; i < kStepTraces; ++i) {
        const GeneratedTrace trace = conformance::integralStepTrace(random, kRangesPerStepTrace);
        writer.trace(trace);
        writeStepCalls(trace, writer);
    }
    writeCompanionCalls(random, writer);
    writer.finish();
    const bool written = std::fclose(file) == 0;
    std::printf("%d conformance calls written to %s\n", writer.calls(), argv[1]);
    return written ? 0 : 1;
}
