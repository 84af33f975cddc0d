// Limits for people and programs: errors, the wavelength rule and the list of limits set.
#include "otdr/acceptance/limits.h"

#include <cmath>

#include "acceptance/limit_fields.h"

namespace otdr {
namespace {

std::string describeError(const std::string& file, int line, int column, const std::string& field,
                          const std::string& message) {
    std::string text = file;
    if (line > 0) text += " line " + std::to_string(line);
    if (column > 0) text += ", column " + std::to_string(column);
    if (!field.empty()) text += ": " + field;
    return text + ": " + message;
}

// A wavelength's limits within this many nm of a laser's stand for it:
// nominal bands lie 60 nm apart and more, but 1300 and 1310 nm.
constexpr double kWavelengthReach = 25.0;

}  // namespace

LimitsError::LimitsError(std::string file_, int line_, int column_, std::string field_, const std::string& message)
    : std::runtime_error(describeError(file_, line_, column_, field_, message)),
      file(std::move(file_)),
      line(line_),
      column(column_),
      field(std::move(field_)) {}

std::optional<std::pair<int, Limit>> limitAtWavelength(const WavelengthLimits& limits, double wavelengthNm) {
    std::optional<std::pair<int, Limit>> nearest;
    double nearestDistance = kWavelengthReach;
    for (const auto& [nm, limit] : limits) {
        const double distance = std::abs(wavelengthNm - nm);
        // The map runs from the shorter wavelength: of two as near, it stays.
        if (distance <= kWavelengthReach && (!nearest || distance < nearestDistance)) {
            nearest = {nm, limit};
            nearestDistance = distance;
        }
    }
    return nearest;
}

std::vector<LimitEntry> limitEntries(const Limits& limits) {
    std::vector<LimitEntry> entries;
    // Visiting only reads; the visitor takes the limits it may change.
    forEachLimit(const_cast<Limits&>(limits), [&](const std::string& field, Limit& limit, const std::string& unit) {
        entries.push_back({field, limit.value, unit, limit.origin});
    });
    return entries;
}

}  // namespace otdr
