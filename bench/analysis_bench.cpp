// The event analysis of a 262,144-sample simulated link, one call per
// iteration on one thread.
#include <benchmark/benchmark.h>

#include "otdr/analysis/event_analysis.h"
#include "otdr/simulate/simulator.h"

namespace {

// 65.5 km at 0.25 m under a 100 ns pulse: the fibre ends at 60 km after
// splices and reflective connectors every 5 km, noise as an instrument's at
// that range.
otdr::SimulatedLink benchLink() {
    otdr::LinkModel model;
    model.spacingM = 0.25;
    model.rangeM = 262144 * 0.25 - 1.0;
    model.fibreEndM = 60000.0;
    model.pulseNs = 100;
    model.noiseLevelDb = 14.0;
    for (int k = 1; k < 12; ++k) {
        const double at = 5000.0 * k;
        if (k % 3 == 0)
            model.events.push_back({otdr::EventKind::connector, at, 0.4, 45.0});
        else
            model.events.push_back({otdr::EventKind::splice, at, 0.05 * k, std::nullopt});
    }
    return otdr::simulateLink(model);
}

void analyseLink(benchmark::State& state) {
    otdr::SimulatedLink link = benchLink();
    const TraceRecord& record = link.trace.get();
    std::size_t events = 0;
    for (auto _ : state) {
        const otdr::TraceAnalysis analysis = otdr::analyseTrace(record, {});
        events = analysis.events.size();
        benchmark::DoNotOptimize(events);
    }
    state.counters["samples"] = static_cast<double>(record.distEnd / record.sampleSpacing + 1);
    state.counters["events"] = static_cast<double>(events);
}

BENCHMARK(analyseLink)->Unit(benchmark::kMillisecond);

}  // namespace
