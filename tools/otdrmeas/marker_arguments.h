// Marker arguments of the command line: "1234.5m", "12.3km" or a sample index.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "measqelm.h"

namespace otdrmeas {

// A mistake in what the user asked for: one line on stderr, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The position (0.01 m units, the record's own origin) that a marker
// argument names: metres with "m", kilometres with "km", or a plain integer
// as a sample index counted from the first sample. Throws UsageError for an
// unknown unit, a malformed number or a marker outside the trace.
std::int32_t parseMarker(const std::string& text, const TraceRecord& record);

}  // namespace otdrmeas
