// The benchmarks of the suite, and what the table says about each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace measbench {

struct Case {
    std::string name;         // the benchmark's name
    std::string measurement;  // the table's first column
    std::uint64_t samples;    // samples one call reads; 0 for a call that reads none
    double target;            // the largest ratio to the read it may take; 0 where none is set
};

// Registers every benchmark and returns them in the table's order. A
// benchmark with samples reports, besides its time, the counters
// ns_per_sample, read_ns_per_sample and x_read (its time over the read's).
const std::vector<Case>& registerCases();

}  // namespace measbench
