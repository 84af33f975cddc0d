// The records cross the library boundary: their layout is pinned per target.
#include <cstddef>

#include "measqelm.h"

// The size is also the stride of the segments array in TraceRecord: the 560 bytes from offset 32
// to traceKind at 592 have room for 20 entries of 28.
static_assert(sizeof(SegmentEntry) == 28 && alignof(SegmentEntry) == 4);
// Size alone would miss two fields of equal width trading places, such as countA and countB, so
// each offset is pinned too.
static_assert(offsetof(SegmentEntry, levelOffset) == 0 && offsetof(SegmentEntry, firstIndex) == 4 &&
              offsetof(SegmentEntry, lastIndex) == 8 && offsetof(SegmentEntry, countA) == 12 &&
              offsetof(SegmentEntry, countB) == 14 && offsetof(SegmentEntry, countC) == 16 &&
              offsetof(SegmentEntry, baseline) == 20 && offsetof(SegmentEntry, countD) == 24 &&
              offsetof(SegmentEntry, scaleShift) == 26);

// No pointer comes before traceKind, so these offsets hold for 32-bit and 64-bit targets alike.
static_assert(offsetof(TraceRecord, distStart) == 0 && offsetof(TraceRecord, distEnd) == 4 &&
              offsetof(TraceRecord, sampleSpacing) == 8 && offsetof(TraceRecord, pulseWidth) == 12 &&
              offsetof(TraceRecord, startLevel) == 16 && offsetof(TraceRecord, bscLevel) == 20 &&
              offsetof(TraceRecord, dataFlag) == 24 && offsetof(TraceRecord, calcMode) == 26 &&
              offsetof(TraceRecord, segCount) == 28 && offsetof(TraceRecord, linShift) == 30 &&
              offsetof(TraceRecord, segments) == 32 && offsetof(TraceRecord, traceKind) == 592);

// The doubles start at 24, a multiple of 8, so 4-byte and 8-byte alignment of doubles give the
// same layout and one assertion serves every target.
static_assert(offsetof(SpliceResult, spliceLoss) == 0 && offsetof(SpliceResult, reflectance) == 4 &&
              offsetof(SpliceResult, saturated) == 8 && offsetof(SpliceResult, peakHeight) == 12 &&
              offsetof(SpliceResult, lossBefore) == 16 && offsetof(SpliceResult, lossAfter) == 20 &&
              offsetof(SpliceResult, slopeBefore) == 24 && offsetof(SpliceResult, refLevelBefore) == 32 &&
              offsetof(SpliceResult, slopeAfter) == 40 && offsetof(SpliceResult, refLevelAfter) == 48 &&
              sizeof(SpliceResult) == 56);

// Just the fields ahead of the doubles are checked here; where slope falls after returnLoss
// depends on the target's double alignment.
static_assert(offsetof(LossResult, distance) == 0 && offsetof(LossResult, loss) == 4 &&
              offsetof(LossResult, lossPerKm) == 8 && offsetof(LossResult, satState) == 12 &&
              offsetof(LossResult, returnLoss) == 16);

#if UINTPTR_MAX == 0xFFFFFFFFu
// With 4-byte pointers, levels follows traceKind's four-byte slot directly, at 592 + 4 = 596.
static_assert(offsetof(TraceRecord, levels) == 596 && offsetof(TraceRecord, linear) == 600 &&
              offsetof(TraceRecord, gainMode) == 604 && sizeof(TraceRecord) == 608);
#if defined(_WIN32) || defined(__wasm__)
// 32-bit Windows and WebAssembly align double members to 8 bytes.
static_assert(offsetof(LossResult, slope) == 24 && offsetof(LossResult, refLevel) == 32 && sizeof(LossResult) == 40);
#else
// The i386 System V ABI aligns double members to 4 bytes.
static_assert(offsetof(LossResult, slope) == 20 && offsetof(LossResult, refLevel) == 28 && sizeof(LossResult) == 36);
#endif
#else
// With 8-byte pointers, 596 is no multiple of 8, so levels moves up to 600, and the total is
// padded to 624 = 78 * 8.
static_assert(offsetof(TraceRecord, levels) == 600 && offsetof(TraceRecord, linear) == 608 &&
              offsetof(TraceRecord, gainMode) == 616 && sizeof(TraceRecord) == 624);
// Offset 20 is likewise skipped for slope, which needs a multiple of 8.
static_assert(offsetof(LossResult, slope) == 24 && offsetof(LossResult, refLevel) == 32 && sizeof(LossResult) == 40);
#endif
