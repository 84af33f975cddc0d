// The commands of the tool; each returns its process exit status.
#pragma once

#include <string>
#include <vector>

#include "otdr/measurements.h"
#include "otdr/simulator.h"
#include "output_formats.h"

namespace otdrmeas {

struct OutputOptions {
    OutputFormat format = OutputFormat::table;
    std::string plotPath;  // .svg or .png; empty: no plot
};

struct MarkerCommand {
    std::string file;
    std::vector<std::string> markers;
    otdr::LineKind line = otdr::LineKind::leastSquares;
    OutputOptions output;
};

struct EventsCommand {
    std::vector<std::string> paths;  // files and directories
    otdr::LineKind line = otdr::LineKind::leastSquares;
    unsigned jobs = 0;  // 0: every core
    OutputOptions output;
};

struct SimulateCommand {
    otdr::LinkModel model;
    std::vector<std::string> splices;     // POSITION:LOSS
    std::vector<std::string> connectors;  // POSITION:LOSS:REFLECTANCE
    std::string outputPath;
    OutputOptions output;
};

struct DemoCommand {
    std::string keepPath;  // where to keep the demo's file; empty: a temporary file
    OutputOptions output;
};

int runInfo(const std::string& file, const OutputOptions& output);
int runLoss(const MarkerCommand& command);
int runEvent(const MarkerCommand& command);
int runOrl(const MarkerCommand& command);
int runSaturation(const std::string& file, const OutputOptions& output);
int runEvents(const EventsCommand& command);
int runSimulate(SimulateCommand command);
int runDemo(const DemoCommand& command);

}  // namespace otdrmeas
