// Accuracy against the simulator's truth, link by link: splice loss within
// 0.01 dB, attenuation within 0.002 dB/km, the reflectance of an unsaturated
// reflection within 0.3 dB and the return loss within 0.2 dB. The simulated
// file's event table holds the true values, so `events` prints measured
// beside true; `loss` gives the attenuation of a clean stretch.
#include <gtest/gtest.h>

#include "run_tool.h"

namespace otdrmeastest {
namespace {

struct LinkCase {
    const char* name;
    std::vector<std::string> options;  // simulate's options
    double attenuationDbPerKm;
    std::string sectionFrom, sectionTo;  // a stretch clear of events
};

// Realistic noise: the receiver's noise rms lies 14 to 20 dB below the
// start of the trace, so that the far end of each link is visibly noisy.
const LinkCase kLinks[] = {
    {"demo link, 1 m, 100 ns", {}, 0.35, "3100m", "7400m"},
    {"1550 nm, 0.5 m, 50 ns",
     {"--spacing",   "0.5",        "--pulse", "50", "--attenuation", "0.2",      "--length", "15000",
      "--range",     "17000",      "--noise", "22", "--splice",      "2km:0.05", "--splice", "6km:0.12",
      "--connector", "9km:0.5:50", "--seed",  "7"},
     0.2,
     "2100m",
     "5900m"},
    {"long haul, 2 m, 300 ns",
     {"--spacing", "2",        "--pulse",       "300",       "--attenuation", "0.33",        "--length", "40000",
      "--range",   "45000",    "--start-level", "42",        "--noise",       "21",          "--splice", "5km:0.1",
      "--splice",  "15km:0.2", "--splice",      "25km:0.06", "--connector",   "12km:0.3:40", "--seed",   "11"},
     0.33,
     "15200m",
     "24800m"},
    {"noisier, 1 m, 100 ns",
     {"--noise", "25", "--splice", "4km:0.04", "--splice", "10km:0.09", "--connector", "14km:0.25:55", "--seed", "3"},
     0.35,
     "4200m",
     "9800m"},
    {"short pulse, 0.25 m, 20 ns",
     {"--spacing",     "0.25",         "--pulse",       "20",         "--length", "5000", "--range",  "6000",
      "--attenuation", "0.4",          "--start-level", "36",         "--noise",  "21",   "--splice", "1km:0.07",
      "--connector",   "2500m:0.2:48", "--splice",      "3800m:0.11", "--seed",   "5"},
     0.4,
     "1100m",
     "2400m"},
};

class Accuracy : public testing::TestWithParam<LinkCase> {};

TEST_P(Accuracy, MeasuredMatchesTheTruth) {
    const LinkCase& link = GetParam();
    const auto directory = scratchDirectory();
    const std::string file = simulate(directory, "link", link.options).string();

    const nlohmann::json events = runJson({"events", file});
    std::size_t splices = 0, reflections = 0;
    for (const auto& event : events["events"]) {
        if (!event["loss_difference"].is_null()) {
            EXPECT_LE(std::abs(event["loss_difference"].get<double>()), 0.01) << event;
            ++splices;
        }
        if (event["saturated"] == "no" && !event["reflectance_difference"].is_null()) {
            EXPECT_LE(std::abs(event["reflectance_difference"].get<double>()), 0.3) << event;
            ++reflections;
        }
    }
    EXPECT_EQ(splices + 1, events["events"].size()) << "every event but the fibre end has a loss";
    EXPECT_EQ(reflections, 1U) << "the connector's reflection is measured and unsaturated";
    // The fibre end's reflection saturates the receiver, and the tool says so.
    EXPECT_EQ(events["events"].back()["saturated"], "yes");

    // The link's end-to-end loss from its backscatter lines; its ORL runs
    // through the fibre end, whose saturated top the trace cannot measure.
    const nlohmann::json& linkTable = events["link"];
    EXPECT_EQ(linkTable["end_to_end_method"], "backscatter lines");
    EXPECT_LE(std::abs(linkTable["end_to_end_difference"].get<double>()), 0.03) << linkTable;
    EXPECT_EQ(linkTable["end_saturated"], "yes");

    // The return loss up to the foot of the fibre end, where the file's
    // true ORL is taken.
    const nlohmann::json summary = runJson({"info", file})["link"];
    const auto metres = [](const nlohmann::json& raw) { return std::to_string(raw.get<double>() / 100.0) + "m"; };
    const nlohmann::json orl = runJson({"orl", file, metres(summary["orl_from_raw"]), metres(summary["orl_to_raw"])});
    EXPECT_LE(std::abs(orl["return_loss"]["return_loss"].get<double>() - summary["orl"].get<double>()), 0.2) << orl;
    EXPECT_EQ(orl["return_loss"]["saturation"], "not saturated");

    const nlohmann::json section = runJson({"loss", file, link.sectionFrom, link.sectionTo});
    EXPECT_LE(std::abs(section["section"]["loss_per_km"].get<double>() - link.attenuationDbPerKm), 0.002) << section;
}

INSTANTIATE_TEST_SUITE_P(SimulatedLinks, Accuracy, testing::ValuesIn(kLinks), [](const auto& test) {
    std::string name;
    for (const char* c = test.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

}  // namespace
}  // namespace otdrmeastest
