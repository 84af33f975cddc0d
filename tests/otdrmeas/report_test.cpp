// otdrmeas report and --limits end to end: the PDF's text read back with
// poppler's pdftotext and pdfinfo, the verdicts as data, and the report of
// every shared file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "otdr/simulate/simulated_cable.h"
#include "run_tool.h"

namespace otdrmeastest {
namespace {

// A command's standard output.
std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

int pdfPages(const std::filesystem::path& pdf) {
    const std::string info = commandOutput("pdfinfo " + shellQuoted(pdf.string()));
    std::smatch pages;
    if (!std::regex_search(info, pages, std::regex("Pages:\\s+(\\d+)"))) return -1;
    return std::stoi(pages[1]);
}

// The text of pages first..last, each table row on one line.
std::string pdfText(const std::filesystem::path& pdf, int first, int last) {
    return commandOutput("pdftotext -layout -f " + std::to_string(first) + " -l " + std::to_string(last) + " " +
                         shellQuoted(pdf.string()) + " -");
}

[[maybe_unused]] bool hasLineWith(const std::string& text, const std::vector<std::string>& words) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (std::all_of(words.begin(), words.end(), [&](const std::string& w) { return line.find(w) != line.npos; }))
            return true;
    return false;
}

[[maybe_unused]] std::string fixed(double value, int decimals) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(decimals);
    text << value;
    return text.str();
}

[[maybe_unused]] const nlohmann::json& verdictOf(const nlohmann::json& fibre, const std::string& field) {
    for (const nlohmann::json& v : fibre["verdicts"])
        if (v["limit_field"] == field) return v;
    static const nlohmann::json none;
    ADD_FAILURE() << "no verdict by " << field << " in " << fibre["file"];
    return none;
}

class Report : public testing::Test {
protected:
    void SetUp() override { directory_ = scratchDirectory(); }

    std::filesystem::path writeLimits(const std::string& text) {
        const auto path = directory_ / "limits.toml";
        std::ofstream(path) << text;
        return path;
    }

    std::filesystem::path directory_;
};

