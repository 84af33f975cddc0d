// Console output plus a Markdown table of the figures per sample and the
// ratios to the read.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "cases.h"

namespace measbench {

class TableReporter : public benchmark::ConsoleReporter {
public:
    // Writes the table to `path` at the end, or nowhere for an empty path.
    TableReporter(const std::vector<Case>& cases, std::string path);

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::string table() const;

    const std::vector<Case>& cases_;
    std::string path_;
    std::string machine_;
    std::map<std::string, Run> figures_;  // by benchmark name: the median, or the only run
};

}  // namespace measbench
