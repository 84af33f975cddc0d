// Section loss between two markers, by least-squares or two-point line.
#pragma once

#include <cstdint>

#include "frame/markers.h"
#include "linefit.h"
#include "measqelm.h"

namespace meas {

// Largest magnitude of a least-squares loss, and largest loss per km.
constexpr double kLossLimit = 99990.0;
constexpr std::int32_t kLossPerKmLimit = 99990;

// The low 16 bits of a mode slot select the line: 0 least squares.
inline bool selectsLeastSquares(std::uint32_t approxMode) noexcept { return (approxMode & 0xFFFFu) == 0; }

// Fills distance, loss and lossPerKm of `result`, and slope and refLevel when
// the markers pass the check. Never touches satState or returnLoss.
void sectionLoss(std::uint32_t approxMode, const std::int32_t* markers, const TraceRecord& trace,
                 LossResult& result) noexcept;

// The loss that sectionLoss writes, without the other fields: the slope
// alone of a least-squares line, no loss per km.
std::int32_t sectionLossAlone(std::uint32_t approxMode, const std::int32_t* markers, const TraceRecord& trace) noexcept;

// Fill refLevel, slope and loss from the least-squares line over nearIndex..farIndex.
void sectionLossFit(Index farIndex, Index nearIndex, const std::uint16_t* levels, LossResult& result) noexcept;

// The same from `line`, the least-squares line over nearIndex..farIndex
// that fitLine gave.
void sectionLossOfFit(const Line& line, Index farIndex, Index nearIndex, LossResult& result) noexcept;

// Fill loss, slope and refLevel from the samples at the two indices.
void sectionLossPoints(Index farIndex, Index nearIndex, const std::uint16_t* levels, LossResult& result) noexcept;

}  // namespace meas
