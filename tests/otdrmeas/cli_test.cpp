// Every command of otdrmeas end to end through the binary: results, output
// formats, plots, and one clear line for each kind of mistake.
#include <gtest/gtest.h>

#include "run_tool.h"

namespace otdrmeastest {
namespace {

class ToolTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        directory_ = new std::filesystem::path(processDirectory() / "cli");
        std::filesystem::create_directories(*directory_);
        link_ = new std::filesystem::path(*directory_ / "demo-link.sor");
        const ToolRun run = runTool({"simulate", "-o", link_->string()});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    static void TearDownTestSuite() {
        delete link_;
        delete directory_;
    }
    static std::string link() { return link_->string(); }

    static std::filesystem::path* directory_;
    static std::filesystem::path* link_;
};

std::filesystem::path* ToolTest::directory_ = nullptr;
std::filesystem::path* ToolTest::link_ = nullptr;

TEST_F(ToolTest, EveryCommandHasHelp) {
    for (const char* command :
         {"info", "loss", "event", "orl", "saturation", "events", "analyse", "link", "simulate", "demo"}) {
        const ToolRun run = runTool({command, "--help"});
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_NE(run.out.find("Usage"), std::string::npos) << command;
    }
    EXPECT_EQ(runTool({"--help"}).status, 0);
}

// Each mistake gives exactly one line on stderr and a non-zero status.
TEST_F(ToolTest, MistakesGiveOneLineAndAFailingStatus) {
    const auto garbage = *directory_ / "garbage.sor";
    std::ofstream(garbage) << "not a trace file at all";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{"info", (*directory_ / "missing.sor").string()}, 1, "cannot read"},
        {{"info", garbage.string()}, 1, "cannot read"},
        {{"loss", link(), "1000m", "99km"}, 2, "outside the trace"},
        {{"loss", link(), "-5m", "1000m"}, 2, "outside the trace"},
        {{"loss", link(), "1000m", "30000"}, 2, "outside the trace"},
        {{"loss", link(), "1000ft", "2000m"}, 2, "unknown unit 'ft'"},
        {{"loss", link(), "ten", "2000m"}, 2, "not a number"},
        {{"loss", link(), "12.5", "2000m"}, 2, "sample index is a whole number"},
        {{"event", link(), "1m", "2m", "3m"}, 2, "markers"},
        {{"loss", link(), "1m", "2m", "--plot", (*directory_ / "x.pdf").string()}, 2, ".svg or .png"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"simulate", "-o", (*directory_ / "bad.sor").string(), "--splice", "3km"}, 2, "POSITION:LOSS"},
        {{"simulate", "-o", (*directory_ / "bad.sor").string(), "--length", "90000"}, 2, "fibre end"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.front() << " " << run.err;
        EXPECT_EQ(lineCount(run.err), 1U) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.rfind("otdrmeas: ", 0), 0U) << run.err;
    }
}

TEST_F(ToolTest, InfoShowsTheAcquisitionAndTheFilesEvents) {
    const nlohmann::json info = runJson({"info", link()});
    EXPECT_EQ(info["acquisition"]["pulse_width"], 100);
    EXPECT_NEAR(info["acquisition"]["sample_spacing"].get<double>(), 1.0, 1e-6);
    EXPECT_EQ(info["acquisition"]["resampled"], "no");
    ASSERT_EQ(info["events"].size(), 5U);
    // Event times are whole 100 ps steps, about 2 cm of fibre.
    EXPECT_NEAR(info["events"][1]["position"].get<double>(), 7500.0, 0.03);
    EXPECT_NEAR(info["events"][1]["reflectance"].get<double>(), -45.0, 1e-9);
    EXPECT_TRUE(info["events"][0]["reflectance"].is_null());
    EXPECT_EQ(info["events"][4]["kind"], "end");
    EXPECT_EQ(info["origin"]["first_sample_time"], 0);
    EXPECT_EQ(info["origin"]["fits"], "yes");
    // The fibre: from the launch's dead zone to the 20 km end's foot, from the file's table.
    EXPECT_EQ(info["fibre"]["source"], "file's event table");
    EXPECT_NEAR(info["fibre"]["to"].get<double>(), 20000.0, 2.0);
    EXPECT_EQ(info["fibre"]["to_sample"], info["fibre"]["to_raw"].get<int>() / 100);
    EXPECT_LT(info["fibre"]["from"].get<double>(), 100.0);
    const ToolRun table = runTool({"info", link()});
    EXPECT_NE(table.out.find("the file's events"), std::string::npos);
    EXPECT_NE(table.out.find("note: origin: "), std::string::npos);
}

