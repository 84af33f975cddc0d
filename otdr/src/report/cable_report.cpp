// A cable's trace files loaded and judged in parallel, then summed.
#include "otdr/report/cable_report.h"

#include <algorithm>
#include <optional>

#include "otdr/fibre/fibre_links.h"
#include "otdr/report/parallel.h"

namespace otdr {

CableReport reportCable(const std::vector<std::string>& files, const Limits& limits,
                        const CableReportOptions& options) {
    std::vector<std::optional<ReportedFibre>> judged(files.size());
    std::vector<std::string> errors(files.size());
    forEachParallel(files.size(), options.jobs, [&](std::size_t i) {
        try {
            TraceFile file = loadTraceFile(files[i], Retention::recordOnly);
            TraceAcceptance acceptance = acceptTrace(file, limits, options.source, options.line);
            judged[i] = ReportedFibre{std::move(file), std::move(acceptance)};
        } catch (const std::exception& error) {
            errors[i] = error.what();
        }
        if (options.advanced) options.advanced();
    });

    CableReport report;
    report.limits = limits;
    std::vector<FibreSummary> rows;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!judged[i]) {
            report.unreadable.push_back({files[i], errors[i]});
            continue;
        }
        const TraceAcceptance& a = judged[i]->acceptance;
        rows.push_back(fibreSummary(a.path, fibreName(a.header, a.path), a.verdicts));
        report.fibres.push_back(std::move(*judged[i]));
    }
    report.summary = summariseCable(std::move(rows), report.unreadable.size());
    return report;
}

LoadedTraces loadFibreTraces(const std::vector<std::string>& files, const CableReportOptions& options) {
    std::vector<std::optional<FibreTrace>> read(files.size());
    std::vector<std::string> errors(files.size());
    forEachParallel(files.size(), options.jobs, [&](std::size_t i) {
        try {
            read[i] = loadFibreTrace(files[i], options.source == EventSource::analysis, options.line);
        } catch (const std::exception& error) {
            errors[i] = error.what();
        }
        if (options.advanced) options.advanced();
    });
    LoadedTraces out;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!read[i]) {
            out.unreadable.push_back({files[i], errors[i]});
            continue;
        }
        out.traces.push_back(std::move(*read[i]));
        out.paths.push_back(files[i]);
    }
    return out;
}

namespace {

// The splice report at each wavelength the groups hold, ascending.
std::vector<SpliceGrid> spliceGrids(const std::vector<ReportedGroup>& groups, const Limits& limits,
                                    const ClosureOptions& closures) {
    std::vector<std::int32_t> wavelengths;
    for (const ReportedGroup& g : groups)
        for (const std::int32_t nm : g.analysis.wavelengths)
            if (std::find(wavelengths.begin(), wavelengths.end(), nm) == wavelengths.end()) wavelengths.push_back(nm);
    std::sort(wavelengths.begin(), wavelengths.end());
    std::vector<SpliceGrid> grids;
    if (wavelengths.empty()) {
        grids.push_back(spliceGrid({}, limits, closures));
        grids.back().note = "no fibre measured from both ends: no two of the files make a fibre";
    }
    for (const std::int32_t nm : wavelengths) {
        std::vector<FibreSplices> fibres;
        for (const ReportedGroup& g : groups) {
            const auto at = std::find(g.analysis.wavelengths.begin(), g.analysis.wavelengths.end(), nm);
            if (at == g.analysis.wavelengths.end()) continue;
            fibres.push_back(fibreSplicesOf(g.analysis, static_cast<std::size_t>(at - g.analysis.wavelengths.begin()),
                                            g.acceptance.name, g.acceptance.paths));
        }
        grids.push_back(spliceGrid(fibres, limits, closures));
        grids.back().wavelengthNm = nm;
    }
    return grids;
}

}  // namespace

CableReport reportLinkedCable(LoadedTraces loaded, std::span<const std::pair<std::size_t, std::size_t>> pairs,
                              const Limits& limits, const LinkedCableOptions& options) {
    CableReport report;
    report.limits = limits;
    report.unreadable = std::move(loaded.unreadable);
    report.traces = std::move(loaded.traces);
    LinkGroups grouped = groupLinks(
        report.traces, pairs, [&](std::size_t count, const auto& job) { forEachParallel(count, options.jobs, job); });
    report.groups.resize(grouped.groups.size());
    forEachParallel(grouped.groups.size(), options.jobs, [&](std::size_t g) {
        FibreAnalysis analysis = analyseFibre(report.traces, grouped.groups[g], options.fibre);
        FibreAcceptance acceptance = acceptFibre(report.traces, analysis, limits);
        report.groups[g] = {std::move(analysis), std::move(acceptance)};
        if (options.advanced) options.advanced();
    });
    std::vector<FibreSummary> rows;
    for (const ReportedGroup& g : report.groups) rows.push_back(fibreSummary(g.acceptance));
    for (const LoneTrace& lone : grouped.alone) {
        const FibreTrace& trace = report.traces[lone.trace];
        TraceAcceptance acceptance =
            acceptMeasured(trace.file, trace.measured, trace.source == EventsFrom::analysis, limits);
        rows.push_back(fibreSummary(acceptance.path, fibreName(acceptance.header, acceptance.path), acceptance.verdicts));
        report.fibres.push_back(ReportedFibre{trace.file, std::move(acceptance)});
    }
    report.alone = std::move(grouped.alone);
    report.splices = spliceGrids(report.groups, limits, options.closures);
    report.summary = summariseCable(std::move(rows), report.unreadable.size());
    return report;
}

}  // namespace otdr
