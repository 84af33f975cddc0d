// Positions on a trace record (0.01 m) and the record's position-to-sample rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "measqelm.h"

namespace otdr {

// The relative sample index of a position, by the library's rule: the
// position's absolute sample (its remainder rounding up from half the
// spacing) less that of distStart. Needs sampleSpacing > 0.
std::int64_t indexOfPosition(const TraceRecord& record, std::int32_t position);

// A position whose relative sample index is `index`: distStart + index *
// sampleSpacing, moved by one sample where distStart off the spacing's grid
// would make the rounding rule land on the neighbour; clamped to 32 bits.
std::int32_t positionOfIndex(const TraceRecord& record, std::int64_t index);

// The relative index of the last sample, that of distEnd.
std::int64_t lastIndex(const TraceRecord& record);

// A position in metres, rounded to the nearest 0.01 m and clamped to 32 bits.
std::int32_t positionOfMetres(double metres);

double positionToMetres(std::int32_t position);

// A marker given in metres as the position it names (rounded to the nearest
// 0.01 m), or empty when that lies outside distStart..distEnd or the number
// is not finite. Metres are in the record's own origin, as the positions.
std::optional<std::int32_t> markerAtMetres(const TraceRecord& record, double metres);

// A marker given as a relative sample index as its position (see
// positionOfIndex), or empty when that position lies outside
// distStart..distEnd (the last sample's can, when distEnd is off the
// spacing's grid). Needs sampleSpacing > 0.
std::optional<std::int32_t> markerAtIndex(const TraceRecord& record, std::int64_t index);

// Positions for people: "1234.56 m" below 10 km, else "12.3456 km".
std::string formatPosition(std::int32_t position);

}  // namespace otdr
