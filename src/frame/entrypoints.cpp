// The exported functions: each hands its record to a measurement core.
#include "loss/sectionloss.h"
#include "loss/spliceloss.h"
#include "measqelm.h"
#include "platform/platform.h"
#include "reflect/saturation.h"
#include "returnloss/returnloss.h"

extern "C" {

// Gives MEAS_NO_VALUE when the marker check fails or both markers coincide. The result is the
// level at markers[1] minus that at markers[0], so swapping the markers flips the sign.
MEAS_REALIGN_STACK MEASQELM_API int32_t MEASQELM_CALL MeasLossLsa2pa(uint32_t approxMode, const int32_t* markers,
                                                                     const TraceRecord* trace) {
    return meas::sectionLossAlone(approxMode, markers, *trace);
}

MEAS_REALIGN_STACK MEASQELM_API uint16_t MEASQELM_CALL MeasTotalReturnLoss(const int32_t* markers,
                                                                           const TraceRecord* trace,
                                                                           int32_t* returnLoss) {
    // Zeroed because the core fills a whole record, of which just returnLoss and satState reach
    // the caller.
    LossResult result{};
    meas::totalReturnLoss(markers, *trace, result);
    *returnLoss = result.returnLoss;
    return result.satState;
}

MEAS_REALIGN_STACK MEASQELM_API int32_t MEASQELM_CALL MeasSpliceReturn(uint32_t approxMode, const int32_t* markers,
                                                                       const TraceRecord* trace, SpliceResult* result) {
    meas::measureEvent(approxMode, markers, *trace, *result);
    // The return is 0 even when the marker check fails; the failure shows in the fields of result.
    return 0;
}

MEAS_REALIGN_STACK MEASQELM_API int32_t MEASQELM_CALL MeasLossTORL(uint32_t approxMode, const int32_t* markers,
                                                                   const TraceRecord* trace, LossResult* result) {
    // Both calls share one record: sectionLoss leaves satState and returnLoss alone, and the next
    // call supplies them.
    meas::sectionLoss(approxMode, markers, *trace, *result);
    meas::totalReturnLoss(markers, *trace, *result);
    return 0;
}

MEAS_REALIGN_STACK MEASQELM_API int32_t MEASQELM_CALL MeasSaturation(uint32_t mode, const TraceRecord* trace) {
    // With a nonzero gainMode, mode is ignored.
    const meas::SaturationLevel level = trace->gainMode == 0 ? meas::saturationLevelFixed(mode, trace->segments[0])
                                                             : meas::saturationLevelShifted(*trace, trace->segments[0]);
    // An empty level becomes MEAS_NO_VALUE, since the return type is a plain integer.
    return level.value_or(MEAS_NO_VALUE);
}

}  // extern "C"
