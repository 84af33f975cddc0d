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
void writeJson(std::ostream& out, const std::vector<Report>& reports, const Report* summary);

// Every report in the format, and the summary when there is one.
void writeReports(std::ostream& out, OutputFormat format, const std::vector<Report>& reports,
                  const Report* summary = nullptr);

}  // namespace otdrmeas
