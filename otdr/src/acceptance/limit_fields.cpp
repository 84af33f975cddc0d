// The fields of a limits file: the event tables, and each number's unit and range.
#include "acceptance/limit_fields.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace otdr {
namespace {

std::optional<double> within(double value, double low, double high) {
    if (!(value >= low && value <= high)) return std::nullopt;  // NaN fails too
    return value;
}

std::optional<double> decibels(double value) { return within(value, 0.0, 100.0); }

std::optional<double> reflectance(double value) {
    const std::optional<double> magnitude = within(std::abs(value), 0.0, 100.0);
    if (!magnitude) return std::nullopt;
    return -*magnitude;
}

std::optional<double> kilometres(double value) { return within(value, 0.0, 40000.0); }

std::optional<double> count(double value) {
    if (!within(value, 0.0, 100000.0) || std::floor(value) != value) return std::nullopt;
    return value;
}

}  // namespace

const char* eventTableName(EventKindFields kind) {
    switch (kind) {
        case EventKindFields::splice: return "splice";
        case EventKindFields::connector: return "connector";
        case EventKindFields::firstConnector: return "first_connector";
        case EventKindFields::lastConnector: return "last_connector";
    }
    return "event";
}

std::optional<EventKindFields> eventFieldsOf(std::string_view table) {
    for (const EventKindFields kind : kEventTables)
        if (table == eventTableName(kind)) return kind;
    return std::nullopt;
}

EventLimits& eventLimits(Limits& limits, EventKindFields kind) {
    switch (kind) {
        case EventKindFields::splice: return limits.splice;
        case EventKindFields::connector: return limits.connector;
        case EventKindFields::firstConnector: return limits.firstConnector;
        case EventKindFields::lastConnector: return limits.lastConnector;
    }
    return limits.splice;
}

const EventLimits& eventLimits(const Limits& limits, EventKindFields kind) {
    return eventLimits(const_cast<Limits&>(limits), kind);
}

FieldRule lossRule() { return {"dB", "a loss from 0 to 100 dB", decibels}; }
FieldRule reflectanceRule() { return {"dB", "a reflectance from -100 to 0 dB", reflectance}; }
FieldRule attenuationRule() { return {"dB/km", "an attenuation from 0 to 100 dB/km", decibels}; }
FieldRule returnLossRule() { return {"dB", "a return loss from 0 to 100 dB", decibels}; }
FieldRule lengthRule() { return {"km", "a length from 0 to 40000 km", kilometres}; }
FieldRule countRule() { return {"", "a whole number from 0 to 100000", count}; }

void forEachLimit(Limits& limits, const LimitVisitor& visit) {
    const auto one = [&](const std::string& field, std::optional<Limit>& limit, const std::string& unit) {
        if (limit) visit(field, *limit, unit);
    };
    const auto byWavelength = [&](const std::string& field, WavelengthLimits& table, const std::string& unit) {
        for (auto& [nm, limit] : table) visit(field + "." + std::to_string(nm), limit, unit);
    };
    for (const EventKindFields kind : kEventTables) {
        const std::string table = eventTableName(kind);
        one(table + ".loss_max", eventLimits(limits, kind).lossMax, "dB");
        one(table + ".reflectance_max", eventLimits(limits, kind).reflectanceMax, "dB");
    }
    byWavelength("section.attenuation_max", limits.attenuationMax, "dB/km");
    visit("section.min_length", limits.sectionMinLength, "km");
    one("link.loss_max", limits.lossMax, "dB");
    one("link.orl_min", limits.orlMin, "dB");
    one("link.length_min", limits.lengthMin, "km");
    one("link.length_max", limits.lengthMax, "km");
    one("link.budget.connector", limits.budget.connector, "dB");
    one("link.budget.splice", limits.budget.splice, "dB");
    byWavelength("link.budget.per_km", limits.budget.perKm, "dB/km");
    one("link.budget.connectors", limits.budget.connectors, "");
    one("link.budget.splices", limits.budget.splices, "");
}

std::optional<int> wavelengthOf(std::string_view key) {
    int nm = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), nm);
    if (error != std::errc() || end != key.data() + key.size() || nm < 600 || nm > 1700) return std::nullopt;
    return nm;
}

// The fewest significant digits that read back as the same double (the
// floating-point to_chars is not in every standard library built for).
std::string numberText(double value) {
    char text[32];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

}  // namespace otdr
