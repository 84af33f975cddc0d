// Why a measurement has no value: the library's conditions for MEAS_NO_VALUE, in its order.
#include "otdr/measure/no_value_reasons.h"

#include <algorithm>
#include <initializer_list>

#include "otdr/trace/positions.h"

namespace otdr {
namespace {

constexpr char kBeyondLimit[] = "beyond the limit";

// The checks every function makes of the record and its markers first.
std::string recordReason(const TraceRecord& record, std::initializer_list<std::int32_t> positions) {
    if (record.dataFlag == 0) return "no data in the trace";
    if (record.sampleSpacing <= 0) return "no sample spacing";
    const bool outside = std::any_of(positions.begin(), positions.end(), [&](std::int32_t position) {
        return position < record.distStart || position > record.distEnd;
    });
    if (outside) return "marker outside the trace";
    return {};
}

std::string reasonFor(std::int32_t value, std::string reason) {
    if (value != MEAS_NO_VALUE) return {};
    return reason.empty() ? kBeyondLimit : reason;
}

// The near index's limit of the return loss: its integration starts at most
// this many samples into the trace.
constexpr std::int64_t kReturnLossNearLimit = 50000;

std::string returnLossConditions(const TraceRecord& record, std::int32_t near, std::int32_t far) {
    std::string reason = recordReason(record, {near, far});
    if (!reason.empty()) return reason;
    if (record.pulseWidth <= 0) return "no pulse width";
    const std::int64_t nearIndex = indexOfPosition(record, near);
    if (nearIndex >= indexOfPosition(record, far)) return "near marker not before the far marker";
    if (nearIndex < 0 || nearIndex > kReturnLossNearLimit) return "near marker beyond sample 50000";
    if (record.segCount < 1 || nearIndex < record.segments[0].firstIndex) return "no segment at the near marker";
    return {};
}

std::uint16_t levelAt(const TraceRecord& record, std::int32_t position) {
    return record.levels[indexOfPosition(record, position)];
}

}  // namespace

SectionReasons sectionReasons(const TraceRecord& record, const SectionMeasurement& section) {
    const LossResult& r = section.result;
    std::string loss = recordReason(record, {section.near, section.far});
    if (loss.empty() && section.near == section.far) loss = "markers on one position";
    SectionReasons reasons;
    reasons.loss = reasonFor(r.loss, loss);
    reasons.lossPerKm = reasonFor(r.lossPerKm, r.loss == MEAS_NO_VALUE ? "no section loss" : "");
    reasons.returnLoss = reasonFor(r.returnLoss, returnLossConditions(record, section.near, section.far));
    return reasons;
}

std::string returnLossReason(const TraceRecord& record, std::int32_t near, std::int32_t far,
                             const ReturnLossMeasurement& measured) {
    return reasonFor(measured.returnLoss, returnLossConditions(record, near, far));
}

EventReasons eventReasons(const TraceRecord& record, const EventMeasurement& event) {
    const EventMarkers& m = event.markers;
    const SpliceResult& r = event.result;
    const std::string common = recordReason(record, {m[0], m[1], m[2], m[3], m[4], m[5]});
    EventReasons reasons;
    reasons.spliceLoss = reasonFor(r.spliceLoss, common);
    reasons.lossBefore = reasonFor(r.lossBefore, common);
    reasons.lossAfter = reasonFor(r.lossAfter, common);
    if (!common.empty()) {
        reasons.reflectance = reasonFor(r.reflectance, common);
        reasons.peakHeight = reasonFor(r.peakHeight, common);
        return reasons;
    }
    const bool peakAbove = levelAt(record, m[5]) > levelAt(record, m[0]);
    reasons.reflectance = reasonFor(r.reflectance, peakAbove ? "" : "peak not above the event");
    reasons.peakHeight = reasonFor(r.peakHeight, record.dataFlag != 1 ? "the trace gives no peak heights"
                                                 : peakAbove          ? ""
                                                                      : "peak below the event");
    return reasons;
}

}  // namespace otdr
