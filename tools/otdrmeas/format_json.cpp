// Reports as JSON, with every report's tables under their stable names.
#include <nlohmann/json.hpp>

#include "output_formats.h"

namespace otdrmeas {
namespace {

nlohmann::ordered_json rowJson(const Table& table, const std::vector<Cell>& row) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        const std::string& key = table.columns[c].key;
        const Cell& cell = row[c];
        if (const auto* s = std::get_if<std::string>(&cell)) object[key] = *s;
        else if (const auto* i = std::get_if<std::int64_t>(&cell)) object[key] = *i;
        else if (const auto* d = std::get_if<double>(&cell)) object[key] = *d;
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

}  // namespace

// One report is an object; several (events over many files) are
// {"files": [...], "summary": {...}}.
void writeJson(std::ostream& out, const std::vector<Report>& reports, const Report* summary) {
    nlohmann::ordered_json document;
    if (reports.size() == 1 && !summary) {
        document = reportJson(reports.front());
    } else {
        document["files"] = nlohmann::ordered_json::array();
        for (const Report& report : reports) document["files"].push_back(reportJson(report));
        if (summary) document["summary"] = reportJson(*summary);
    }
    out << document.dump(2) << '\n';
}

void writeReports(std::ostream& out, OutputFormat format, const std::vector<Report>& reports, const Report* summary) {
    switch (format) {
        case OutputFormat::json: writeJson(out, reports, summary); return;
        case OutputFormat::csv:
            for (const Report& report : reports) writeCsv(out, report);
            if (summary) writeCsv(out, *summary);
            return;
        case OutputFormat::table:
            for (std::size_t i = 0; i < reports.size(); ++i) {
                if (i) out << '\n';
                writeTable(out, reports[i]);
            }
            if (summary) {
                out << '\n';
                writeTable(out, *summary);
            }
            return;
    }
}

}  // namespace otdrmeas
