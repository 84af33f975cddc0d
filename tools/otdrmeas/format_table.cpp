// Reports as aligned text tables.
#include <algorithm>
#include <fmt/format.h>

#include "output_formats.h"

namespace otdrmeas {
namespace {

constexpr const char* kAbsent = "absent";

std::string cellText(const Cell& cell, const Column& column) {
    struct Visitor {
        const Column& column;
        std::string operator()(std::monostate) const { return kAbsent; }
        std::string operator()(const std::string& value) const { return value; }
        std::string operator()(std::int64_t value) const { return fmt::format("{}", value); }
        std::string operator()(double value) const { return fmt::format("{:.{}f}", value, column.decimals); }
        std::string operator()(const Measured& value) const {
            if (!value.value) return kAbsent;
            return fmt::format("{:.{}f}", *value.value, column.decimals);
        }
    };
    return std::visit(Visitor{column}, cell);
}

std::string headerText(const Column& column) {
    return column.unit.empty() ? column.label : fmt::format("{} [{}]", column.label, column.unit);
}

void writeVertical(std::ostream& out, const Table& table) {
    std::size_t width = 0;
    for (const Column& column : table.columns) width = std::max(width, column.label.size());
    for (const auto& row : table.rows) {
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const Column& column = table.columns[c];
            std::string value = cellText(row[c], column);
            const auto* measured = std::get_if<Measured>(&row[c]);
            const bool absent = std::holds_alternative<std::monostate>(row[c]) || (measured && !measured->value);
            if (!absent && !column.unit.empty()) value += " " + column.unit;
            if (measured && measured->raw) value = fmt::format("{:<20} ({})", value, *measured->raw);
            out << fmt::format("  {:<{}}  {}\n", column.label, width, value);
        }
    }
}

void writeWide(std::ostream& out, const Table& table) {
    std::vector<std::size_t> widths;
    for (const Column& column : table.columns) widths.push_back(headerText(column).size());
    std::vector<std::vector<std::string>> texts;
    for (const auto& row : table.rows) {
        auto& line = texts.emplace_back();
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            line.push_back(cellText(row[c], table.columns[c]));
            widths[c] = std::max(widths[c], line.back().size());
        }
    }
    std::string header, rule;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        header += fmt::format("{}{:>{}}", c ? "  " : "  ", headerText(table.columns[c]), widths[c]);
        rule += fmt::format("  {}", std::string(widths[c], '-'));
    }
    out << header << '\n' << rule << '\n';
    for (const auto& line : texts) {
        for (std::size_t c = 0; c < line.size(); ++c) out << fmt::format("  {:>{}}", line[c], widths[c]);
        out << '\n';
    }
}

}  // namespace

void writeTable(std::ostream& out, const Report& report) {
    if (!report.file.empty()) out << report.file << '\n';
    for (const Table& table : report.tables) {
        out << '\n' << table.title << '\n';
        if (table.rows.empty()) {
            out << "  (none)\n";
            continue;
        }
        table.vertical ? writeVertical(out, table) : writeWide(out, table);
    }
    if (!report.notes.empty()) out << '\n';
    for (const std::string& note : report.notes) out << note << '\n';
}

}  // namespace otdrmeas
