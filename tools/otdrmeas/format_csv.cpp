// Reports as CSV: one block per table, its header the stable field names.
#include <fmt/format.h>

#include "output_formats.h"

namespace otdrmeas {
namespace {

std::string quoted(const std::string& value) {
    if (value.find_first_of(",\"\n") == std::string::npos) return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

bool hasRaw(const Table& table, std::size_t column) {
    for (const auto& row : table.rows)
        if (std::holds_alternative<Measured>(row[column])) return true;
    return false;
}

}  // namespace

// Each table: a line "# <name>", the header "file,<keys>", then its rows;
// a Measured column gives two fields, key and key_raw; an absent value is
// an empty field. A blank line separates tables.
void writeCsv(std::ostream& out, const Report& report) {
    for (const Table& table : report.tables) {
        std::vector<bool> raw;
        out << "# " << table.name << "\nfile";
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            raw.push_back(hasRaw(table, c));
            out << ',' << table.columns[c].key;
            if (raw.back()) out << ',' << table.columns[c].key << "_raw";
        }
        out << '\n';
        for (const auto& row : table.rows) {
            out << quoted(report.file);
            for (std::size_t c = 0; c < table.columns.size(); ++c) {
                const Cell& cell = row[c];
                std::string value, rawValue;
                if (const auto* s = std::get_if<std::string>(&cell)) value = quoted(*s);
                if (const auto* i = std::get_if<std::int64_t>(&cell)) value = fmt::format("{}", *i);
                if (const auto* d = std::get_if<double>(&cell)) value = fmt::format("{}", *d);
                if (const auto* m = std::get_if<Measured>(&cell); m && m->value) {
                    value = fmt::format("{}", *m->value);
                    rawValue = fmt::format("{}", *m->raw);
                }
                out << ',' << value;
                if (raw[c]) out << ',' << rawValue;
            }
            out << '\n';
        }
        out << '\n';
    }
}

}  // namespace otdrmeas
