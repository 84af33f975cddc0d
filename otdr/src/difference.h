// Our value less the file's, in dB, from two record integers in 0.001 dB.
#pragma once

#include <cstdint>
#include <optional>

namespace otdr {

// `sign` -1 turns the record's positive magnitudes (reflectance) into the
// difference of the signed dB values people read.
inline std::optional<double> differenceDb(std::optional<std::int32_t> measured, std::optional<std::int32_t> file,
                                          double sign = 1.0) {
    if (!measured || !file) return std::nullopt;
    return sign * static_cast<double>(std::int64_t{*measured} - *file) / 1000.0;
}

}  // namespace otdr
