// The fields of a limits file: the event tables, and each number's unit and range.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "otdr/acceptance/limits.h"

namespace otdr {

// The four event tables of a limits file.
enum class EventKindFields { splice, connector, firstConnector, lastConnector };

inline constexpr EventKindFields kEventTables[] = {EventKindFields::splice, EventKindFields::connector,
                                                   EventKindFields::firstConnector, EventKindFields::lastConnector};

// "splice", "connector", "first_connector", "last_connector".
const char* eventTableName(EventKindFields kind);
std::optional<EventKindFields> eventFieldsOf(std::string_view table);
EventLimits& eventLimits(Limits& limits, EventKindFields kind);
const EventLimits& eventLimits(const Limits& limits, EventKindFields kind);

// How a field's number is read: its unit, its range in words, and the
// value it stands for (a reflectance of either sign as its negative), or
// empty outside the range. Every number must be finite.
struct FieldRule {
    std::string unit;
    std::string range;
    std::optional<double> (*accept)(double);
};

FieldRule lossRule();         // dB, 0 to 100
FieldRule reflectanceRule();  // dB, magnitude 0 to 100, either sign
FieldRule attenuationRule();  // dB/km, 0 to 100
FieldRule returnLossRule();   // dB, 0 to 100
FieldRule lengthRule();       // km, 0 to 40000
FieldRule countRule();        // a whole number, 0 to 100000

// Every limit set, with its field's dotted path and unit, in the order of
// the file layout (see Limits); the minimum section length always.
using LimitVisitor = std::function<void(const std::string& field, Limit& limit, const std::string& unit)>;
void forEachLimit(Limits& limits, const LimitVisitor& visit);

// A wavelength key ("1310") as nm, 600 to 1700; empty for anything else.
std::optional<int> wavelengthOf(std::string_view key);

// A number for people, as short as it reads back the same ("0.3", "-35").
std::string numberText(double value);

}  // namespace otdr
