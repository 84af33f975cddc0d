// otdrmeas analyse, analyse --write and events --analyse end to end through
// the binary, on the simulated link whose table holds the truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "run_tool.h"
#include "sorfile/sor.h"

namespace otdrmeastest {
namespace {

// The demo link's truth: splices at 3 km (0.08 dB), 12 km (0.15 dB) and
// 16 km (0.05 dB), a connector at 7.5 km, the fibre end at 20 km.
std::filesystem::path demoLink() { return simulate(scratchDirectory(), "link"); }

const nlohmann::json* eventNear(const nlohmann::json& events, double metres, double withinM) {
    for (const nlohmann::json& e : events)
        if (std::abs(e["position"].get<double>() - metres) <= withinM) return &e;
    return nullptr;
}

TEST(Analyse, FindsTheLinksEventsBesideItsTable) {
    const nlohmann::json report = runJson({"analyse", demoLink().string()});
    const nlohmann::json& events = report["analysis"];
    const struct {
        double metres;
        const char* kind;
    } expected[] = {{3000.0, "loss"}, {7500.0, "reflective"}, {12000.0, "loss"}, {20000.0, "end"}};
    for (const auto& want : expected) {
        const nlohmann::json* e = eventNear(events, want.metres, 3.0);
        ASSERT_NE(e, nullptr) << want.metres;
        EXPECT_EQ((*e)["kind"], want.kind) << want.metres;
    }
    EXPECT_NEAR((*eventNear(events, 7500.0, 3.0))["reflectance"].get<double>(), -45.0, 0.3);
    EXPECT_NEAR((*eventNear(events, 3000.0, 3.0))["splice_loss"].get<double>(), 0.08, 0.02);
    // Beside the table: the four found, each within 2 samples of the file's.
    int found = 0;
    for (const nlohmann::json& row : report["comparison"])
        if (row["status"] == "found") {
            ++found;
            EXPECT_LE(std::abs(row["sample_difference"].get<int>()), 2) << row;
        }
    EXPECT_GE(found, 4);
    EXPECT_TRUE(report["link"]["end_to_end_loss"].is_number());
    EXPECT_NEAR(report["link"]["end_to_end_difference"].get<double>(), 0.0, 0.05);
}

TEST(Analyse, ThresholdsOverrideAndMistakesAreUsageErrors) {
    const std::string link = demoLink().string();
    // A 0.1 dB splice threshold drops the 0.08 dB splice at 3 km.
    const nlohmann::json report = runJson({"analyse", link, "--thresholds", "0.1,,"});
    EXPECT_EQ(eventNear(report["analysis"], 3000.0, 3.0), nullptr);
    EXPECT_NE(eventNear(report["analysis"], 12000.0, 3.0), nullptr);
    for (const char* bad : {"0.1,-65", "x,-65,3", "0,-65,3"}) {
        const ToolRun run = runTool({"analyse", link, "--thresholds", bad});
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_EQ(lineCount(run.err), 1U) << run.err;
    }
}

// The Map's entries and the bytes of each block they list, in map order:
// the blocks follow the Map block in that order and fill the file.
struct Blocks {
    std::vector<sor::MapEntry> map;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> bytes;
};

Blocks blocksOf(const std::filesystem::path& path) {
    const sor::ReadResult read = sor::readSorFile(path.string());
    EXPECT_TRUE(read.ok) << read.error.what;
    const std::string text = readText(path);
    Blocks blocks;
    blocks.map = read.file.map;
    std::size_t listed = 0;
    for (const sor::MapEntry& entry : read.file.map) listed += entry.size;
    std::size_t offset = text.size() - listed;
    for (const sor::MapEntry& entry : read.file.map) {
        blocks.bytes.emplace_back(
            entry.name, std::vector<std::uint8_t>(text.begin() + static_cast<std::ptrdiff_t>(offset),
                                                  text.begin() + static_cast<std::ptrdiff_t>(offset + entry.size)));
        offset += entry.size;
    }
    return blocks;
}

TEST(Analyse, WriteReplacesOnlyTheEventTable) {
    const std::filesystem::path link = demoLink();
    const auto written = link.parent_path() / "analysed.sor";
    const ToolRun run = runTool({"analyse", link.string(), "--write", written.string(), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json analysis = nlohmann::json::parse(run.out)["analysis"];

    // The written table is the analysis: its events at the detected
    // positions (to a time step, 2 cm), the fibre end coded 'E'.
    const nlohmann::json table = runJson({"info", written.string()})["events"];
    ASSERT_EQ(table.size(), analysis.size());
    for (std::size_t k = 0; k < table.size(); ++k) {
        EXPECT_NEAR(table[k]["position"].get<double>(), analysis[k]["position"].get<double>(), 0.03) << k;
        EXPECT_EQ(table[k]["code"].get<std::string>()[1] == 'E', analysis[k]["kind"] == "end") << k;
    }
    // Every other block byte for byte as read (the checksum follows the
    // new table).
    const Blocks before = blocksOf(link), after = blocksOf(written);
    ASSERT_EQ(before.map.size(), after.map.size());
    for (std::size_t k = 0; k < before.map.size(); ++k) {
        EXPECT_EQ(before.map[k].name, after.map[k].name);
        const std::string& name = before.map[k].name;
        if (name == "KeyEvents" || name == "Cksum") continue;
        EXPECT_EQ(before.bytes[k].second, after.bytes[k].second) << name;
    }
    // Read back, the written table's events are the analysis's own.
    const nlohmann::json again = runJson({"analyse", written.string()});
    for (const nlohmann::json& row : again["comparison"]) EXPECT_EQ(row["status"], "found") << row;
}

TEST(Analyse, EventsAnalyseMeasuresAtTheDetectedEventsOfAFileWithoutATable) {
    const std::filesystem::path link = demoLink();
    sor::ReadResult read = sor::readSorFile(link.string());
    ASSERT_TRUE(read.ok);
    sor::SorFile file = read.file;
    file.keyEvents.reset();
    std::erase_if(file.map, [](const sor::MapEntry& e) { return e.name == "KeyEvents"; });
    const sor::WriteResult bytes = sor::writeSor(file);
    ASSERT_TRUE(bytes.ok) << bytes.error;
    const auto bare = link.parent_path() / "bare.sor";
    std::ofstream(bare, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.bytes.data()), static_cast<std::streamsize>(bytes.bytes.size()));

    EXPECT_TRUE(runJson({"events", bare.string()})["events"].empty());
    const nlohmann::json measured = runJson({"events", "--analyse", bare.string()});
    const nlohmann::json& events = measured["events"];
    ASSERT_GE(events.size(), 4U);
    for (const nlohmann::json& e : events) EXPECT_EQ(e["markers"], "analysis") << e;
    const nlohmann::json* connector = eventNear(events, 7500.0, 3.0);
    ASSERT_NE(connector, nullptr);
    EXPECT_NEAR((*connector)["reflectance"].get<double>(), -45.0, 0.3);
    EXPECT_TRUE(measured["link"]["end_to_end_loss"].is_number());
    // A file with a table keeps its own events.
    const nlohmann::json own = runJson({"events", "--analyse", link.string()});
    ASSERT_EQ(own["events"].size(), 5U);
    EXPECT_NE(own["events"][0]["markers"], "analysis");
}

TEST(Analyse, ManyFilesInParallelWithASummary) {
    const std::filesystem::path link = demoLink();
    std::filesystem::copy_file(link, link.parent_path() / "second.sor");
    const nlohmann::json report = runJson({"analyse", link.parent_path().string(), "-j", "2"});
    ASSERT_EQ(report["files"].size(), 2U);
    const nlohmann::json& summary = report["summary"]["summary"];
    EXPECT_EQ(summary["analysed"], 2);
    EXPECT_EQ(summary["failed"], 0);
    // The scorecard: each copy's connector, 0.15 dB splice and end (the
    // splices under 0.1 dB need not be found), all found, the end in place.
    EXPECT_EQ(summary["required"], 6);
    EXPECT_EQ(summary["found"], 6);
    EXPECT_EQ(summary["extra"], 0);
    EXPECT_EQ(summary["ends_within"], 2);
    const nlohmann::json& families = report["summary"]["families"];
    ASSERT_EQ(families.size(), 2U);  // the simulator's, and all
    EXPECT_EQ(families[1]["family"], "all");
    EXPECT_EQ(families[0]["required"], 6);
#if OTDRMEAS_PLOTS
    const ToolRun plot = runTool({"analyse", link.string(), "--plot", (link.parent_path() / "a.svg").string()});
    EXPECT_EQ(plot.status, 0) << plot.err;
    EXPECT_NE(readText(link.parent_path() / "a.svg").find("<svg"), std::string::npos);
#endif
}

}  // namespace
}  // namespace otdrmeastest
