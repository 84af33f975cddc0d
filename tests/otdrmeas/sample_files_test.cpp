// The instruments' own files: events at the instruments' markers agree with
// their event tables. Skipped when the sample folder is absent.
#include <gtest/gtest.h>

#include "run_tool.h"

namespace otdrmeastest {
namespace {

std::filesystem::path samplesFolder() {
    if (const char* folder = std::getenv("OTDRMEAS_SOR_SAMPLES")) return folder;
    return OTDRMEAS_SOR_SAMPLES;
}

TEST(SampleFiles, EventsAgreeWithTheInstruments) {
    const auto folder = samplesFolder();
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no sample trace files in " << folder;
    const ToolRun run = runTool({"events", folder.string(), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json result = nlohmann::json::parse(run.out);
    ASSERT_GT(result["files"].size(), 0U);
    for (const auto& file : result["files"]) {
        for (const auto& event : file["events"]) {
            if (event["markers"] == "file" && !event["loss_difference"].is_null()) {
                EXPECT_LE(std::abs(event["loss_difference"].get<double>()), 0.02) << file["file"] << event;
            }
            if (event["kind"] == "reflective" && event["saturated"] == "no" && !event["reflectance_difference"].is_null()) {
                EXPECT_LE(std::abs(event["reflectance_difference"].get<double>()), 1.0) << file["file"] << event;
            }
        }
    }
}

}  // namespace
}  // namespace otdrmeastest
