// otdrmeas link end to end: a fibre simulated from both ends, grouped
// without help or by hand, its JSON fields, its plot, and its mistakes.
#include <gtest/gtest.h>

#include <cmath>

#include "run_tool.h"

namespace otdrmeastest {
namespace {

class LinkTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        directory_ = new std::filesystem::path(processDirectory() / "link");
        std::filesystem::create_directories(*directory_);
        // The connector lies more than 5 km from either end: no launch or
        // receive fibre ends there.
        const std::vector<std::string> fibre{"--length", "12000",   "--range",     "14000",
                                             "--splice", "3km:0.1", "--connector", "6km:0.3:45"};
        std::vector<std::string> far = fibre;
        far.insert(far.end(), {"--far-end", "--seed", "2"});
        simulate(*directory_, "a", fibre);
        simulate(*directory_, "b", far);
        // Another fibre, of another length.
        simulate(*directory_, "other", {"--length", "7000", "--range", "9000", "--splice", "2km:0.2"});
    }
    static void TearDownTestSuite() { delete directory_; }
    static std::string path(const char* name) { return (*directory_ / (std::string(name) + ".sor")).string(); }

    static std::filesystem::path* directory_;
};

std::filesystem::path* LinkTest::directory_ = nullptr;

const nlohmann::json* eventNear(const nlohmann::json& group, double metres) {
    for (const auto& event : group["events"])
        if (std::abs(event["position"].get<double>() - metres) < 15.0) return &event;
    return nullptr;
}

// The two ends go together, the other fibre alone; each event from both
// ends and averaged, the span's loss from each end.
TEST_F(LinkTest, BothEndsOfAFibreGoTogetherAndAreAveraged) {
    const nlohmann::json result = runJson({"link", path("a"), path("b"), path("other")});
    ASSERT_EQ(result["groups"].size(), 1U) << result.dump(2);
    const nlohmann::json& group = result["groups"][0];
    ASSERT_EQ(group["files"].size(), 2U);
    EXPECT_EQ(group["files"][0]["path"], path("a"));
    EXPECT_EQ(group["files"][0]["direction"], "A->B");
    EXPECT_EQ(group["files"][1]["direction"], "B->A");
    EXPECT_EQ(group["files"][1]["wavelength"], 1550);
    const nlohmann::json* splice = eventNear(group, 3000.0);
    ASSERT_TRUE(splice);
    EXPECT_EQ((*splice)["seen_from"], "both");
    EXPECT_NEAR((*splice)["loss"].get<double>(), 0.1, 0.03);
    EXPECT_NEAR((*splice)["asymmetry"].get<double>(), 0.0, 0.03);
    for (const char* field : {"loss_ab", "loss_ba", "reflectance_ab", "reflectance_ba", "bend", "kind", "role"})
        EXPECT_TRUE(splice->contains(field)) << field;
    const nlohmann::json* connector = eventNear(group, 6000.0);
    ASSERT_TRUE(connector);
    EXPECT_NEAR((*connector)["reflectance_ab"].get<double>(), -45.0, 1.0);
    EXPECT_NEAR((*connector)["reflectance_ba"].get<double>(), -45.0, 1.0);
    ASSERT_EQ(group["link"].size(), 1U);
    EXPECT_TRUE(group["fibres"]["launch_connector"].is_null());
    EXPECT_NEAR(group["link"][0]["end_to_end"].get<double>(), 0.1 + 0.3 + 0.35 * 12.0, 0.05);
    EXPECT_FALSE(group["link"][0]["end_to_end_ba"].is_null());
    ASSERT_EQ(result["alone"].size(), 1U);
    EXPECT_EQ(result["alone"][0]["path"], path("other"));
    EXPECT_FALSE(result["alone"][0]["why"].get<std::string>().empty());
}

// By hand: the pair forms its group whatever the evidence says; the
// launch fibre set by length places a point where no event lies.
TEST_F(LinkTest, PairsByHandAndFibresByLength) {
    const nlohmann::json result = runJson({"link", "--pair", path("a"), path("b"), "--launch", "500m"});
    ASSERT_EQ(result["groups"].size(), 1U);
    const nlohmann::json& group = result["groups"][0];
    ASSERT_FALSE(group["fibres"]["launch_connector"].is_null());
    EXPECT_NEAR(group["fibres"]["launch_length"].get<double>(), 500.0, 1.0);
    ASSERT_TRUE(eventNear(group, 500.0));
    EXPECT_EQ((*eventNear(group, 500.0))["role"], "launch connector");
    const ToolRun csv = runTool({"link", path("a"), path("b"), "--csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_NE(csv.out.find("# events\nfile,number,position,position_raw,kind,role,wavelength,loss_ab"),
              std::string::npos);
}

TEST_F(LinkTest, MistakesGiveOneLine) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"link", path("a"), path("b"), "--launch", "soon"}, "--launch"},
        {{"link", path("a"), path("b"), "--receive", "2.5"}, "--receive"},
        {{"link", path("a"), path("b"), "--bend-threshold", "-1"}, "--bend-threshold"},
        {{"link", "--pair", path("a"), path("a")}, "one pair only"},
        {{"link"}, "--pair"},
        {{"link", path("other"), "--plot", (*directory_ / "x.svg").string()}, "one fibre"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(lineCount(run.err), 1U) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

#if OTDRMEAS_PLOTS
TEST_F(LinkTest, PlotsBothDirectionsOnOneAxis) {
    const auto svg = *directory_ / "both.svg";
    ASSERT_EQ(runTool({"link", path("a"), path("b"), "--plot", svg.string()}).status, 0);
    const std::string drawn = readText(svg);
    EXPECT_NE(drawn.find("<svg"), std::string::npos);
}
#endif

}  // namespace
}  // namespace otdrmeastest
