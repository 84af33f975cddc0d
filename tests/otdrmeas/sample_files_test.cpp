// The instruments' own files: every file in the sample folder is read and
// measured, and the values they store stand within their bounds of ours at
// the rates the measurements are held to; every value beyond its bound is
// listed with ours, the file's and what the comparison says of it.
// Skipped when the sample folder is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "run_tool.h"
#include "sample_folder.h"

namespace otdrmeastest {
namespace {

// One measurement's rate: how many stored values stand within the bound,
// of how many there are to compare, and the share the measurement is held
// to. Where that share is not yet reached, `floor` is the count within the
// bound reached so far, which may not fall.
struct Rate {
    Rate(const char* name, double bound, double target, std::optional<int> reached = std::nullopt)
        : what(name), boundDb(bound), targetShare(target), floor(reached) {}

    const char* what;
    double boundDb;
    double targetShare;
    std::optional<int> floor;
    int compared = 0;
    int within = 0;
    std::vector<std::string> beyond;

    void count(bool inBound, const std::string& where) {
        ++compared;
        if (inBound) ++within;
        else beyond.push_back(where);
    }
    double share() const { return compared ? static_cast<double>(within) / compared : 1.0; }
};

std::string shown(const nlohmann::json& value) { return value.is_null() ? "none" : value.dump(); }

bool withinBound(const nlohmann::json& difference, double bound) {
    return !difference.is_null() && std::abs(difference.get<double>()) <= bound;
}

// A code starting with 1 or 2 counts as reflective. The empty check must come before the first
// character is read.
bool reflective(const nlohmann::json& event) {
    const std::string code = event["code"];
    return !code.empty() && (code[0] == '1' || code[0] == '2');
}

bool has(const nlohmann::json& caveats, const char* phrase) {
    return caveats.is_string() && caveats.get<std::string>().find(phrase) != std::string::npos;
}

// An event with no backscatter before it (on the first samples, or inside
// the front panel's dead zone) has no splice loss and no reflectance to
// compare: what a file stores for it is a pseudo-value.
bool backscatterBefore(const nlohmann::json& event) {
    return !has(event["loss_caveats"], "dead zone") && !has(event["loss_caveats"], "no backscatter before");
}

// Counted: events up to the fibre end with a stored loss other than 0 and
// backscatter before them, within 0.10 dB; reflective events neither side
// found saturated (the file's code, the library's test, a top the trace
// holds clipped), with a stored reflectance and backscatter before them,
// within 1.0 dB of one of the two readings (the highest sample, a pulse of
// the written width: which one a maker gives cannot be read from its
// trace), a stored reflectance whose rise the trace's noise hides listed
// apart; the stored ORL within 1.0 dB of one of the two figures (with the
// end's reflection, without it); the stored end-to-end loss within 0.5 dB
// of one of the two readings (the whole link, the events and their lines).
// A value we do not give counts beyond its bound.
TEST(SampleFiles, StoredValuesStandBesideOursAtTheMeasurementsRates) {
    if (!std::filesystem::is_directory(samplesFolder())) GTEST_SKIP() << "no sample trace files in " << samplesFolder();
    Rate loss{"loss", 0.10, 0.98};
    Rate reflectance{"reflectance", 1.0, 0.95};
    Rate orl{"ORL", 1.0, 0.95};
    // Held to 95%, not yet met (75 of 79, 94.9%): the count within the
    // bound may not fall.
    Rate endToEnd{"end-to-end loss", 0.5, 0.95, 75};
    std::vector<std::string> unmeasurable;  // stored reflectances the trace cannot show
    for (const auto& path : sampleFiles()) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        const ToolRun run = runTool({"events", path.string(), "--json"});
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json result = nlohmann::json::parse(run.out);
        for (const auto& event : result["events"]) {
            if (event["kind"] == "past end" || !backscatterBefore(event)) continue;
            const std::string where = name + " event " + event["number"].dump();
            if (!event["file_loss"].is_null() && event["file_loss"].get<double>() != 0.0)
                loss.count(withinBound(event["loss_difference"], loss.boundDb),
                           where + ": " + shown(event["splice_loss"]) + " beside " + shown(event["file_loss"]) +
                               " dB; " + shown(event["loss_caveats"]) + "; markers " + shown(event["markers"]) +
                               " " + shown(event["markers_fallback"]));
            const bool saturated = event["saturated"] == "yes" || event["file_saturated"] == "yes";
            if (reflective(event) && !saturated && !event["file_reflectance"].is_null() &&
                has(event["reflectance_caveats"], "under the trace's noise")) {
                unmeasurable.push_back(where + ": " + shown(event["file_reflectance"]) + " dB; " +
                                       shown(event["reflectance_caveats"]));
            } else if (reflective(event) && !saturated && !event["file_reflectance"].is_null())
                reflectance.count(withinBound(event["reflectance_difference"], reflectance.boundDb) ||
                                      withinBound(event["pulse_reflectance_difference"], reflectance.boundDb),
                                  where + ": " + shown(event["reflectance"]) + " (peak), " +
                                      shown(event["pulse_reflectance"]) + " (pulse) beside " +
                                      shown(event["file_reflectance"]) + " dB; " +
                                      shown(event["reflectance_caveats"]));
        }
        const nlohmann::json& link = result["link"];
        if (!link["file_orl"].is_null())
            orl.count(withinBound(link["orl_difference"], orl.boundDb) ||
                          withinBound(link["orl_without_end_difference"], orl.boundDb),
                      name + ": " + shown(link["orl"]) + " (" + shown(link["orl_bound"]) + "), " +
                          shown(link["orl_without_end"]) + " without the end, beside " + shown(link["file_orl"]) +
                          " dB; " + shown(link["orl_caveats"]));
        if (!link["file_end_to_end_loss"].is_null())
            endToEnd.count(withinBound(link["end_to_end_difference"], endToEnd.boundDb) ||
                               withinBound(link["events_and_lines_difference"], endToEnd.boundDb),
                           name + ": " + shown(link["end_to_end_loss"]) + " (" + shown(link["end_to_end_method"]) +
                               "), " + shown(link["events_and_lines_loss"]) + " (events and lines) beside " +
                               shown(link["file_end_to_end_loss"]) + " dB; " + shown(link["end_to_end_fault"]) + " " +
                               shown(link["rejected_end_to_end_loss"]) + "; " + shown(link["end_to_end_caveats"]));
    }
    std::cout << "reflectances no trace shows (not counted): " << unmeasurable.size() << '\n';
    for (const std::string& where : unmeasurable) std::cout << "  " << where << '\n';
    for (const Rate* rate : {&loss, &reflectance, &orl, &endToEnd}) {
        std::cout << rate->what << ": " << rate->within << " of " << rate->compared << " within " << rate->boundDb
                  << " dB (" << 100.0 * rate->share() << "%; the target is " << 100.0 * rate->targetShare << "%"
                  << (rate->share() >= rate->targetShare ? ", met" : ", not met") << ")\n";
        for (const std::string& where : rate->beyond) std::cout << "  beyond: " << where << '\n';
        EXPECT_GT(rate->compared, 0) << rate->what;
        if (rate->floor)
            EXPECT_GE(rate->within, *rate->floor) << rate->what << ": " << rate->within << " of " << rate->compared
                                                  << " within " << rate->boundDb << " dB, fewer than reached before";
        else
            EXPECT_GE(rate->share(), rate->targetShare) << rate->what << ": " << rate->within << " of "
                                                        << rate->compared << " within " << rate->boundDb << " dB";
    }
}

}  // namespace
}  // namespace otdrmeastest
