// Reports as JSON, with every report's tables under their stable names.
#include <nlohmann/json.hpp>
#include <string_view>

#include "output_formats.h"

namespace otdrmeas {
namespace {

nlohmann::ordered_json rowJson(const Table& table, const std::vector<Cell>& row) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        const std::string& key = table.columns[c].key;
        const Cell& cell = row[c];
        if (const auto* s = std::get_if<std::string>(&cell))
            object[key] = *s;
        else if (const auto* i = std::get_if<std::int64_t>(&cell))
            object[key] = *i;
        else if (const auto* d = std::get_if<double>(&cell))
            object[key] = *d;
        else if (const auto* m = std::get_if<Measured>(&cell)) {
            object[key] = m->value ? nlohmann::ordered_json(*m->value) : nlohmann::ordered_json();
            object[key + "_raw"] = m->raw ? nlohmann::ordered_json(*m->raw) : nlohmann::ordered_json();
        } else {
            object[key] = nullptr;
        }
    }
    return object;
}

nlohmann::ordered_json reportJson(const Report& report) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["command"] = report.command;
    if (!report.file.empty()) object["file"] = report.file;
    for (const Table& table : report.tables) {
        if (table.vertical && table.rows.size() == 1) {
            object[table.name] = rowJson(table, table.rows.front());
            continue;
        }
        auto& rows = object[table.name] = nlohmann::ordered_json::array();
        for (const auto& row : table.rows) rows.push_back(rowJson(table, row));
    }
    return object;
}

// Writes `text` with `indent` before each line after the first, and before
// the first too when `first` is set.
void writeIndented(std::ostream& out, std::string_view text, std::string_view indent, bool first) {
    if (first) out << indent;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        out << text.substr(start, end == std::string_view::npos ? end : end + 1 - start);
        if (end == std::string_view::npos) return;
        out << indent;
        start = end + 1;
    }
}

}  // namespace

void writeJson(std::ostream& out, const Report& report) { out << reportJson(report).dump(2); }

void writeJsonDocument(std::ostream& out, const std::string& key, const std::vector<Report>& reports,
                       const std::vector<Table>& tables) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    auto& list = document[key] = nlohmann::ordered_json::array();
    for (const Report& report : reports) list.push_back(reportJson(report));
    for (const Table& table : tables) {
        auto& rows = document[table.name] = nlohmann::ordered_json::array();
        for (const auto& row : table.rows) rows.push_back(rowJson(table, row));
    }
    out << document.dump(2) << '\n';
}

// Several reports (events over many files) form {"files": [...],
// "summary": {...}}, laid out as nlohmann's dump with an indent of 2 lays
// out that document: each report nested one level deeper is its own dump
// with every line indented further (a dump holds a line break only between
// values: control characters in strings are escaped).
void writeJsonFiles(std::ostream& out, const std::vector<std::string>& reports, const std::string* summary) {
    out << "{\n  \"files\": [";
    for (std::size_t i = 0; i < reports.size(); ++i) {
        out << (i ? ",\n" : "\n");
        writeIndented(out, reports[i], "    ", true);
    }
    out << (reports.empty() ? "]" : "\n  ]");
    if (summary) {
        out << ",\n  \"summary\": ";
        writeIndented(out, *summary, "  ", false);
    }
    out << "\n}\n";
}

}  // namespace otdrmeas