// Metres, kilometres and sample indices name the same positions (1 m spacing).
TEST_F(ToolTest, MarkerUnitsNameTheSamePositions) {
    const nlohmann::json metres = runJson({"loss", link(), "500m", "2900m"});
    const nlohmann::json mixed = runJson({"loss", link(), "0.5km", "2900"});
    EXPECT_EQ(metres["section"], mixed["section"]);
    EXPECT_EQ(metres["section"]["distance_raw"], 240000);
    // Either order: the nearer marker is the near one.
    EXPECT_EQ(runJson({"loss", link(), "2900m", "500m"})["section"], metres["section"]);
    EXPECT_NEAR(metres["section"]["loss_per_km"].get<double>(), 0.35, 0.002);
    EXPECT_EQ(metres["section"]["saturation"], "not saturated");
}

TEST_F(ToolTest, NoValueIsAbsentNeverANumber) {
    // Two equal positions have no section loss.
    const nlohmann::json same = runJson({"loss", link(), "1000m", "1000m"});
    EXPECT_TRUE(same["section"]["loss"].is_null());
    EXPECT_TRUE(same["section"]["loss_raw"].is_null());
    EXPECT_TRUE(same["section"]["return_loss"].is_null());
    const ToolRun table = runTool({"loss", link(), "1000m", "1000m"});
    EXPECT_NE(table.out.find("absent"), std::string::npos);
    EXPECT_NE(table.out.find("loss absent: markers on one position"), std::string::npos) << table.out;
    EXPECT_EQ(table.out.find("2147483647"), std::string::npos);
    // A near marker beyond sample 50000 has no return loss; 25001 samples
    // here, so use the orl command's own rule: near not before far.
    const nlohmann::json orl = runJson({"orl", link(), "3000m", "3000m"});
    EXPECT_TRUE(orl["return_loss"]["return_loss"].is_null());
    EXPECT_TRUE(orl["return_loss"]["saturation"].is_null());
    const ToolRun orlTable = runTool({"orl", link(), "3000m", "3000m"});
    EXPECT_NE(orlTable.out.find("return loss absent: near marker not before the far marker"), std::string::npos)
        << orlTable.out;
}

TEST_F(ToolTest, EventMeasuresTheConnector) {
    // Line 1 over 6.5..7.497 km, line 2 over 7.525..8.5 km, peak at its top.
    const nlohmann::json event = runJson({"event", link(), "7500m", "6500m", "7497m", "7525m", "8500m", "7509m"});
    EXPECT_NEAR(event["event"]["splice_loss"].get<double>(), 0.35, 0.01);
    EXPECT_NEAR(event["event"]["reflectance"].get<double>(), -45.0, 0.3);
    EXPECT_EQ(event["event"]["saturated"], "no");
    EXPECT_GT(event["event"]["peak_height"].get<double>(), 5.0);
    const nlohmann::json twoPoint =
        runJson({"event", link(), "7500m", "6500m", "7497m", "7525m", "8500m", "7509m", "--two-point"});
    EXPECT_NE(twoPoint["event"]["loss_before"], event["event"]["loss_before"]);
}

TEST_F(ToolTest, OrlAndSaturation) {
    const nlohmann::json orl = runJson({"orl", link(), "100m", "19900m"});
    EXPECT_EQ(orl["return_loss"]["saturation"], "not saturated");
    const nlohmann::json withEnd = runJson({"orl", link(), "100m", "20100m"});
    EXPECT_EQ(withEnd["return_loss"]["saturation"], "saturated");
    const nlohmann::json saturation = runJson({"saturation", link()});
    EXPECT_GT(saturation["saturation"]["marked_samples"].get<int>(), 0);
    EXPECT_FALSE(saturation["saturation"]["saturation_level"].is_null());
}

