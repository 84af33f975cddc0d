// One fibre's traces together: many files read in parallel, grouped by
// their evidence (fitted in parallel) or by hand, each group analysed from
// both ends and at every wavelength.
#include <fmt/format.h>

#include <iostream>

#include "commands/commands.h"
#include "link_report.h"
#include "marker_arguments.h"
#include "otdr/fibre/fibre_links.h"
#include "otdr/report/link_plot.h"
#include "otdr/report/parallel.h"
#include "output_formats.h"

namespace otdrmeas {

int runLink(const LinkCommand& command) {
    const otdr::FibreOptions options = fibreOptionsOf(command.linked);
    const LinkedFiles linked = loadLinkedFiles(command.paths, command.linked);
    const std::vector<otdr::FibreTrace>& traces = linked.loaded.traces;
    const auto& pairs = linked.pairs;
    Table unread{"unread", "files not read", {{"path", "file", ""}, {"error", "error", ""}}, {}, false};
    for (const otdr::UnreadFile& u : linked.loaded.unreadable) unread.rows.push_back({text(u.path), text(u.error)});
    const otdr::FibreLinks links = otdr::linkTraces(traces, pairs, options, [&](std::size_t count, const auto& job) {
        otdr::forEachParallel(count, command.linked.jobs, job);
    });
    Table alone = aloneTable();
    for (const otdr::LoneTrace& lone : links.alone) addAlone(alone, traces[lone.trace].path, lone.why);

    if (!command.output.plotPath.empty()) {
        if (links.fibres.size() != 1)
            throw UsageError(fmt::format("--plot draws one fibre; the files form {} groups", links.fibres.size()));
        const otdr::FibreAnalysis& only = links.fibres.front();
        const otdr::FibreTrace& first = traces[only.group.members.front().trace];
        const otdr::LinkPlot plot = otdr::linkPlot(traces, only);
        otdr::drawPlot(first.record(), plot.scene, command.output.plotPath, plot.overlays);
    }

    std::vector<Report> reports;
    for (const otdr::FibreAnalysis& fibre : links.fibres) reports.push_back(linkReport(traces, fibre));
    std::vector<Table> rest{alone};
    if (!unread.rows.empty()) rest.push_back(unread);
    switch (command.output.format) {
        case OutputFormat::json: writeJsonDocument(std::cout, "groups", reports, rest); break;
        case OutputFormat::csv:
        case OutputFormat::table: {
            reports.push_back(Report{"link", "", rest, {}});
            writeReports(std::cout, command.output.format, reports);
            break;
        }
    }
    return unread.rows.empty() ? 0 : 1;
}

}  // namespace otdrmeas
