// The instruments' own files: every file in the sample folder is read and
// measured, and each value it stores stands within its bound of ours, or
// the trace itself shows why it cannot (a caveat the comparison names).
// Skipped when the sample folder is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <vector>

#include "run_tool.h"
#include "sample_folder.h"

namespace otdrmeastest {
namespace {

constexpr double kLossBoundDb = 0.10;
constexpr double kReflectanceBoundDb = 1.0;
constexpr double kOrlBoundDb = 1.0;
constexpr double kEndToEndBoundDb = 0.5;

struct Tally {
    int checked = 0;
    int excused = 0;
};

// One stored value beside ours: within the bound, or excused by a caveat
// the comparison gives, which the test prints.
void compare(const nlohmann::json& row, const char* difference, const char* caveats, double bound,
             const std::string& what, Tally& tally) {
    if (!row[caveats].is_null()) {
        ++tally.excused;
        std::cout << "  " << what << ": " << row[caveats].get<std::string>() << " (difference "
                  << (row[difference].is_null() ? std::string("none") : row[difference].dump()) << " dB)\n";
        return;
    }
    ++tally.checked;
    ASSERT_FALSE(row[difference].is_null()) << what << " is not measured: " << row;
    EXPECT_LE(std::abs(row[difference].get<double>()), bound) << what << ": " << row;
}

bool reflective(const nlohmann::json& event) {
    const std::string code = event["code"];
    return !code.empty() && (code[0] == '1' || code[0] == '2');
}

bool saturatedEitherSide(const nlohmann::json& event) {
    return event["saturated"] == "yes" || event["file_saturated"] == "yes";
}

TEST(SampleFiles, EveryStoredValueStandsBesideOursOrTheTraceSaysWhyNot) {
    if (!std::filesystem::is_directory(samplesFolder())) GTEST_SKIP() << "no sample trace files in " << samplesFolder();
    Tally tally;
    for (const auto& path : sampleFiles()) {
        SCOPED_TRACE(path.filename().string());
        std::cout << path.filename().string() << '\n';
        const ToolRun run = runTool({"events", path.string(), "--json"});
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json result = nlohmann::json::parse(run.out);
        for (const auto& event : result["events"]) {
            if (event["kind"] == "past end") continue;
            const std::string name = "event " + event["number"].dump();
            const bool hasLoss = !event["file_loss"].is_null() && event["file_loss"].get<double>() != 0.0;
            if (hasLoss) compare(event, "loss_difference", "loss_caveats", kLossBoundDb, name + " loss", tally);
            if (reflective(event) && !saturatedEitherSide(event) && !event["file_reflectance"].is_null())
                compare(event, "reflectance_difference", "reflectance_caveats", kReflectanceBoundDb,
                        name + " reflectance", tally);
        }
        const nlohmann::json& link = result["link"];
        if (!link["file_orl"].is_null()) compare(link, "orl_difference", "orl_caveats", kOrlBoundDb, "ORL", tally);
        if (!link["file_end_to_end_loss"].is_null())
            compare(link, "end_to_end_difference", "end_to_end_caveats", kEndToEndBoundDb, "end-to-end loss", tally);
    }
    std::cout << tally.checked << " values within their bounds, " << tally.excused << " excused by a caveat\n";
    EXPECT_GT(tally.checked, 0);
}

}  // namespace
}  // namespace otdrmeastest
