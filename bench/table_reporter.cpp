// The Markdown table of the benchmark figures.
#include "table_reporter.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace measbench {
namespace {

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string grouped(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

// A target as written: 2, 1.3, 1.25.
std::string shortest(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Judged on the ratio as the table prints it.
std::string verdict(double ratio, double target) {
    if (target == 0.0) return "";
    const double printed = std::stod(fixed(ratio, 2));
    return "at most " + shortest(target) +
           "×: " + (printed <= target ? "met" : "missed by " + fixed(ratio / target, 2) + "×");
}

double counter(const benchmark::BenchmarkReporter::Run& run, const char* name) {
    const auto found = run.counters.find(name);
    return found == run.counters.end() ? 0.0 : found->second.value;
}

}  // namespace

TableReporter::TableReporter(const std::vector<Case>& cases, std::string path)
    : cases_(cases), path_(std::move(path)) {}

bool TableReporter::ReportContext(const Context& context) {
    machine_ = std::to_string(context.cpu_info.num_cpus) + " CPUs at " +
               fixed(context.cpu_info.cycles_per_second / 1e6, 0) + " MHz";
    return ConsoleReporter::ReportContext(context);
}

void TableReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        if (!run.error_occurred && (median || single)) figures_.insert_or_assign(run.run_name.function_name, run);
    }
}

void TableReporter::Finalize() {
    ConsoleReporter::Finalize();
    if (path_.empty()) return;
    std::ofstream(path_) << table();
    std::cout << "\nTable written to " << path_ << "\n";
}

std::string TableReporter::table() const {
    std::ostringstream out;
    out << "| Measurement | Samples | ns per sample | read, ns per sample | × read | Target |\n"
        << "|---|---:|---:|---:|---:|---|\n";
    std::int64_t repetitions = 1;
    for (const Case& c : cases_) {
        const auto found = figures_.find(c.name);
        if (found == figures_.end()) continue;
        const Run& run = found->second;
        repetitions = std::max(repetitions, run.repetitions);
        if (c.samples == 0) {
            out << "| " << c.measurement << " | – | " << fixed(run.GetAdjustedRealTime() * 1000.0, 0)
                << " ns per call | – | – | |\n";
            continue;
        }
        const double ratio = counter(run, "x_read");
        out << "| " << c.measurement << " | " << grouped(c.samples) << " | " << fixed(counter(run, "ns_per_sample"), 3)
            << " | " << fixed(counter(run, "read_ns_per_sample"), 3) << " | " << fixed(ratio, 2) << " | "
            << verdict(ratio, c.target) << " |\n";
    }
    out << "\nMedian of " << repetitions << " repetitions; " << machine_ << ".\n";
    return out.str();
}

}  // namespace measbench
