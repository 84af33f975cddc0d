// The link's end-to-end loss and return loss, measured on the trace.
#pragma once

#include <cstdint>
#include <optional>

#include "otdr/measurements.h"
#include "sorfile/sor.h"

namespace otdr {

struct LinkSummary {
    std::optional<std::int32_t> endToEndLoss;  // level units, two-point between the file's end-to-end markers
    std::int32_t endToEndFrom = 0;             // positions the loss was measured between
    std::int32_t endToEndTo = 0;
    ReturnLossMeasurement orl;  // between the file's ORL markers (or the end-to-end ones)
    std::int32_t orlFrom = 0;
    std::int32_t orlTo = 0;
};

// summariseLink: the link measured at the file's own summary markers,
// clamped to the trace.
LinkSummary summariseLink(const sor::MappedTrace& trace);

}  // namespace otdr
