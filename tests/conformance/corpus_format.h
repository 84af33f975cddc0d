// The text format of the conformance vectors, shared by their writer and their readers.
//
// One token stream, whitespace separated; integers in decimal, sample
// arrays and doubles in hexadecimal (doubles as the 16 hex digits of their
// bit pattern, so that they cross the process boundary unchanged):
//
//   trace distStart distEnd sampleSpacing pulseWidth startLevel bscLevel
//         dataFlag calcMode segCount linShift traceKind gainMode sampleCount
//   row levelOffset firstIndex lastIndex countA countB countC baseline
//       countD scaleShift                        (MEAS_SEGMENT_CAPACITY rows)
//   levels <sampleCount hex words>
//   linear <sampleCount hex words>
//   then calls on that trace, each its name, its arguments and its results:
//   MeasLossLsa2pa approxMode m0 m1 | loss
//   MeasTotalReturnLoss m0 m1 | state returnLoss
//   MeasSpliceReturn approxMode m0 m1 m2 m3 m4 m5 | returned spliceLoss
//       reflectance saturated peakHeight lossBefore lossAfter slopeBefore
//       refLevelBefore slopeAfter refLevelAfter
//   MeasLossTORL approxMode m0 m1 | returned distance loss lossPerKm
//       satState returnLoss slope refLevel
//   MeasSaturation mode | level
//   e_log linear | level                          (the companion's two
//   e_cnvlin level | linear                        conversions, after the traces)
//   end callCount                                 (once, at the end)
#pragma once

#include <cstdint>

#include "platform/bit_cast.h"

namespace conformance {

inline constexpr char kTraceTag[] = "trace";
inline constexpr char kRowTag[] = "row";
inline constexpr char kLevelsTag[] = "levels";
inline constexpr char kLinearTag[] = "linear";
inline constexpr char kResultsTag[] = "|";
inline constexpr char kEndTag[] = "end";

inline constexpr char kLossLsa2pa[] = "MeasLossLsa2pa";
inline constexpr char kTotalReturnLoss[] = "MeasTotalReturnLoss";
inline constexpr char kSpliceReturn[] = "MeasSpliceReturn";
inline constexpr char kLossTORL[] = "MeasLossTORL";
inline constexpr char kSaturation[] = "MeasSaturation";
inline constexpr char kELog[] = "e_log";
inline constexpr char kECnvlin[] = "e_cnvlin";

// Every result record and out-parameter is filled with this byte before a
// call, so a field that the call leaves alone must be left alone by both
// builds. The double it makes (0xA5A5A5A5A5A5A5A5) is an ordinary number,
// not a NaN, so it cannot hide behind the NaN rule of the comparison.
inline constexpr unsigned char kResultFill = 0xA5;

inline std::uint64_t bitsOf(double value) noexcept { return meas::bitCast<std::uint64_t>(value); }
inline double doubleOf(std::uint64_t bits) noexcept { return meas::bitCast<double>(bits); }

// Bit-for-bit equality, except that every NaN equals every NaN.
inline bool sameDouble(std::uint64_t expected, std::uint64_t actual) noexcept {
    const double a = doubleOf(expected);
    const double b = doubleOf(actual);
    return expected == actual || (a != a && b != b);
}

}  // namespace conformance
