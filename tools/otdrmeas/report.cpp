// Cells of a report from the record's integers.
#include "report.h"

#include <cmath>

namespace otdrmeas {
namespace {

// The value a record integer stands for: the integer divided by its units
// per unit, so that the double is the one nearest to that decimal (-59934
// thousandths is -59.934, where multiplying by 0.001 gives
// -59.934000000000005) and prints as it.
Cell scaled(std::optional<std::int32_t> raw, double perUnit, double sign = 1.0) {
    if (!raw) return Measured{};
    return Measured{sign * *raw / perUnit, *raw};
}

}  // namespace

Cell levelDb(std::optional<std::int32_t> levelUnits) { return scaled(levelUnits, 1000.0); }
Cell reflectanceDb(std::optional<std::int32_t> dB10Units) { return scaled(dB10Units, 1000.0, -1.0); }
Cell returnLossDb(std::optional<std::int32_t> dB10Units) { return scaled(dB10Units, 1000.0); }
Cell perKmDb(std::optional<std::int32_t> perKmUnits) { return scaled(perKmUnits, 1000.0); }
Cell metres(std::optional<std::int32_t> position) { return scaled(position, 100.0); }

Cell number(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return {};
    return *value;
}

Cell text(std::string value) { return value; }

}  // namespace otdrmeas
