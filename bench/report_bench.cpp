// The acceptance report of 100 fibres: each trace file read and judged on
// every core (at the file's table, or at the analysis's events), then the
// PDF of the cable's summary and a page per fibre.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "otdr/report/cable_report.h"
#include "otdr/report/pdf_report.h"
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

BENCHMARK(judgeHundredFibres)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(judgeHundredFibresAtTheAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(reportHundredFibres)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
