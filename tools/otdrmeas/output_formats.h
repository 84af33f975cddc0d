// The three ways a report is printed: a table for people, JSON and CSV for scripts.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "report.h"

namespace otdrmeas {

enum class OutputFormat { table, json, csv };

void writeTable(std::ostream& out, const Report& report);
void writeCsv(std::ostream& out, const Report& report);
// One report as a JSON object at the top level, two spaces an indent,
// without a final line break.
void writeJson(std::ostream& out, const Report& report);
// Reports written by writeJson as the files of one document, with the
// summary when there is one (see writeReports).
void writeJsonFiles(std::ostream& out, const std::vector<std::string>& reports, const std::string* summary);

// One JSON document: {"<key>": [each report as writeJson gives it], then
// each table's rows under its name}, two spaces an indent, and a line break.
void writeJsonDocument(std::ostream& out, const std::string& key, const std::vector<Report>& reports,
                       const std::vector<Table>& tables);

// Every report in the format, and the summary when there is one. One
// report without a summary is printed alone (JSON: its object); several
// are printed in turn (JSON: {"files": [...], "summary": {...}}).
void writeReports(std::ostream& out, OutputFormat format, const std::vector<Report>& reports,
                  const Report* summary = nullptr);

// formatReport: one report's text in the format, as writeReports prints it
// among others, for writeFormatted; so reports can be formatted apart (on
// the threads that made them) and printed in order.
std::string formatReport(OutputFormat format, const Report& report);

// writeFormatted: the reports and the summary, formatted by formatReport,
// printed as writeReports prints them: the same bytes.
void writeFormatted(std::ostream& out, OutputFormat format, const std::vector<std::string>& reports,
                    const std::string* summary = nullptr);

}  // namespace otdrmeas
