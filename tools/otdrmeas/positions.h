// Marker positions: parsing "1234.5m", "12.3km" or a sample index, and the
// record's position-to-sample rule.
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

// The relative sample index of a position, by the rule of measqelm.h.
std::int64_t indexOfPosition(const TraceRecord& record, std::int32_t position);

// A position whose relative sample index is `index`.
std::int32_t positionOfIndex(const TraceRecord& record, std::int64_t index);

// The relative index of the last sample, that of distEnd.
std::int64_t lastIndex(const TraceRecord& record);

// Positions for people: metres below 10 km, else kilometres.
std::string formatPosition(std::int32_t position);

double positionToMetres(std::int32_t position);

}  // namespace otdrmeas
