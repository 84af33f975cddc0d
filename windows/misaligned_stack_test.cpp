// Calls every export of MEASQELM.dll and FILEQELM.dll with the stack 0, 4,
// 8 and 12 bytes past a 16-byte boundary: each call must give what a
// normal call gives and pop exactly its own arguments.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "measqelm_exports.h"

// Two synthetic records are each run through a table of seven cases, and every case carries both
// an argument array for callMisaligned and a lambda that makes the same call normally. Runner
// takes the normal call's return value and result bytes as the reference, then repeats the call at
// each stack offset and compares. Nothing is checked against fixed expected numbers, so the test
// shows only that stack position makes no difference. The result buffers are shared by all calls
// of a case, so they are refilled before each one.
extern "C" uint32_t callMisaligned(const void* function, const uint32_t* arguments, uint32_t count, uint32_t offset,
                                   int32_t* unpopped);

namespace {

using measqelm_windows::Exports;

constexpr unsigned char kFill = 0xA5;
// Arguments are pushed in 4-byte slots, so these are all the positions a 32-bit stack can have
// modulo 16. Offset 0 goes through callMisaligned on an aligned stack, so a failure there too does
// not come from alignment.
constexpr uint32_t kOffsets[] = {0, 4, 8, 12};
constexpr std::size_t kSamples = 3000;
constexpr int32_t kSpacing = 100;

// A fibre with a splice at sample 1500 and a reflection at 2000, over two
// acquisition segments with raw and level-coded linear words, so that every
// measurement reaches its floating-point work.
struct Fibre {
    // Points into the two vectors below once constructed, so it is usable only while this Fibre
    // lives; a copied Fibre's record would still point at the source's vectors.
    TraceRecord record{};
    std::vector<uint16_t> levels;
    std::vector<uint32_t> linear;

