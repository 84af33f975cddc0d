// A limits file read with toml++ and applied field by field over its base.
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "acceptance/limit_fields.h"
#include "otdr/acceptance/limits.h"

// The parser is compiled here, in this one file, so that the library
// carries it and neither its users nor the WebAssembly build link another.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

namespace otdr {
namespace {

const char* typeName(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::table: return "a table";
        case toml::node_type::array: return "an array";
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "an integer";
        case toml::node_type::floating_point: return "a number";
        case toml::node_type::boolean: return "a boolean";
        default: return "a date or time";
    }
}

// The fields of one file applied to the limits, each error naming its line.
class Applier {
public:
    Applier(const std::string& file, Limits& limits) : file_(file), limits_(limits) {}

    void apply(const toml::table& root) {
        for (const auto& [key, node] : root) {
            const std::string name(key.str());
            if (name == "name" || name == "source" || name == "base") {
                const std::string text = stringOf(node, name);
                if (name == "name") limits_.name = text;
                if (name == "source") limits_.source = text;
                continue;
            }
            const toml::table& table = tableOf(node, name);
            if (const auto kind = eventFieldsOf(name)) {
                eventTable(table, name, *kind);
            } else if (name == "section") {
                sectionTable(table);
            } else if (name == "link") {
                linkTable(table);
            } else {
                fail(node, name,
                     "unknown table (a limits file has splice, connector, first_connector, "
                     "last_connector, section and link)");
            }
        }
        checkLengthRange(root);
    }

private:
    [[noreturn]] void fail(const toml::node& node, const std::string& field, const std::string& message) const {
        const auto& at = node.source().begin;
        throw LimitsError(file_, static_cast<int>(at.line), static_cast<int>(at.column), field, message);
    }

    std::string origin(const toml::node& node) const {
        return file_ + " line " + std::to_string(node.source().begin.line);
    }

    std::string stringOf(const toml::node& node, const std::string& field) const {
        const auto* text = node.as_string();
        if (!text) fail(node, field, std::string("a string expected, saw ") + typeName(node));
        return text->get();
    }

    const toml::table& tableOf(const toml::node& node, const std::string& field) const {
        const auto* table = node.as_table();
        if (!table) fail(node, field, std::string("a table expected, saw ") + typeName(node));
        return *table;
    }

    static bool isNone(const toml::node& node) {
        const auto* text = node.as_string();
        return text && text->get() == "none";
    }

    // A number in its unit, refused outside its range; empty for "none".
    std::optional<Limit> number(const toml::node& node, const std::string& field, const FieldRule& rule) const {
        if (isNone(node)) return std::nullopt;
        if (!node.is_number())
            fail(node, field,
                 std::string("a number") + (rule.unit.empty() ? "" : " of " + rule.unit) + " expected, saw " +
                     typeName(node) + " (\"none\" removes the limit)");
        const double value = node.value<double>().value_or(NAN);
        const std::optional<double> accepted = rule.accept(value);
        if (!accepted) fail(node, field, rule.range + ", saw " + numberText(value));
        return Limit{*accepted, origin(node)};
    }

    void set(std::optional<Limit>& slot, const toml::node& node, const std::string& field, const FieldRule& rule) {
        slot = number(node, field, rule);
    }

    void wavelengthTable(WavelengthLimits& limits, const toml::node& node, const std::string& field,
                         const FieldRule& rule) {
        if (isNone(node)) {
            limits.clear();
            return;
        }
        for (const auto& [key, entry] : tableOf(node, field)) {
            const std::string name(key.str());
            const std::string entryField = field + "." + name;
            const std::optional<int> nm = wavelengthOf(name);
            if (!nm) fail(entry, entryField, "a wavelength in nm from 600 to 1700 expected as the key");
            const std::optional<Limit> limit = number(entry, entryField, rule);
            if (limit)
                limits[*nm] = *limit;
            else
                limits.erase(*nm);
        }
    }

    void unknownField(const toml::node& node, const std::string& field, const std::string& fields) const {
        fail(node, field, "unknown field (" + fields + ")");
    }

    void eventTable(const toml::table& table, const std::string& name, EventKindFields kind) {
        EventLimits& limits = eventLimits(limits_, kind);
        for (const auto& [key, node] : table) {
            const std::string field = name + "." + std::string(key.str());
            if (key == "loss_max")
                set(limits.lossMax, node, field, lossRule());
            else if (key == "reflectance_max")
                set(limits.reflectanceMax, node, field, reflectanceRule());
            else
                unknownField(node, field, "[" + name + "] has loss_max and reflectance_max");
        }
    }

    void sectionTable(const toml::table& table) {
        for (const auto& [key, node] : table) {
            const std::string field = "section." + std::string(key.str());
            if (key == "attenuation_max") {
                wavelengthTable(limits_.attenuationMax, node, field, attenuationRule());
            } else if (key == "min_length") {
                const std::optional<Limit> length = number(node, field, lengthRule());
                limits_.sectionMinLength = length.value_or(Limit{0.0, origin(node)});
            } else {
                unknownField(node, field, "[section] has attenuation_max and min_length");
            }
        }
    }

