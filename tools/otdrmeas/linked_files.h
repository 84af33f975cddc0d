// The files of the commands that take a fibre's traces together (link,
// report --link, splice-report): every file once, read in parallel, the
// pairs given by hand resolved to the traces read, and the options of the
// bidirectional analysis.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "otdr/fibre/fibre_analysis.h"
#include "otdr/measure/measurements.h"
#include "otdr/report/cable_report.h"

namespace otdrmeas {

// What these commands share on the command line.
struct LinkArguments {
    std::vector<std::pair<std::string, std::string>> pairs;  // --pair NEAR FAR: grouped by hand
    std::string launch = "auto";                             // auto, none, an event number or a length
    std::string receive = "auto";
    double bendThresholdDb = 0.5;
    bool analyse = false;  // the analysis's events for every file, not only those without a table
    otdr::LineKind line = otdr::LineKind::leastSquares;
    unsigned jobs = 0;
};

// The bidirectional analysis's options; a usage error for a launch or
// receive fibre that is none of auto, none, an event number or a length,
// or a bend threshold that is no loss.
otdr::FibreOptions fibreOptionsOf(const LinkArguments& arguments);

struct LinkedFiles {
    otdr::LoadedTraces loaded;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;  // indices into loaded.traces
};

// loadLinkedFiles: the files `paths` name (directories searched), then the
// paired ones not among them, each once (by its canonical path), read on
// up to `jobs` threads with a progress bar; the pairs whose two files were
// read (an unread one is listed in loaded.unreadable). Throws UsageError
// where no file is found, or a file goes in two pairs.
LinkedFiles loadLinkedFiles(const std::vector<std::string>& paths, const LinkArguments& arguments);

// parseClosures: "2.5km,5100m,..." as positions (0.01 m) on end A's axis;
// a usage error for an entry that is no length in m or km.
std::vector<std::int32_t> parseClosures(const std::vector<std::string>& entries);

// reportLinked: the files read (loadLinkedFiles), grouped and judged from
// both ends with the closures given (reportLinkedCable), the fibres'
// analyses on a progress bar.
otdr::CableReport reportLinked(const std::vector<std::string>& paths, const LinkArguments& linked,
                               const std::vector<std::string>& closures, const otdr::Limits& limits);

}  // namespace otdrmeas
