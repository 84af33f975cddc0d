// The results of all five exported functions on one record, compared bit for bit.
#pragma once

#include <bit>
#include <cstdint>
#include <ostream>

#include "measqelm.h"

namespace meastest {

// What the caller had in the doubles of a result record before the call: a
// failed check must leave it there.
constexpr double kUntouchedDouble = -1234.5;

struct EntryPointResults {
    std::int32_t loss;          // MeasLossLsa2pa on the pair
    std::uint16_t returnState;  // MeasTotalReturnLoss on the pair
    std::int32_t returnLoss;
    LossResult lossAndReturn;  // MeasLossTORL on the pair
    SpliceResult event;        // MeasSpliceReturn on the six event markers
    std::int32_t saturation;   // MeasSaturation with the record's calcMode
};

// Calls every exported function once: `pair` holds two positions (far,
// near), `eventMarkers` six. They may be one array.
inline EntryPointResults measureAll(std::uint32_t approxMode, const std::int32_t* pair,
                                    const std::int32_t* eventMarkers, const TraceRecord* trace) {
    EntryPointResults r{};
    r.loss = MeasLossLsa2pa(approxMode, pair, trace);
    r.returnState = MeasTotalReturnLoss(pair, trace, &r.returnLoss);
    r.lossAndReturn.slope = r.lossAndReturn.refLevel = kUntouchedDouble;
    MeasLossTORL(approxMode, pair, trace, &r.lossAndReturn);
    r.event.slopeBefore = r.event.refLevelBefore = r.event.slopeAfter = r.event.refLevelAfter = kUntouchedDouble;
    MeasSpliceReturn(approxMode, eventMarkers, trace, &r.event);
    r.saturation = MeasSaturation(trace->calcMode, trace);
    return r;
}

// Doubles compare as bit patterns, so that a NaN equals the same NaN.
inline bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

inline bool operator==(const LossResult& a, const LossResult& b) {
    return a.distance == b.distance && a.loss == b.loss && a.lossPerKm == b.lossPerKm && a.satState == b.satState &&
           a.returnLoss == b.returnLoss && sameBits(a.slope, b.slope) && sameBits(a.refLevel, b.refLevel);
}

inline bool operator==(const SpliceResult& a, const SpliceResult& b) {
    return a.spliceLoss == b.spliceLoss && a.reflectance == b.reflectance && a.saturated == b.saturated &&
           a.peakHeight == b.peakHeight && a.lossBefore == b.lossBefore && a.lossAfter == b.lossAfter &&
           sameBits(a.slopeBefore, b.slopeBefore) && sameBits(a.refLevelBefore, b.refLevelBefore) &&
           sameBits(a.slopeAfter, b.slopeAfter) && sameBits(a.refLevelAfter, b.refLevelAfter);
}

inline bool operator==(const EntryPointResults& a, const EntryPointResults& b) {
    return a.loss == b.loss && a.returnState == b.returnState && a.returnLoss == b.returnLoss &&
           a.lossAndReturn == b.lossAndReturn && a.event == b.event && a.saturation == b.saturation;
}

inline std::ostream& operator<<(std::ostream& out, const EntryPointResults& r) {
    const LossResult& l = r.lossAndReturn;
    const SpliceResult& e = r.event;
    return out << "{loss " << r.loss << ", return " << r.returnState << '/' << r.returnLoss << ", TORL {" << l.distance
               << ' ' << l.loss << ' ' << l.lossPerKm << ' ' << l.satState << ' ' << l.returnLoss << ' ' << l.slope
               << ' ' << l.refLevel << "}, event {" << e.spliceLoss << ' ' << e.reflectance << ' ' << e.saturated << ' '
               << e.peakHeight << ' ' << e.lossBefore << ' ' << e.lossAfter << ' ' << e.slopeBefore << ' '
               << e.refLevelBefore << ' ' << e.slopeAfter << ' ' << e.refLevelAfter << "}, saturation " << r.saturation
               << '}';
}

}  // namespace meastest
