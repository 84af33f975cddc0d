// The commands of the tool; each returns its process exit status.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "otdr/measure/measurements.h"
#include "otdr/simulate/simulator.h"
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
    unsigned jobs = 0;     // 0: every core
    bool analyse = false;  // measure at the detected events where a file has no table
    std::string limits;    // --limits PRESET|FILE: judge each file; empty: no verdicts
    OutputOptions output;
};

struct AnalyseCommand {
    std::vector<std::string> paths;  // files and directories
    std::string thresholds;          // "SPLICE,REFLECTANCE,END" in dB; empty: the file's or the defaults
    std::string writePath;           // --write: the copy with the analysis as its table
    std::string limits;              // --limits PRESET|FILE: judge the detected events; empty: no verdicts
    unsigned jobs = 0;
    OutputOptions output;
};

struct ReportCommand {
    std::vector<std::string> paths;  // files and directories
    std::string pdfPath;             // -o: the PDF; empty: the data alone
    std::string limits;              // PRESET|FILE; empty: the default preset
    bool analyse = false;            // judge at the detected events, whatever the files' tables
    unsigned jobs = 0;
    OutputOptions output;
};

struct LinkCommand {
    std::vector<std::string> paths;                          // files and directories
    std::vector<std::pair<std::string, std::string>> pairs;  // --pair NEAR FAR: grouped by hand
    std::string launch = "auto";                             // auto, none, an event number or a length
    std::string receive = "auto";
    double bendThresholdDb = 0.5;
    bool analyse = false;  // the analysis's events for every file, not only those without a table
    otdr::LineKind line = otdr::LineKind::leastSquares;
    unsigned jobs = 0;
    OutputOptions output;
};

struct SimulateCommand {
    otdr::LinkModel model;
    std::vector<std::string> splices;     // POSITION:LOSS
    std::vector<std::string> connectors;  // POSITION:LOSS:REFLECTANCE
    std::string outputPath;
    bool noEventTable = false;  // write the trace without the truth as its event table
    bool farEnd = false;        // measure the link from its far end (events at the length less their position)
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
int runAnalyse(const AnalyseCommand& command);
int runLink(const LinkCommand& command);
int runReport(const ReportCommand& command);
int runSimulate(SimulateCommand command);
int runDemo(const DemoCommand& command);

}  // namespace otdrmeas
