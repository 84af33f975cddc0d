// The benchmark suite: Google Benchmark's command line, plus --table=FILE,
// which writes the Markdown table of the figures to FILE.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "cases.h"
#include "table_reporter.h"

int main(int argc, char** argv) {
    std::string tablePath;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--table=", 8) == 0)
            tablePath = argv[i] + 8;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;

    const std::vector<measbench::Case>& cases = measbench::registerCases();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    measbench::TableReporter reporter(cases, tablePath);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