    Fibre(int16_t gainMode, uint16_t calcMode) : levels(kSamples), linear(kSamples) {
        for (std::size_t i = 0; i < kSamples; ++i) {
            // Falls 3 per sample, with a step of 800 at the splice: sample 1499 gives 35503 and
            // sample 1500 gives 34700. Sample 2000 peaks at 48200, and the last sample gives
            // 30203, so every level fits in 16 bits.
            const std::size_t level = 40000 - 3 * i - (i >= 1500 ? 800 : 0) + (i == 2000 ? 15000 : 0);
            levels[i] = static_cast<uint16_t>(level);
            // Every seventh word is level-coded: sample 7 holds 0xFF000000 with level 39979 in its
            // low half, while sample 1 holds the raw value 100037.
            linear[i] = i % 7 == 0 ? 0xFF000000u | levels[i] : static_cast<uint32_t>(100000 + (i * 37) % 5000);
        }
        // 2000 is not a multiple of 7, so the loop left a raw word here; the peak replaces it with
        // a level-coded one under a different prefix.
        linear[2000] = 0xFFFE0000u | levels[2000];
        record.distStart = 0;
        record.distEnd = static_cast<int32_t>(kSamples - 1) * kSpacing;
        record.sampleSpacing = kSpacing;
        record.pulseWidth = 200;
        record.bscLevel = 80000;
        record.startLevel = 40000;
        record.dataFlag = 1;
        record.calcMode = calcMode;
        record.gainMode = gainMode;
        record.segCount = 2;
        record.linShift = 4;
        for (int row = 0; row < 2; ++row) {
            SegmentEntry& entry = record.segments[row];
            // The rows cover samples 0 to 1499 and 1500 to 2999, without gap or overlap, so the
            // segment boundary falls on the splice.
            entry.firstIndex = row * 1500;
            entry.lastIndex = row * 1500 + 1499;
            entry.countA = static_cast<int16_t>(row + 1);
            entry.countB = 2;
            entry.countC = 4;
            entry.countD = 1;
            entry.scaleShift = 12;
            entry.levelOffset = static_cast<int16_t>(300 * row);
        }
        record.levels = levels.data();
        record.linear = linear.data();
    }
};

// Keeps the whole address only in a 32-bit build, where a pointer fills exactly one stack slot.
uint32_t slot(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

// One export with its argument slots and the result memory it writes.
struct Case {
    const char* name;
    const void* function;
    // One 4-byte slot per parameter, in declaration order; these must match what normalCall
    // passes, or the two calls are not comparable.
    std::vector<uint32_t> arguments;
    void* result;  // written by the call, or null
    std::size_t resultSize;
    uint32_t returnMask;  // the bits of eax that carry the result
    std::function<uint32_t()> normalCall;
};

class Runner {
public:
    int failures() const { return failures_; }
    int calls() const { return calls_; }

    void run(const Case& c) {
        // The same fill before every call means bytes the export leaves untouched compare equal,
        // and a result left by an earlier call cannot pass for a new one.
        fillResult(c);
        const uint32_t expected = c.normalCall() & c.returnMask;
        const std::vector<unsigned char> expectedResult = resultBytes(c);
        for (const uint32_t offset : kOffsets) {
            fillResult(c);
            // Starts nonzero, so the case fails if the helper never stores a count.
            int32_t unpopped = -1;
            const uint32_t returned = callMisaligned(c.function, c.arguments.data(),
                                                     static_cast<uint32_t>(c.arguments.size()), offset, &unpopped) &
                                      c.returnMask;
            ++calls_;
            if (returned != expected || resultBytes(c) != expectedResult || unpopped != 0) {
                ++failures_;
                std::printf("%s at stack offset %" PRIu32 ": returned %" PRIu32 " (normal call %" PRIu32
                            "), result %s, %" PRId32 " bytes of arguments left on the stack\n",
                            c.name, offset, returned, expected, resultBytes(c) == expectedResult ? "same" : "differs",
                            unpopped);
            }
        }
    }

    // The record must reach the measurements, or the misaligned calls test
    // nothing but early returns.
    void require(bool condition, const char* what) {
        if (condition) return;
        ++failures_;
        std::printf("the test record no longer gives %s\n", what);
    }

private:
    static void fillResult(const Case& c) {
        if (c.result != nullptr) std::memset(c.result, kFill, c.resultSize);
    }
    static std::vector<unsigned char> resultBytes(const Case& c) {
        const auto* bytes = static_cast<const unsigned char*>(c.result);
        // Without a result buffer both sides are empty vectors and compare equal, leaving the
        // return value and the stack count to decide.
        return bytes == nullptr ? std::vector<unsigned char>()
                                : std::vector<unsigned char>(bytes, bytes + c.resultSize);
    }

    int failures_ = 0;
    int calls_ = 0;
};

void runOnRecord(const Exports& e, const TraceRecord& trace, Runner& runner) {
    static const int32_t pair[2] = {280000, 10000};
    // At a spacing of 100, distance 150000 is sample 1500, the splice, and 200000 is sample 2000,
    // the reflection.
    static const int32_t event[6] = {150000, 100000, 149000, 151000, 190000, 200000};
    const TraceRecord* t = &trace;
    int32_t returnLoss;
    SpliceResult splice;
    LossResult loss;
    const std::vector<Case> cases = {
        {"MeasLossLsa2pa",
         reinterpret_cast<const void*>(e.lossLsa2pa),
         {0, slot(pair), slot(t)},
         nullptr,
         0,
         0xFFFFFFFFu,
         [&] { return static_cast<uint32_t>(e.lossLsa2pa(0, pair, t)); }},
        {"MeasTotalReturnLoss",
         reinterpret_cast<const void*>(e.totalReturnLoss),
         {slot(pair), slot(t), slot(&returnLoss)},
         &returnLoss,
         sizeof returnLoss,
         0xFFFFu,
         [&] { return static_cast<uint32_t>(e.totalReturnLoss(pair, t, &returnLoss)); }},
        {"MeasSpliceReturn",
         reinterpret_cast<const void*>(e.spliceReturn),
         {0, slot(event), slot(t), slot(&splice)},
         &splice,
         sizeof splice,
         0xFFFFFFFFu,
         [&] { return static_cast<uint32_t>(e.spliceReturn(0, event, t, &splice)); }},
        {"MeasLossTORL",
         reinterpret_cast<const void*>(e.lossTORL),
         {0, slot(pair), slot(t), slot(&loss)},
         &loss,
         sizeof loss,
         0xFFFFFFFFu,
         [&] { return static_cast<uint32_t>(e.lossTORL(0, pair, t, &loss)); }},
        {"MeasSaturation",
         reinterpret_cast<const void*>(e.saturation),
         {trace.calcMode, slot(t)},
         nullptr,
         0,
         0xFFFFFFFFu,
         [&] { return static_cast<uint32_t>(e.saturation(trace.calcMode, t)); }},
        {"e_log",
         reinterpret_cast<const void*>(e.eLog),
         {123456},
         nullptr,
         0,
         0xFFFFFFFFu,
         [&] { return e.eLog(123456); }},
        {"e_cnvlin",
         reinterpret_cast<const void*>(e.eCnvlin),
         {30000},
         nullptr,
         0,
         0xFFFFFFFFu,
         [&] { return e.eCnvlin(30000); }},
    };
    for (const Case& c : cases) runner.run(c);
    // Must follow the loop: loss and splice now hold what the last misaligned call, at offset 12,
    // wrote.
    runner.require(loss.loss != MEAS_NO_VALUE && loss.returnLoss != MEAS_NO_VALUE, "a section and a return loss");
    runner.require(splice.spliceLoss != MEAS_NO_VALUE && splice.reflectance != MEAS_NO_VALUE,
                   "a splice loss and a reflectance");
}

}  // namespace

int main() {
    Exports exports;
    if (!measqelm_windows::loadExports(exports)) return 1;
    Runner runner;
    // The temporary Fibre lives until the end of the full statement, so its sample vectors outlast
    // the call. Storing only the record first would leave its pointers dangling.
    runOnRecord(exports, Fibre(0, 4).record, runner);
    runOnRecord(exports, Fibre(3, 1).record, runner);
    // The call count covers misaligned calls only, 7 cases at 4 offsets for 2 records, or 56;
    // failures also include unmet require checks.
    std::printf("misaligned stack: %d calls, %d failures\n", runner.calls(), runner.failures());
    return runner.failures() == 0 ? 0 : 1;
}