// A simulated cable of `fibres` fibres, 16 km, its closures every 2 to 6 km:
// each fibre's traces from both ends in `folder` (the last fibre's from end
// A only where `lastOneEnded`). Returns the cable, its truth.
otdr::SimulatedCable writeCable(const std::filesystem::path& folder, std::size_t fibres, bool lastOneEnded) {
    std::filesystem::create_directories(folder);
    otdr::CableModel model;
    model.fibres = fibres;
    model.lengthM = 16000.0;
    const otdr::SimulatedCable cable = otdr::simulatedCable(model);
    EXPECT_GE(cable.closuresM.size(), 2U);
    for (std::size_t f = 0; f < fibres; ++f)
        for (const otdr::FibreEnd end : {otdr::FibreEnd::a, otdr::FibreEnd::b}) {
            if (lastOneEnded && f + 1 == fibres && end == otdr::FibreEnd::b) continue;
            const std::vector<std::uint8_t> bytes = otdr::cableTraceBytes(cable, f, end);
            std::ofstream(folder / otdr::cableTraceName(cable, f, end), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    return cable;
}

constexpr const char* kSeededLimits =
    "base = \"none\"\n"
    "[splice]\n"
    "loss_max = 0.3\n"
    "[connector]\n"
    "loss_max = 0.75\n"
    "reflectance_max = -40\n";

#if OTDRMEAS_PLOTS
// Three simulated fibres: the demo's link passes, a splice of 0.5 dB and a
// connector of -35 dB fail. The PDF holds a summary page and a page per
// fibre, each fibre's name, the failing values beside their limits and
// verdicts, and the summary's counts.
TEST_F(Report, ThePdfHoldsEveryFibreItsValuesLimitsAndVerdicts) {
    const auto traces = directory_ / "traces";
    std::filesystem::create_directories(traces);
    simulate(traces, "a", {"--seed", "1"});
    simulate(traces, "b", {"--seed", "2", "--splice", "5km:0.5"});
    // The backscatter 18 dB under full scale, so that the connector's peak
    // stays below it.
    simulate(traces, "c", {"--seed", "3", "--connector", "7500m:0.35:35", "--start-level", "30", "--noise", "10"});
    const auto limits = writeLimits(kSeededLimits);
    const auto pdf = directory_ / "report.pdf";

    const nlohmann::json data = runJson({"report", traces.string(), "-o", pdf.string(), "--limits", limits.string()});
    ASSERT_EQ(data["files"].size(), 3U);
    EXPECT_EQ(data["summary"]["summary"]["passed"], 1);
    EXPECT_EQ(data["summary"]["summary"]["failed"], 2);
    ASSERT_EQ(pdfPages(pdf), 4);

    const std::string summary = pdfText(pdf, 1, 1);
    EXPECT_NE(summary.find("1 of 3 fibres passed, 2 failed, 0 not judged"), std::string::npos) << summary;
    EXPECT_TRUE(hasLineWith(summary, {"splice.loss_max", "0.3"})) << summary;
    EXPECT_NE(summary.find("limits.toml line 3"), std::string::npos) << "the limit's origin";
    for (int seed = 1; seed <= 3; ++seed) {
        const std::string name = "simulated link seed " + std::to_string(seed);
        EXPECT_NE(summary.find(name), std::string::npos) << name;
        EXPECT_NE(pdfText(pdf, seed + 1, seed + 1).find(name), std::string::npos) << "page " << seed + 1;
    }
    EXPECT_TRUE(hasLineWith(summary, {"simulated link seed 1", "pass"})) << summary;

    // Fibre b's splice and fibre c's connector, on their pages as in the data.
    const nlohmann::json& splice = verdictOf(data["files"][1], "splice.loss_max");
    ASSERT_EQ(splice["verdict"], "fail");
    EXPECT_TRUE(hasLineWith(pdfText(pdf, 3, 3), {"splice", fixed(splice["value"], 3), "0.300", "FAIL"}))
        << pdfText(pdf, 3, 3);
    const nlohmann::json& reflectance = verdictOf(data["files"][2], "connector.reflectance_max");
    ASSERT_EQ(reflectance["verdict"], "fail");
    EXPECT_NEAR(reflectance["value"].get<double>(), -35.0, 0.3);
    EXPECT_TRUE(hasLineWith(pdfText(pdf, 4, 4), {"connector", fixed(reflectance["value"], 2), "-40.00", "FAIL"}))
        << pdfText(pdf, 4, 4);
    EXPECT_EQ(reflectance["origin"], limits.string() + " line 6");
}

#else
// A build without drawing refuses the PDF in one line, and writes none.
TEST_F(Report, ABuildWithoutDrawingRefusesThePdf) {
    const auto link = simulate(directory_, "link");
    const auto pdf = directory_ / "report.pdf";
    const ToolRun run = runTool({"report", link.string(), "-o", pdf.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(lineCount(run.err), 1U) << run.err;
    EXPECT_NE(run.err.find("built without plots"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(pdf));
}
#endif

// Every shared file: the report renders, a page for each fibre read, and
// its counts are those of the fibres' own verdicts.
TEST_F(Report, EverySharedFileIsReportedAndTheCountsAgreeWithTheVerdicts) {
    const std::filesystem::path samples = OTDRMEAS_SOR_SAMPLES;
    if (!std::filesystem::is_directory(samples)) GTEST_SKIP() << "no sample folder at " << samples;
    std::size_t sorFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(samples))
        sorFiles += entry.path().extension() == ".sor";
    const auto pdf = directory_ / "shared.pdf";
    std::vector<std::string> args{"report", samples.string(), "--json"};
    if (OTDRMEAS_PLOTS) args.insert(args.end(), {"-o", pdf.string()});
    const ToolRun run = runTool(args);
    const nlohmann::json data = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(data.is_discarded()) << run.err;
    const nlohmann::json& sum = data["summary"]["summary"];
    EXPECT_EQ(run.status, sum["unreadable"] == 0 ? 0 : 1) << run.err;
    EXPECT_EQ(data["files"].size() + sum["unreadable"].get<std::size_t>(), sorFiles);

    std::map<std::string, std::size_t> fibres, verdicts;
    for (const nlohmann::json& file : data["files"]) {
        ++fibres[file["fibre"]["outcome"]];
        for (const nlohmann::json& v : file["verdicts"]) ++verdicts[v["verdict"]];
    }
    EXPECT_EQ(sum["fibres"], data["files"].size());
    EXPECT_EQ(sum["passed"], fibres["pass"]);
    EXPECT_EQ(sum["failed"], fibres["fail"]);
    EXPECT_EQ(sum["not_judged"], fibres["not judged"]);
    EXPECT_EQ(sum["verdicts_passed"], verdicts["pass"]);
    EXPECT_EQ(sum["verdicts_failed"], verdicts["fail"]);
    EXPECT_EQ(sum["verdicts_not_judged"], verdicts["not judged"]);

    const std::string counts = std::to_string(fibres["pass"]) + " of " + std::to_string(data["files"].size()) +
                               " fibres passed, " + std::to_string(fibres["fail"]) + " failed, " +
                               std::to_string(fibres["not judged"]) + " not judged";
    std::cout << "shared files: " << counts << "; verdicts " << verdicts["pass"] << " passed, " << verdicts["fail"]
              << " failed, " << verdicts["not judged"] << " not judged\n";
    if (!OTDRMEAS_PLOTS) return;
    EXPECT_GE(pdfPages(pdf), static_cast<int>(data["files"].size()) + 1);
    const std::string first = pdfText(pdf, 1, 1);
    EXPECT_NE(first.find(counts), std::string::npos) << counts << "\n" << first;
    std::cout << "shared files' report: " << pdfPages(pdf) << " pages\n";
}

// report --link on a cable of three fibres from both ends and a fourth
// from end A only: a page per fibre from both ends (each end's loss beside
// the average judged), the splice report's pages, the one-ended fibre's
// page as a single trace's; the data the same verdicts.
TEST_F(Report, ALinkedReportHasAPagePerFibreFromBothEndsAndTheSplicePages) {
    const auto traces = directory_ / "cable";
    const otdr::SimulatedCable cable = writeCable(traces, 4, true);
    const auto pdf = directory_ / "cable.pdf";
    std::vector<std::string> args{"report", "--link", traces.string()};
    if (OTDRMEAS_PLOTS) args.insert(args.end(), {"-o", pdf.string()});
    const nlohmann::json data = runJson(args);
    ASSERT_EQ(data["files"].size(), 4U);
    const nlohmann::json& sum = data["summary"]["summary"];
    EXPECT_EQ(sum["fibres"], 4);
    for (std::size_t f = 0; f < 3; ++f) {
        const nlohmann::json& group = data["files"][f];
        EXPECT_EQ(group["fibre"]["name"], "SIM F000" + std::to_string(f + 1));
        ASSERT_EQ(group["members"].size(), 2U);
        EXPECT_EQ(group["members"][1]["direction"], "B->A");
    }
    EXPECT_EQ(data["files"][3]["fibre"]["name"], "SIM F0004");
    const nlohmann::json& closures = data["summary"]["closures"];
    ASSERT_EQ(closures.size(), cable.closuresM.size());
    ASSERT_EQ(data["summary"]["splices"].size(), 3 * cable.closuresM.size());
    if (!OTDRMEAS_PLOTS) return;

    ASSERT_EQ(pdfPages(pdf), 6) << "the summary, the splice report, three fibres from both ends and one from one";
    const std::string splices = pdfText(pdf, 2, 2);
    EXPECT_NE(splices.find("Splice report at 1550 nm"), std::string::npos) << splices;
    for (const nlohmann::json& cell : data["summary"]["splices"])
        EXPECT_TRUE(hasLineWith(splices, {cell["fibre"].get<std::string>(), fixed(cell["loss"], 3)}))
            << cell["fibre"] << " closure " << cell["closure"] << "\n" << splices;
    // Fibre 2's first splice on its page: both ends, the average, its limit and verdict.
    const std::string page = pdfText(pdf, 4, 4);
    EXPECT_NE(page.find("SIM F0002 \u00b7 both ends"), std::string::npos) << page;
    for (const nlohmann::json& v : data["files"][1]["verdicts"]) {
        if (v["limit_field"] != "splice.loss_max") continue;
        EXPECT_TRUE(hasLineWith(page, {fixed(v["loss_ab"], 3), fixed(v["loss_ba"], 3), fixed(v["value"], 3),
                                       "0.300", "pass"}))
            << v << "\n" << page;
    }
    EXPECT_NE(pdfText(pdf, 6, 6).find("SIM F0004"), std::string::npos);
}

// splice-report: the workbook and, as data, every cell and closure; the
// closures given where the user puts them; the fibre of one end listed
// with why. Without any fibre from both ends it says so, and writes the
// workbook all the same.
TEST_F(Report, TheSpliceReportIsAWorkbookAndItsCellsAsData) {
    const auto traces = directory_ / "cable";
    const otdr::SimulatedCable cable = writeCable(traces, 4, true);
    const auto workbook = directory_ / "cable.xlsx";
    std::vector<std::string> args{"splice-report", traces.string()};
    if (OTDRMEAS_PLOTS) args.insert(args.end(), {"-o", workbook.string()});
    const nlohmann::json data = runJson(args);
    if (OTDRMEAS_PLOTS) {
        ASSERT_TRUE(std::filesystem::exists(workbook));
        EXPECT_EQ(readText(workbook).substr(0, 2), "PK") << "a zip: the .xlsx";
    }
    ASSERT_EQ(data["closures"].size(), cable.closuresM.size());
    for (std::size_t c = 0; c < cable.closuresM.size(); ++c)
        EXPECT_NEAR(data["closures"][c]["position"].get<double>(), cable.closuresM[c], 5.0);
    ASSERT_EQ(data["splices"].size(), 3 * cable.closuresM.size());
    for (const nlohmann::json& cell : data["splices"]) {
        const std::size_t fibre = std::stoul(cell["fibre"].get<std::string>().substr(5)) - 1;
        const double truth = cable.fibres[fibre].joints[cell["closure"].get<std::size_t>() - 1].lossDb;
        EXPECT_NEAR(cell["loss"].get<double>(), truth, 0.01) << cell;
        EXPECT_NEAR(cell["loss"].get<double>(), (cell["loss_ab"].get<double>() + cell["loss_ba"].get<double>()) / 2,
                    0.0005);
    }
    ASSERT_EQ(data["alone"].size(), 1U);
    EXPECT_NE(data["alone"][0]["path"].get<std::string>().find("SIM-F0004-A.sor"), std::string::npos);

    const nlohmann::json given = runJson({"splice-report", traces.string(), "--closures", "3km,7500m"});
    ASSERT_EQ(given["closures"].size(), 2U);
    EXPECT_EQ(given["closures"][1]["position"], 7500.0);
    EXPECT_EQ(given["closures"][1]["given"], "yes");

    const auto oneEnded = directory_ / "one-ended";
    std::filesystem::create_directories(oneEnded);
    for (const char* name : {"SIM-F0001-A.sor", "SIM-F0002-A.sor"})
        std::filesystem::copy_file(traces / name, oneEnded / name);
    const auto empty = directory_ / "one-ended.xlsx";
    std::vector<std::string> oneEndedArgs{"splice-report", oneEnded.string()};
    if (OTDRMEAS_PLOTS) oneEndedArgs.insert(oneEndedArgs.end(), {"-o", empty.string()});
    const nlohmann::json none = runJson(oneEndedArgs);
    EXPECT_EQ(std::filesystem::exists(empty), bool(OTDRMEAS_PLOTS));
    ASSERT_EQ(none["notes"].size(), 1U);
    EXPECT_EQ(none["notes"][0]["note"], "no fibre measured from both ends: no two of the files make a fibre");
    EXPECT_TRUE(none["splices"].empty());
    EXPECT_EQ(none["alone"].size(), 2U);
#if OTDRMEAS_PLOTS
    const auto pdf = directory_ / "one-ended.pdf";
    EXPECT_EQ(runTool({"report", "--link", oneEnded.string(), "-o", pdf.string()}).status, 0);
    EXPECT_NE(pdfText(pdf, 2, 2).find("no fibre measured from both ends"), std::string::npos);
#endif
}

// events and analyse with --limits: each event's verdict beside its values
// (the demo's splice of 0.15 dB fails the long-haul 0.1 dB, that of 0.08
// passes), the outcome and every verdict; without it, none.
TEST_F(Report, EventsAndAnalyseJudgeWithLimits) {
    const auto link = simulate(directory_, "link");
    for (const auto& [command, table] : {std::pair{"events", "events"}, std::pair{"analyse", "analysis"}}) {
        const nlohmann::json judged = runJson({command, link.string(), "--limits", "long-haul"});
        const auto verdictAt = [&](double metres) {
            for (const nlohmann::json& e : judged[table])
                if (std::abs(e["position"].get<double>() - metres) < 3.0) return e["loss_verdict"];
            return nlohmann::json();
        };
        EXPECT_EQ(verdictAt(3000.0), "pass") << command;
        EXPECT_EQ(verdictAt(12000.0), "fail") << command;
        EXPECT_EQ(judged["acceptance"]["outcome"], "fail") << command;
        EXPECT_EQ(judged["acceptance"]["limits"], "long-haul") << command;
        EXPECT_FALSE(judged["verdicts"].empty()) << command;
        const nlohmann::json plain = runJson({command, link.string()});
        EXPECT_FALSE(plain[table][0].contains("loss_verdict")) << command;
        EXPECT_FALSE(plain.contains("verdicts")) << command;
    }
}

// Limits that cannot be used and a report that is no PDF are usage
// mistakes: exit 2, the file's line and field named.
TEST_F(Report, MistakesAreRefusedWithWhatIsWrong) {
    const auto link = simulate(directory_, "link");
    const auto bad = writeLimits("[splice]\nloss_max = \"high\"\n");
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"report", link.string(), "--limits", bad.string()}, "line 2, column 12: splice.loss_max"},
        {{"events", link.string(), "--limits", "no-such-preset"}, "no such preset (there are iec-14763-3"},
        {{"report", link.string(), "-o", (directory_ / "r.txt").string()}, "OUT.pdf"},
        {{"splice-report", link.string(), "-o", (directory_ / "r.pdf").string()}, "OUT.xlsx"},
        {{"splice-report", link.string(), "--closures", "3"}, "--closures '3': give each closure's distance"},
        {{"report", link.string(), "--closures", "3km"}, "--closures requires --link"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.status, 2) << c.args[0];
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace otdrmeastest
