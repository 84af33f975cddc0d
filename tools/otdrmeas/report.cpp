// Cells of a report from the record's integers.
#include "report.h"

#include <cmath>

namespace otdrmeas {
namespace {

Cell scaled(std::optional<std::int32_t> raw, double factor) {
    if (!raw) return Measured{};
    return Measured{*raw * factor, *raw};
}

}  // namespace

Cell levelDb(std::optional<std::int32_t> levelUnits) { return scaled(levelUnits, 0.001); }
Cell reflectanceDb(std::optional<std::int32_t> dB10Units) { return scaled(dB10Units, -0.001); }
Cell returnLossDb(std::optional<std::int32_t> dB10Units) { return scaled(dB10Units, 0.001); }
Cell perKmDb(std::optional<std::int32_t> perKmUnits) { return scaled(perKmUnits, 0.001); }
Cell metres(std::optional<std::int32_t> position) { return scaled(position, 0.01); }

Cell number(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return {};
    return *value;
}

Cell text(std::string value) { return value; }

}  // namespace otdrmeas