    void linkTable(const toml::table& table) {
        for (const auto& [key, node] : table) {
            const std::string field = "link." + std::string(key.str());
            if (key == "loss_max")
                set(limits_.lossMax, node, field, lossRule());
            else if (key == "orl_min")
                set(limits_.orlMin, node, field, returnLossRule());
            else if (key == "length_min")
                set(limits_.lengthMin, node, field, lengthRule());
            else if (key == "length_max")
                set(limits_.lengthMax, node, field, lengthRule());
            else if (key == "budget")
                budgetTable(tableOf(node, field));
            else
                unknownField(node, field, "[link] has loss_max, orl_min, length_min, length_max and budget");
        }
    }

    void budgetTable(const toml::table& table) {
        LossBudget& budget = limits_.budget;
        for (const auto& [key, node] : table) {
            const std::string field = "link.budget." + std::string(key.str());
            if (key == "connector")
                set(budget.connector, node, field, lossRule());
            else if (key == "splice")
                set(budget.splice, node, field, lossRule());
            else if (key == "per_km")
                wavelengthTable(budget.perKm, node, field, attenuationRule());
            else if (key == "connectors")
                set(budget.connectors, node, field, countRule());
            else if (key == "splices")
                set(budget.splices, node, field, countRule());
            else
                unknownField(node, field, "[link.budget] has connector, splice, per_km, connectors and splices");
        }
    }

    // Checked once the file is applied, as the range may be made of the
    // base's bound and the file's: the fault is the file's bound.
    void checkLengthRange(const toml::table& root) const {
        if (!limits_.lengthMin || !limits_.lengthMax || limits_.lengthMin->value <= limits_.lengthMax->value) return;
        const toml::node* max = root.at_path("link.length_max").node();
        const toml::node* min = root.at_path("link.length_min").node();
        fail(max   ? *max
             : min ? *min
                   : root,
             max ? "link.length_max" : "link.length_min",
             "length_min (" + numberText(limits_.lengthMin->value) + " km) lies above length_max (" +
                 numberText(limits_.lengthMax->value) + " km)");
    }

    const std::string& file_;
    Limits& limits_;
};

// The table in effect at a line and the key written on it, to name the
// field of a syntax error: the parser reports where, not what.
std::string fieldAtLine(std::string_view text, std::size_t line) {
    std::istringstream lines{std::string(text)};
    std::string current, table;
    for (std::size_t n = 1; std::getline(lines, current) && n <= line; ++n) {
        const std::size_t first = current.find_first_not_of(" \t");
        if (first == std::string::npos || current[first] == '#') continue;
        if (current[first] == '[') {
            const std::size_t close = current.find(']', first);
            table = current.substr(first + 1, close == std::string::npos ? std::string::npos : close - first - 1);
            table.erase(0, table.find_first_not_of("[ \t"));
            table.erase(table.find_last_not_of("] \t") + 1);
            if (n == line) return table;
            continue;
        }
        if (n != line) continue;
        const std::size_t equals = current.find('=');
        std::string key = current.substr(first, equals == std::string::npos ? std::string::npos : equals - first);
        key.erase(key.find_last_not_of(" \t") + 1);
        return table.empty() ? key : table + "." + key;
    }
    return table;
}

toml::table parseDocument(std::string_view text, const std::string& file) {
    toml::parse_result parsed = toml::parse(text, std::string_view(file));
    if (!parsed) {
        const toml::parse_error& error = parsed.error();
        const auto& at = error.source().begin;
        throw LimitsError(file, static_cast<int>(at.line), static_cast<int>(at.column), fieldAtLine(text, at.line),
                          std::string(error.description()));
    }
    return std::move(parsed).table();
}

Limits applyDocument(const toml::table& root, const std::string& file, Limits limits) {
    Applier(file, limits).apply(root);
    return limits;
}

}  // namespace

Limits parseLimits(std::string_view text, const std::string& file, const Limits& base) {
    return applyDocument(parseDocument(text, file), file, base);
}

Limits readLimitsFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw LimitsError(path, 0, 0, "", "cannot read the limits file");
    std::ostringstream text;
    text << in.rdbuf();
    return readLimitsText(std::move(text).str(), path);
}

Limits readLimitsText(std::string_view content, const std::string& path) {
    const toml::table root = parseDocument(content, path);

    Limits base;
    base.layers = {};
    if (const toml::node* named = root.get("base")) {
        const auto* preset = named->as_string();
        const std::string baseName = preset ? preset->get() : std::string();
        const auto& at = named->source().begin;
        if (!preset)
            throw LimitsError(path, static_cast<int>(at.line), static_cast<int>(at.column), "base",
                              "a preset's name expected");
        if (baseName != "none") {
            try {
                base = presetLimits(baseName);
            } catch (const LimitsError& error) {
                throw LimitsError(path, static_cast<int>(at.line), static_cast<int>(at.column), "base", error.what());
            }
        }
    } else {
        base = presetLimits(kDefaultPreset);
    }
    base.name = path;
    base.layers.push_back(path);
    return applyDocument(root, path, std::move(base));
}

}  // namespace otdr
