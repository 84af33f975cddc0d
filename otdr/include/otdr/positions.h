// Positions on a trace record (0.01 m) and the record's position-to-sample rule.
#pragma once

#include <cstdint>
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

// Positions for people: "1234.56 m" below 10 km, else "12.3456 km".
std::string formatPosition(std::int32_t position);

}  // namespace otdr
