// Reports printed in turn in one of the three formats.
#include "output_formats.h"

#include <sstream>

namespace otdrmeas {

std::string formatReport(OutputFormat format, const Report& report) {
    std::ostringstream text;
    switch (format) {
        case OutputFormat::table: writeTable(text, report); break;
        case OutputFormat::json: writeJson(text, report); break;
        case OutputFormat::csv: writeCsv(text, report); break;
    }
    return std::move(text).str();
}

void writeFormatted(std::ostream& out, OutputFormat format, const std::vector<std::string>& reports,
                    const std::string* summary) {
    switch (format) {
        case OutputFormat::json:
            if (reports.size() == 1 && !summary)
                out << reports.front() << '\n';
            else
                writeJsonFiles(out, reports, summary);
            return;
        case OutputFormat::csv:
            for (const std::string& report : reports) out << report;
            if (summary) out << *summary;
            return;
        case OutputFormat::table:
            for (std::size_t i = 0; i < reports.size(); ++i) out << (i ? "\n" : "") << reports[i];
            if (summary) out << (reports.empty() ? "" : "\n") << *summary;
            return;
    }
}

void writeReports(std::ostream& out, OutputFormat format, const std::vector<Report>& reports, const Report* summary) {
    std::vector<std::string> texts;
    for (const Report& report : reports) texts.push_back(formatReport(format, report));
    const std::string summaryText = summary ? formatReport(format, *summary) : std::string();
    writeFormatted(out, format, texts, summary ? &summaryText : nullptr);
}

}  // namespace otdrmeas
