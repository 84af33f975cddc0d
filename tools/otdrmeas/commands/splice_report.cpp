// A cable's splice report: its fibres measured from both ends against its
// closures, as a workbook and as data.
#include <fmt/format.h>

#include <iostream>

#include "commands/commands.h"
#include "limits_argument.h"
#include "link_report.h"
#include "linked_files.h"
#include "marker_arguments.h"
#include "otdr/report/splice_report.h"
#include "verdict_tables.h"

namespace otdrmeas {

int runSpliceReport(const SpliceReportCommand& command) {
    const std::string& out = command.workbookPath;
    if (!out.empty() && (out.size() < 5 || out.compare(out.size() - 5, 5, ".xlsx") != 0))
        throw UsageError(fmt::format("-o '{}': the splice report is a workbook, OUT.xlsx", out));
    const otdr::Limits limits = limitsFor(command.limits);
    const otdr::CableReport report = reportLinked(command.paths, command.linked, command.closures, limits);
    for (const otdr::UnreadFile& u : report.unreadable) std::cerr << "otdrmeas: " << u.error << '\n';
    if (!out.empty()) otdr::writeSpliceWorkbook(report.splices, out, "Splice report");

    // A trace that joined no fibre has no splice in the report: said, with
    // why.
    Table alone = aloneTable();
    for (const otdr::LoneTrace& lone : report.alone) addAlone(alone, report.traces[lone.trace].path, lone.why);
    std::vector<Table> tables = spliceTables(report.splices);
    if (command.output.format == OutputFormat::table) {
        // People read the closures; every cell is in --json and --csv.
        std::erase_if(tables, [](const Table& t) { return t.name == "splices"; });
    }
    if (!alone.rows.empty()) tables.push_back(alone);
    if (!report.unreadable.empty()) {
        Table errors{"errors", "files not read", {{"file", "file", ""}, {"error", "error", ""}}, {}, false};
        for (const otdr::UnreadFile& u : report.unreadable) errors.rows.push_back({text(u.path), text(u.error)});
        tables.push_back(errors);
    }
    writeReports(std::cout, command.output.format, {Report{"splice-report", "", tables, {}}});
    return report.unreadable.empty() ? 0 : 1;
}

}  // namespace otdrmeas
