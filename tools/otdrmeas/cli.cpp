// The command line, with CLI11: one subcommand per measurement.
#include "cli.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <functional>
#include <iostream>

#include "commands/commands.h"
#include "marker_arguments.h"
#include "otdr/report/trace_plot.h"
#include "otdr/trace/positions.h"
#include "otdr/trace/trace_file.h"

namespace otdrmeas {
namespace {

constexpr const char* kMarkerHelp =
    "positions in the file's own distance origin: metres (1234.5m), kilometres (12.3km) or a sample index (1500)";

struct OutputFlags {
    bool json = false;
    bool csv = false;
    std::string plot;

    OutputOptions options() const {
        return {json ? OutputFormat::json : csv ? OutputFormat::csv : OutputFormat::table, plot};
    }
};

void addOutputOptions(CLI::App& command, OutputFlags& flags, bool withPlot = true) {
    auto* json = command.add_flag("--json", flags.json, "print JSON (field names in docs/otdrmeas.md)");
    command.add_flag("--csv", flags.csv, "print CSV, one block per table")->excludes(json);
    if (withPlot)
        command
            .add_option("--plot", flags.plot,
                        "draw the trace, markers, fitted lines and results to FILE.svg or FILE.png")
            ->type_name("FILE")
            ->check(CLI::Validator(
                [](const std::string& path) {
                    return otdr::plotFormatOf(path) ? std::string()
                                                    : fmt::format("plot file '{}' must end in .svg or .png", path);
                },
                "FILE", "plot file"));
}

constexpr const char* kLimitsHelp =
    "judge against limits: a preset (tia-568.3-d, iec-14763-3, long-haul) or a TOML limits file";

void addLimitsOption(CLI::App& command, std::string& limits, const std::string& help) {
    command.add_option("--limits", limits, help)->type_name("PRESET|FILE");
}

void addLineOption(CLI::App& command, bool& twoPoint) {
    command.add_flag("--two-point", twoPoint, "lines through the two marker samples instead of least squares");
}

struct Invocation {
    std::function<int()> run;
};

void addMarkerCommand(CLI::App& app, Invocation& invocation, const std::string& name, const std::string& description,
                      std::size_t markerCount, const std::string& markerNames, bool hasLineOption,
                      const std::function<int(const MarkerCommand&)>& runner) {
    auto command = std::make_shared<MarkerCommand>();
    auto flags = std::make_shared<OutputFlags>();
    auto twoPoint = std::make_shared<bool>(false);
    CLI::App* sub = app.add_subcommand(name, description);
    sub->add_option("file", command->file, "trace file (.sor)")->required();
    sub->add_option("markers", command->markers, fmt::format("{}: {}", markerNames, kMarkerHelp))
        ->required()
        ->expected(static_cast<int>(markerCount));
    if (hasLineOption) addLineOption(*sub, *twoPoint);
    addOutputOptions(*sub, *flags);
    sub->callback([&invocation, command, flags, twoPoint, runner] {
        command->line = *twoPoint ? otdr::LineKind::twoPoint : otdr::LineKind::leastSquares;
        command->output = flags->options();
        invocation.run = [command, runner] { return runner(*command); };
    });
}

void addFileCommand(CLI::App& app, Invocation& invocation, const std::string& name, const std::string& description,
                    const std::function<int(const std::string&, const OutputOptions&)>& runner) {
    auto file = std::make_shared<std::string>();
    auto flags = std::make_shared<OutputFlags>();
    CLI::App* sub = app.add_subcommand(name, description);
    sub->add_option("file", *file, "trace file (.sor)")->required();
    addOutputOptions(*sub, *flags);
    sub->callback([&invocation, file, flags, runner] {
        invocation.run = [file, flags, runner] { return runner(*file, flags->options()); };
    });
}

void addEventsCommand(CLI::App& app, Invocation& invocation) {
    auto command = std::make_shared<EventsCommand>();
    auto flags = std::make_shared<OutputFlags>();
    auto twoPoint = std::make_shared<bool>(false);
    CLI::App* sub = app.add_subcommand(
        "events",
        "measure every event of each file's event table at the file's markers (or by the window rule) beside the "
        "instrument's values; files and directories, in parallel");
    sub->add_option("files", command->paths, "trace files, or directories searched for .sor files")->required();
    sub->add_option("-j,--jobs", command->jobs, "threads (default: one per core)");
    sub->add_flag("--analyse", command->analyse, "measure at the detected events where a file has no event table");
    addLimitsOption(*sub, command->limits, std::string(kLimitsHelp) + ", adding the verdict columns");
    addLineOption(*sub, *twoPoint);
    addOutputOptions(*sub, *flags);
    sub->callback([&invocation, command, flags, twoPoint] {
        command->line = *twoPoint ? otdr::LineKind::twoPoint : otdr::LineKind::leastSquares;
        command->output = flags->options();
        invocation.run = [command] { return runEvents(*command); };
    });
}

void addAnalyseCommand(CLI::App& app, Invocation& invocation) {
    auto command = std::make_shared<AnalyseCommand>();
    auto flags = std::make_shared<OutputFlags>();
    CLI::App* sub = app.add_subcommand(
        "analyse",
        "find every event of each trace (splices, gains, reflections, echoes, the fibre end), measure each, and set "
        "them beside the file's own table; files and directories, in parallel");
    sub->add_option("files", command->paths, "trace files, or directories searched for .sor files")->required();
    sub->add_option("-j,--jobs", command->jobs, "threads (default: one per core)");
    sub->add_option("--thresholds", command->thresholds,
                    "SPLICE,REFLECTANCE,END in dB, e.g. 0.05,-65,3 (an empty field keeps the file's threshold, "
                    "or the default)")
        ->type_name("S,R,E");
    sub->add_option("--write", command->writePath, "write a copy of the file with the detected events as its table")
        ->type_name("OUT.sor");
    addLimitsOption(*sub, command->limits, std::string(kLimitsHelp) + ", adding the verdict columns");
    addOutputOptions(*sub, *flags);
    sub->callback([&invocation, command, flags] {
        command->output = flags->options();
        invocation.run = [command] { return runAnalyse(*command); };
    });
}

// The bidirectional analysis's options: --pair, --launch, --receive,
// --bend-threshold, each needing `needs` where it is given (report's
// --link).
void addLinkOptions(CLI::App& command, LinkArguments& linked, CLI::Option* needs = nullptr) {
    CLI::Option* options[] = {
        command.add_option("--pair", linked.pairs, "group NEAR and FAR by hand, NEAR from end A (repeatable)")
            ->type_name("NEAR FAR"),
        command
            .add_option("--launch", linked.launch,
                        "the launch fibre: auto (found), none, an event number (3) or its length (1000m, 1km)")
            ->type_name("SPEC")
            ->capture_default_str(),
        command.add_option("--receive", linked.receive, "the receive fibre, as --launch")
            ->type_name("SPEC")
            ->capture_default_str(),
        command
            .add_option("--bend-threshold", linked.bendThresholdDb,
                        "flag a bend where the longest wavelength's loss exceeds the shortest's by more, dB")
            ->capture_default_str()};
    if (needs)
        for (CLI::Option* option : options) option->needs(needs);
}

constexpr const char* kClosuresHelp =
    "the closures' distances from end A, in m or km (5100m,12.3km); default: found from the fibres' splices";

void addClosuresOption(CLI::App& command, std::vector<std::string>& closures, CLI::Option* needs = nullptr) {
    CLI::Option* option =
        command.add_option("--closures", closures, kClosuresHelp)->type_name("POS,...")->delimiter(',');
    if (needs) option->needs(needs);
}

void addLinkCommand(CLI::App& app, Invocation& invocation) {
    auto command = std::make_shared<LinkCommand>();
    auto flags = std::make_shared<OutputFlags>();
    auto twoPoint = std::make_shared<bool>(false);
    CLI::App* sub = app.add_subcommand(
        "link",
        "group the traces of each fibre (both ends, several wavelengths) by their evidence, measure every event from "
        "both ends and average, flag bends, keep launch and receive fibres out of the span; files and directories");
    sub->add_option("files", command->paths, "trace files, or directories searched for .sor files");
    addLinkOptions(*sub, command->linked);
    sub->add_flag("--analyse", command->linked.analyse, "every file's events from the analysis, not its table");
    sub->add_option("-j,--jobs", command->linked.jobs, "threads reading and fitting the files (default: one per core)");
    addLineOption(*sub, *twoPoint);
    addOutputOptions(*sub, *flags);
    sub->callback([&invocation, command, flags, twoPoint] {
        if (command->paths.empty() && command->linked.pairs.empty()) throw CLI::RequiredError("files or --pair");
        command->linked.line = *twoPoint ? otdr::LineKind::twoPoint : otdr::LineKind::leastSquares;
        command->output = flags->options();
        invocation.run = [command] { return runLink(*command); };
    });
}

void addReportCommand(CLI::App& app, Invocation& invocation) {
    auto command = std::make_shared<ReportCommand>();
    auto flags = std::make_shared<OutputFlags>();
    CLI::App* sub = app.add_subcommand(
        "report",
        "judge each trace against limits and write the acceptance report: a PDF with the cable's summary and a page "
        "per fibre (per fibre measured from both ends with --link, and the splice report), and the verdicts as data "
        "(the summary as a table, every verdict with --json or --csv)");
    sub->add_option("files", command->paths, "trace files, or directories searched for .sor files");
    sub->add_option("-o,--output", command->pdfPath, "the PDF report to write")->type_name("OUT.pdf");
    addLimitsOption(*sub, command->limits, std::string(kLimitsHelp) + " (default: tia-568.3-d)");
    CLI::Option* link = sub->add_flag(
        "--link", command->link,
        "judge each fibre's traces together (both ends, several wavelengths, as link groups them) and add the "
        "splice report");
    addLinkOptions(*sub, command->linked, link);
    addClosuresOption(*sub, command->closures, link);
    sub->add_flag("--analyse", command->linked.analyse,
                  "judge at the events the analysis detects, whatever the files' tables");
    sub->add_option("-j,--jobs", command->linked.jobs, "threads (default: one per core)");
    addOutputOptions(*sub, *flags, false);
    sub->callback([&invocation, command, flags] {
        if (command->paths.empty() && command->linked.pairs.empty()) throw CLI::RequiredError("files or --pair");
        command->output = flags->options();
        invocation.run = [command] { return runReport(*command); };
    });
}

void addSpliceReportCommand(CLI::App& app, Invocation& invocation) {
    auto command = std::make_shared<SpliceReportCommand>();
    auto flags = std::make_shared<OutputFlags>();
    auto twoPoint = std::make_shared<bool>(false);
    CLI::App* sub = app.add_subcommand(
        "splice-report",
        "the cable's splice report: its fibres (each from both ends) against its closures, each cell the splice's "
        "average loss judged by the splice limit, as a workbook (-o OUT.xlsx) and as data; files and directories");
    sub->add_option("files", command->paths, "trace files, or directories searched for .sor files");
    sub->add_option("-o,--output", command->workbookPath, "the workbook to write")->type_name("OUT.xlsx");
    addLimitsOption(*sub, command->limits, std::string(kLimitsHelp) + " (default: tia-568.3-d)");
    addClosuresOption(*sub, command->closures);
    addLinkOptions(*sub, command->linked);
    sub->add_flag("--analyse", command->linked.analyse, "every file's events from the analysis, not its table");
    sub->add_option("-j,--jobs", command->linked.jobs, "threads (default: one per core)");
    addLineOption(*sub, *twoPoint);
    addOutputOptions(*sub, *flags, false);
    sub->callback([&invocation, command, flags, twoPoint] {
        if (command->paths.empty() && command->linked.pairs.empty()) throw CLI::RequiredError("files or --pair");
        command->linked.line = *twoPoint ? otdr::LineKind::twoPoint : otdr::LineKind::leastSquares;
        command->output = flags->options();
        invocation.run = [command] { return runSpliceReport(*command); };
    });
}

void addSimulateCommand(CLI::App& app, Invocation& invocation) {
    auto command = std::make_shared<SimulateCommand>();
    command->model = otdr::demoLinkModel();
    auto flags = std::make_shared<OutputFlags>();
    otdr::LinkModel& model = command->model;
    CLI::App* sub = app.add_subcommand("simulate",
                                       "write a simulated link with known truth as a trace file "
                                       "(the demo's link unless events are given)");
    sub->add_option("-o,--output", command->outputPath, "the trace file to write (.sor)")->required();
    sub->add_option("--splice", command->splices, "a splice POSITION:LOSS, e.g. 3km:0.08 (repeatable)");
    sub->add_option("--connector", command->connectors,
                    "a reflective connector POSITION:LOSS:REFLECTANCE, e.g. 7500m:0.35:45 (repeatable)");
    sub->add_option("--length", model.fibreEndM, "fibre length, m")->capture_default_str();
    sub->add_option("--range", model.rangeM, "acquisition range, m")->capture_default_str();
    sub->add_option("--spacing", model.spacingM, "sample spacing, m")->capture_default_str();
    sub->add_option("--pulse", model.pulseNs, "pulse width, ns")->capture_default_str();
    sub->add_option("--attenuation", model.attenuationDbPerKm, "fibre attenuation, dB/km")->capture_default_str();
    sub->add_option("--start-level", model.startLevelDb, "backscatter level at 0 m, dB")->capture_default_str();
    sub->add_option("--noise", model.noiseLevelDb, "receiver noise rms as a level, dB")->capture_default_str();
    sub->add_option("--backscatter", model.backscatterDb, "backscatter coefficient at 1 ns, dB magnitude")
        ->capture_default_str();
    sub->add_option("--wavelength", model.wavelengthNm, "wavelength, nm (the file's nominal and actual)")
        ->capture_default_str();
    sub->add_option("--seed", model.seed, "noise seed")->capture_default_str();
    sub->add_flag("--no-event-table", command->noEventTable,
                  "write no event table, as a monitoring unit's trace (the truth is printed all the same)");
    sub->add_flag("--far-end", command->farEnd,
                  "measure the link from its far end: each event at the length less its position (for link)");
    addOutputOptions(*sub, *flags);
    sub->callback([&invocation, command, flags] {
        command->output = flags->options();
        invocation.run = [command] { return runSimulate(*command); };
    });
}

void addDemoCommand(CLI::App& app, Invocation& invocation) {
    auto command = std::make_shared<DemoCommand>();
    auto flags = std::make_shared<OutputFlags>();
    CLI::App* sub = app.add_subcommand("demo",
                                       "simulate a link with known truth, write and read it back as a trace "
                                       "file, measure every event and print measured against true");
    sub->add_option("--keep", command->keepPath, "keep the demo's trace file at this path")->type_name("FILE.sor");
    addOutputOptions(*sub, *flags);
    sub->callback([&invocation, command, flags] {
        command->output = flags->options();
        invocation.run = [command] { return runDemo(*command); };
    });
}

bool isCommand(const CLI::App& app, const std::string& name) {
    try {
        return app.get_subcommand(name) != nullptr;
    } catch (const CLI::OptionNotFound&) {
        return false;
    }
}

}  // namespace

int runCommandLine(int argc, char** argv) {
    CLI::App app{"otdrmeas: OTDR trace measurements at markers, through the measqelm library"};
    app.require_subcommand(1);
    app.set_version_flag("--version", fmt::format("otdrmeas {}.{}.{}", MEASQELM_VERSION_MAJOR, MEASQELM_VERSION_MINOR,
                                                  MEASQELM_VERSION_PATCH));
    Invocation invocation;
    addFileCommand(app, invocation, "info",
                   "the trace's acquisition parameters, the file's own event table and where the fibre lies", runInfo);
    addMarkerCommand(app, invocation, "loss", "section loss, loss per km and return loss between two markers", 2, "A B",
                     true, runLoss);
    addMarkerCommand(app, invocation, "event",
                     "splice loss, reflectance and the two lines of an event from six markers", 6,
                     "M0 (event) M1 M2 (line 1) M3 M4 (line 2) M5 (peak)", true, runEvent);
    addMarkerCommand(app, invocation, "orl", "total return loss between two markers and its saturation state", 2, "A B",
                     false, runOrl);
    addFileCommand(app, invocation, "saturation", "the receiver's saturation level", runSaturation);
    addEventsCommand(app, invocation);
    addAnalyseCommand(app, invocation);
    addLinkCommand(app, invocation);
    addReportCommand(app, invocation);
    addSpliceReportCommand(app, invocation);
    addSimulateCommand(app, invocation);
    addDemoCommand(app, invocation);

    if (argc > 1 && argv[1][0] != '-' && !isCommand(app, argv[1])) {
        std::cerr << "otdrmeas: unknown command '" << argv[1] << "' (see --help)\n";
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        std::cerr << "otdrmeas: " << error.what() << " (see --help)\n";
        return 2;
    }
    try {
        return invocation.run();
    } catch (const UsageError& error) {
        std::cerr << "otdrmeas: " << error.what() << '\n';
        return 2;
    } catch (const otdr::DrawingUnavailable& error) {
        std::cerr << "otdrmeas: " << error.what() << '\n';
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "otdrmeas: " << error.what() << '\n';
        return 1;
    }
}

}  // namespace otdrmeas
