// Why a measurement has no value (MEAS_NO_VALUE), in words for people.
#pragma once

#include <string>

#include "measqelm.h"
#include "otdr/measure/measurements.h"

namespace otdr {

// Each reason is a short phrase ("beyond the limit", "marker outside the
// trace", ...) derived from the library's documented conditions for
// MEAS_NO_VALUE, checked in the order the library checks them; the string
// is empty where the result has a value.

struct SectionReasons {
    std::string loss;
    std::string lossPerKm;
    std::string returnLoss;
};

// sectionReasons: for a measureSection result.
SectionReasons sectionReasons(const TraceRecord& record, const SectionMeasurement& section);

// returnLossReason: for a measureReturnLoss result between near and far.
std::string returnLossReason(const TraceRecord& record, std::int32_t near, std::int32_t far,
                             const ReturnLossMeasurement& measured);

struct EventReasons {
    std::string spliceLoss;
    std::string reflectance;
    std::string peakHeight;
    std::string lossBefore;
    std::string lossAfter;
};

// eventReasons: for a measureEvent result.
EventReasons eventReasons(const TraceRecord& record, const EventMeasurement& event);

}  // namespace otdr