TEST_F(ToolTest, CsvCarriesTheStableFieldNames) {
    const ToolRun run = runTool({"events", link(), "--csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("# events\nfile,number,position,position_raw,kind,code,markers,splice_loss,splice_loss_raw,"
                           "file_loss,file_loss_raw,loss_difference,"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("# link\n"), std::string::npos);
}

#if OTDRMEAS_PLOTS
TEST_F(ToolTest, PlotsAreSvgOrPng) {
    const auto svg = *directory_ / "event.svg";
    const auto png = *directory_ / "events.png";
    ASSERT_EQ(
        runTool({"event", link(), "7500m", "6500m", "7497m", "7525m", "8500m", "7509m", "--plot", svg.string()}).status,
        0);
    ASSERT_EQ(runTool({"events", link(), "--plot", png.string()}).status, 0);
    EXPECT_NE(readText(svg).find("<svg"), std::string::npos);
    EXPECT_EQ(readText(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}
#else
// A build without plots refuses --plot in one line and writes no file.
TEST_F(ToolTest, PlotsAreRefusedByABuildWithoutThem) {
    const auto svg = *directory_ / "events.svg";
    const ToolRun run = runTool({"events", link(), "--plot", svg.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(lineCount(run.err), 1U) << run.err;
    EXPECT_NE(run.err.find("built without plots"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(svg));
}
#endif

// One unreadable file among many is reported, the others measured, and the
// summary counts both.
TEST_F(ToolTest, EventsOverADirectoryKeepsGoingPastABadFile) {
    const auto folder = *directory_ / "many";
    std::filesystem::create_directories(folder);
    for (int seed = 1; seed <= 3; ++seed)
        simulate(folder, "link" + std::to_string(seed), {"--seed", std::to_string(seed)});
    std::ofstream(folder / "broken.sor") << "Map";
    const ToolRun run = runTool({"events", folder.string(), "--json", "-j", "3"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lineCount(run.err), 1U) << run.err;
    EXPECT_NE(run.err.find("broken.sor"), std::string::npos);
    const nlohmann::json result = nlohmann::json::parse(run.out);
    EXPECT_EQ(result["files"].size(), 3U);
    EXPECT_EQ(result["summary"]["summary"]["files"], 4);
    EXPECT_EQ(result["summary"]["summary"]["failed"], 1);
    EXPECT_EQ(result["summary"]["summary"]["events"], 15);
    EXPECT_EQ(result["summary"]["errors"].size(), 1U);
}

// Each file's report is formatted by the thread that measured it and
// nested into the document afterwards: the document reads exactly as one
// dump of it, for several files, for none measured and for one alone.
TEST_F(ToolTest, EventsJsonIsLaidOutAsOneDocument) {
    const auto several = *directory_ / "layout";
    const auto broken = *directory_ / "layout-broken";
    std::filesystem::create_directories(several);
    std::filesystem::create_directories(broken);
    for (int seed = 1; seed <= 2; ++seed)
        simulate(several, "link" + std::to_string(seed), {"--seed", std::to_string(seed)});
    std::ofstream(several / "broken.sor") << "Map";
    std::ofstream(broken / "broken.sor") << "Map";
    for (const std::string& path : {several.string(), broken.string(), link()}) {
        const ToolRun run = runTool({"events", path, "--json", "-j", "2"});
        EXPECT_EQ(nlohmann::ordered_json::parse(run.out).dump(2) + "\n", run.out) << path;
    }
}

// JSON holds only UTF-8: a file name that is not fails the whole output,
// as formatting it at once did, though each report is formatted apart.
TEST_F(ToolTest, EventsJsonOfAFileNameNotInUtf8PrintsNothing) {
    const auto folder = *directory_ / "not-utf8";
    std::filesystem::create_directories(folder);
    simulate(folder, "link", {});
    std::filesystem::copy_file(folder / "link.sor", folder / "x\xff.sor");
    const ToolRun run = runTool({"events", folder.string(), "--json"});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(lineCount(run.err), 1U) << run.err;
    EXPECT_NE(run.err.find("UTF-8"), std::string::npos) << run.err;
}

TEST_F(ToolTest, DemoPrintsMeasuredAgainstTrue) {
    const ToolRun run = runTool({"demo"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("true loss"), std::string::npos);
    const nlohmann::json demo = runJson({"demo"});
    ASSERT_EQ(demo["events"].size(), 5U);
    for (const auto& event : demo["events"])
        if (!event["loss_error"].is_null()) {
            EXPECT_LE(std::abs(event["loss_error"].get<double>()), 0.01) << event;
        }
    EXPECT_EQ(demo["events"][4]["saturated"], "yes");
    EXPECT_LE(std::abs(demo["link"]["orl_error"].get<double>()), 0.2);
}

}  // namespace
}  // namespace otdrmeastest
