// The acceptance report of 100 fibres: each trace file read and judged on
// every core (at the file's table, or at the analysis's events), then the
// PDF of the cable's summary and a page per fibre. The splice report of a
// simulated 864-fibre cable: its 1,728 trace files read, each fibre
// analysed from both ends, the closures found and the workbook written;
// and the same cable's traces grouped into fibres by evidence alone, as
// `splice-report DIR` groups a folder given no pairs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "otdr/fibre/trace_grouping.h"
#include "otdr/report/cable_report.h"
#include "otdr/report/parallel.h"
#include "otdr/report/pdf_report.h"
#include "otdr/report/splice_report.h"
#include "otdr/simulate/simulated_cable.h"
#include "otdr/simulate/simulated_file.h"
#include "otdr/simulate/simulator.h"

namespace {

constexpr int kFibres = 100;

// 100 fibres of 20 km, 25,000 samples each, as an instrument would write
// them: splices every 2 to 4 km and a connector halfway, each fibre its
// own noise.
const std::vector<std::string>& cableFiles() {
    static const std::vector<std::string> files = [] {
        const auto folder = std::filesystem::temp_directory_path() / "otdr-report-bench";
        std::filesystem::create_directories(folder);
        std::vector<std::string> paths;
        for (int k = 0; k < kFibres; ++k) {
            otdr::LinkModel model = otdr::demoLinkModel();
            model.events = {{otdr::EventKind::splice, 2000.0 + 10.0 * k, 0.05 + 0.002 * k, std::nullopt},
                            {otdr::EventKind::splice, 6000.0, 0.1, std::nullopt},
                            {otdr::EventKind::connector, 10000.0, 0.3, 50.0},
                            {otdr::EventKind::splice, 13000.0, 0.08, std::nullopt},
                            {otdr::EventKind::splice, 17000.0, 0.12, std::nullopt}};
            model.seed = static_cast<std::uint64_t>(k + 1);
            const auto path = folder / ("fibre-" + std::to_string(k + 1) + ".sor");
            otdr::writeSimulatedSor(otdr::simulateLink(model), path.string());
            paths.push_back(path.string());
        }
        return paths;
    }();
    return files;
}

void judgeHundredFibres(benchmark::State& state) {
    const std::vector<std::string>& files = cableFiles();
    const otdr::Limits limits = otdr::presetLimits(otdr::kDefaultPreset);
    for (auto _ : state) {
        const otdr::CableReport report = otdr::reportCable(files, limits);
        benchmark::DoNotOptimize(report.summary.fibres);
    }
    state.counters["fibres"] = kFibres;
    state.counters["threads"] = std::thread::hardware_concurrency();
}

// The same at the events the analysis detects on each trace.
void judgeHundredFibresAtTheAnalysis(benchmark::State& state) {
    const std::vector<std::string>& files = cableFiles();
    const otdr::Limits limits = otdr::presetLimits(otdr::kDefaultPreset);
    otdr::CableReportOptions options;
    options.source = otdr::EventSource::analysis;
    for (auto _ : state) {
        const otdr::CableReport report = otdr::reportCable(files, limits, options);
        benchmark::DoNotOptimize(report.summary.fibres);
    }
    state.counters["fibres"] = kFibres;
}

void reportHundredFibres(benchmark::State& state) {
    const std::vector<std::string>& files = cableFiles();
    const otdr::Limits limits = otdr::presetLimits(otdr::kDefaultPreset);
    const std::string pdf = (std::filesystem::temp_directory_path() / "otdr-report-bench.pdf").string();
    for (auto _ : state) {
        const otdr::CableReport report = otdr::reportCable(files, limits);
        otdr::writePdfReport(report, pdf);
    }
    state.counters["fibres"] = kFibres;
    state.counters["pdf_kB"] = static_cast<double>(std::filesystem::file_size(pdf)) / 1000.0;
}

// The 864 fibres of 24 km (closures every 2 to 6 km, 20 dB SNR at the
// farthest), each from both ends: 1,728 files of 60,000 samples, written
// once to a temporary folder, each fibre's two named as a pair.
struct CableFiles {
    std::vector<std::string> paths;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
};

const CableFiles& bigCable() {
    static const CableFiles files = [] {
        const otdr::SimulatedCable cable = otdr::simulatedCable({});
        const auto folder = std::filesystem::temp_directory_path() / "otdr-splice-bench";
        std::filesystem::create_directories(folder);
        CableFiles out;
        out.paths.resize(2 * cable.fibres.size());
        otdr::forEachParallel(out.paths.size(), 0, [&](std::size_t k) {
            const otdr::FibreEnd end = k % 2 ? otdr::FibreEnd::b : otdr::FibreEnd::a;
            const auto path = folder / otdr::cableTraceName(cable, k / 2, end);
            const std::vector<std::uint8_t> bytes = otdr::cableTraceBytes(cable, k / 2, end);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            out.paths[k] = path.string();
        });
        for (std::size_t f = 0; f < cable.fibres.size(); ++f) out.pairs.emplace_back(2 * f, 2 * f + 1);
        return out;
    }();
    return files;
}

void spliceReportOf864Fibres(benchmark::State& state) {
    const CableFiles& files = bigCable();
    const otdr::Limits limits = otdr::presetLimits(otdr::kDefaultPreset);
    const std::string workbook = (std::filesystem::temp_directory_path() / "otdr-splice-bench.xlsx").string();
    std::size_t closures = 0;
    for (auto _ : state) {
        const otdr::CableReport report =
            otdr::reportLinkedCable(otdr::loadFibreTraces(files.paths, {}), files.pairs, limits);
        otdr::writeSpliceWorkbook(report.splices, workbook, "Splice report");
        closures = report.splices.front().closures.size();
    }
    state.counters["fibres"] = static_cast<double>(files.pairs.size());
    state.counters["closures"] = static_cast<double>(closures);
    state.counters["xlsx_kB"] = static_cast<double>(std::filesystem::file_size(workbook)) / 1000.0;
}

// The 1,728 traces (read once, outside the timing) grouped without pairs:
// every two fitted, the fits assembled best first; the fits on one thread
// (argument 1) or on every core (0).
void groupingOf864FibresWithoutPairs(benchmark::State& state) {
    static const otdr::LoadedTraces loaded = otdr::loadFibreTraces(bigCable().paths, {});
    const auto threads = static_cast<unsigned>(state.range(0));
    std::size_t groups = 0;
    for (auto _ : state) {
        const otdr::Grouping grouping =
            otdr::groupTraces(loaded.traces, [&](std::size_t count, const std::function<void(std::size_t)>& job) {
                otdr::forEachParallel(count, threads, job);
            });
        groups = grouping.groups.size();
    }
    state.counters["traces"] = static_cast<double>(loaded.traces.size());
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["threads"] = threads ? threads : std::thread::hardware_concurrency();
}

BENCHMARK(judgeHundredFibres)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(judgeHundredFibresAtTheAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(reportHundredFibres)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(spliceReportOf864Fibres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(groupingOf864FibresWithoutPairs)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
