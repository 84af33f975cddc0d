// A limits file read with toml++ and applied field by field over its base.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "acceptance/limit_fields.h"
#include "otdr/acceptance/limits.h"

// The parser is compiled here, in this one file, so that the library
// carries it and neither its users nor the WebAssembly build link another.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

namespace otdr {
namespace {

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

// The text toml++ reads: ASCII only. toml++ 3.3 reaches a path it
// declares unreachable when it asks whether a character that is not ASCII
// is whitespace, which it does outside strings and, parsing a malformed
// line, within what was meant as one (U+00E9 before `=`, or in a string
// after a stray digit). So every such character is refused outside a
// comment or a string, turned into its escape (\uXXXX) in a basic string,
// which toml++ decodes back, and into '?' in a comment; a literal or
// multi-line string may hold only ASCII. `columns` gives each line's
// columns in the file for those of the text, so that errors name the
// file's own.
struct ParserText {
    std::string ascii;
    std::vector<std::vector<int>> columns;  // [line - 1][column - 1 of the text] -> column in the file
};

// The code point of the UTF-8 sequence at `at` and its length, or empty
// where the bytes there are no such sequence.
std::optional<std::pair<char32_t, std::size_t>> utf8At(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || at + length > text.size()) return std::nullopt;
    char32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (byte(at + k) & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return std::pair{code, length};
}

std::string escapeOf(char32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, code > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(code));
    return text;
}

ParserText parserText(std::string_view text, const std::string& file) {
    enum class In { code, comment, basic, literal, multiLineBasic, multiLineLiteral } in = In::code;
    ParserText out;
    out.columns.emplace_back();
    int line = 1, column = 0;
    const auto refuse = [&](const char* why) {
        throw LimitsError(file, line, column, fieldAtLine(text, static_cast<std::size_t>(line)), why);
    };
    const auto put = [&](std::string_view piece) {
        out.ascii += piece;
        out.columns.back().insert(out.columns.back().end(), piece.size(), column);
    };
    for (std::size_t k = 0; k < text.size();) {
        const char c = text[k];
        ++column;
        if (c == '\n') {
            out.ascii += c;
            out.columns.emplace_back();
            ++line;
            column = 0;
            if (in == In::comment || in == In::basic || in == In::literal) in = In::code;
            ++k;
            continue;
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            const auto decoded = utf8At(text, k);
            if (!decoded) refuse("bytes that are not UTF-8");
            if (in == In::comment)
                put("?");
            else if (in == In::basic)
                put(escapeOf(decoded->first));
            else
                refuse(in == In::code ? "a character that is not ASCII outside a comment or a string"
                                      : "a character that is not ASCII in a literal or multi-line string "
                                        "(write it in a \"basic string\")");
            k += decoded->second;
            continue;
        }
        const bool triple = text.substr(k, 3) == std::string(3, c);
        std::size_t taken = 1;
        switch (in) {
            case In::code:
                if (c == '#') in = In::comment;
                if (c == '"') in = triple ? In::multiLineBasic : In::basic;
                if (c == '\'') in = triple ? In::multiLineLiteral : In::literal;
                if (triple && (c == '"' || c == '\'')) taken = 3;
                break;
            case In::comment: break;
            case In::basic:
            case In::multiLineBasic:
                if (c == '\\' && k + 1 < text.size() && text[k + 1] != '\n' &&
                    static_cast<unsigned char>(text[k + 1]) < 0x80)
                    taken = 2;  // an escape's second character is its own
                else if (in == In::basic && c == '"')
                    in = In::code;
                else if (triple && c == '"')
                    in = In::code, taken = 3;
                break;
            case In::literal:
                if (c == '\'') in = In::code;
                break;
            case In::multiLineLiteral:
                if (triple && c == '\'') in = In::code, taken = 3;
                break;
        }
        put(text.substr(k, taken));
        column += static_cast<int>(taken) - 1;
        k += taken;
    }
    return out;
}

// The column in the file of a column of the text toml++ read.
int fileColumn(const ParserText& text, std::size_t line, std::size_t column) {
    if (line == 0 || line > text.columns.size()) return static_cast<int>(column);
    const std::vector<int>& columns = text.columns[line - 1];
    if (column == 0) return 0;
    if (column > columns.size())
        return columns.empty() ? static_cast<int>(column) : columns.back() + static_cast<int>(column - columns.size());
    return columns[column - 1];
}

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
    Applier(const std::string& file, const ParserText& text, Limits& limits)
        : file_(file), text_(text), limits_(limits) {}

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
        throw LimitsError(file_, static_cast<int>(at.line), fileColumn(text_, at.line, at.column), field, message);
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
    const ParserText& text_;
    Limits& limits_;
};

// The document and, for the places of its nodes, the text toml++ read.
struct Document {
    ParserText text;
    toml::table root;
};

Document parseDocument(std::string_view text, const std::string& file) {
    Document document{parserText(text, file), {}};
    toml::parse_result parsed = toml::parse(std::string_view(document.text.ascii), std::string_view(file));
    if (!parsed) {
        const toml::parse_error& error = parsed.error();
        const auto& at = error.source().begin;
        throw LimitsError(file, static_cast<int>(at.line), fileColumn(document.text, at.line, at.column),
                          fieldAtLine(text, at.line), std::string(error.description()));
    }
    document.root = std::move(parsed).table();
    return document;
}

Limits applyDocument(const Document& document, const std::string& file, Limits limits) {
    Applier(file, document.text, limits).apply(document.root);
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
    const Document document = parseDocument(content, path);
    const toml::table& root = document.root;

    Limits base;
    base.layers = {};
    if (const toml::node* named = root.get("base")) {
        const auto* preset = named->as_string();
        const std::string baseName = preset ? preset->get() : std::string();
        const auto& at = named->source().begin;
        const int line = static_cast<int>(at.line), column = fileColumn(document.text, at.line, at.column);
        if (!preset) throw LimitsError(path, line, column, "base", "a preset's name expected");
        if (baseName != "none") {
            try {
                base = presetLimits(baseName);
            } catch (const LimitsError& error) {
                throw LimitsError(path, line, column, "base", error.what());
            }
        }
    } else {
        base = presetLimits(kDefaultPreset);
    }
    base.name = path;
    base.layers.push_back(path);
    return applyDocument(document, path, std::move(base));
}

}  // namespace otdr
