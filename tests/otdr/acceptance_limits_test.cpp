// Limits: the presets load, a user's file overrides them field by field,
// and a malformed file is refused with its line and field.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "otdr/acceptance/limits.h"

namespace {

using otdr::Limits;

std::filesystem::path writeFile(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::path(testing::TempDir()) / name;
    std::ofstream(path) << text;
    return path;
}

const otdr::LimitEntry* entry(const std::vector<otdr::LimitEntry>& entries, const std::string& field) {
    for (const otdr::LimitEntry& e : entries)
        if (e.field == field) return &e;
    return nullptr;
}

// Each preset names its source and holds the values its document sets;
// every limit names the preset as its origin.
TEST(AcceptanceLimits, PresetsLoadWithTheirSourcesAndValues) {
    EXPECT_EQ(otdr::presetNames(), (std::vector<std::string>{"iec-14763-3", "long-haul", "tia-568.3-d"}));
    const struct {
        const char* preset;
        const char* field;
        double value;
    } expected[] = {
        {"tia-568.3-d", "splice.loss_max", 0.3},
        {"tia-568.3-d", "connector.loss_max", 0.75},
        {"tia-568.3-d", "connector.reflectance_max", -35.0},
        {"tia-568.3-d", "section.attenuation_max.1550", 0.5},
        {"tia-568.3-d", "link.budget.connector", 0.75},
        {"iec-14763-3", "first_connector.loss_max", 0.5},
        {"iec-14763-3", "section.attenuation_max.1310", 0.4},
        {"long-haul", "splice.loss_max", 0.1},
        {"long-haul", "link.orl_min", 30.0},
        {"long-haul", "link.length_max", 120.0},
    };
    for (const auto& e : expected) {
        const Limits limits = otdr::presetLimits(e.preset);
        EXPECT_FALSE(limits.source.empty()) << e.preset;
        const auto entries = otdr::limitEntries(limits);
        const otdr::LimitEntry* found = entry(entries, e.field);
        ASSERT_NE(found, nullptr) << e.preset << " " << e.field;
        EXPECT_EQ(found->value, e.value) << e.preset << " " << e.field;
        EXPECT_EQ(found->origin, e.preset);
    }
    // IEC 14763-3 sets no attenuation at 1625 nm; names are case-blind.
    EXPECT_EQ(entry(otdr::limitEntries(otdr::presetLimits("IEC-14763-3")), "section.attenuation_max.1625"), nullptr);
    EXPECT_THROW(otdr::presetLimits("tia"), otdr::LimitsError);
}

// A user's file changes what it sets and nothing else: the preset's other
// values and their origin stay; each changed one names its line.
TEST(AcceptanceLimits, AUserFileOverridesItsBaseFieldByField) {
    const auto path = writeFile("site.toml",
                                "base = \"tia-568.3-d\"\n"
                                "[splice]\n"
                                "loss_max = 0.15\n"
                                "[connector]\n"
                                "reflectance_max = 45\n"
                                "[first_connector]\n"
                                "loss_max = \"none\"\n"
                                "[section]\n"
                                "attenuation_max = { 1550 = 0.25 }\n");
    const Limits limits = otdr::readLimitsFile(path.string());
    EXPECT_EQ(limits.layers, (std::vector<std::string>{"tia-568.3-d", path.string()}));
    const auto entries = otdr::limitEntries(limits);
    const std::string file = path.string();
    const struct {
        const char* field;
        double value;
        std::string origin;
    } expected[] = {
        {"splice.loss_max", 0.15, file + " line 3"},
        {"connector.reflectance_max", -45.0, file + " line 5"},  // either sign is -45 dB
        {"connector.loss_max", 0.75, "tia-568.3-d"},
        {"first_connector.reflectance_max", -35.0, "tia-568.3-d"},
        {"section.attenuation_max.1550", 0.25, file + " line 9"},
        {"section.attenuation_max.1310", 0.5, "tia-568.3-d"},
    };
    for (const auto& e : expected) {
        const otdr::LimitEntry* found = entry(entries, e.field);
        ASSERT_NE(found, nullptr) << e.field;
        EXPECT_EQ(found->value, e.value) << e.field;
        EXPECT_EQ(found->origin, e.origin) << e.field;
    }
    EXPECT_EQ(entry(entries, "first_connector.loss_max"), nullptr) << "\"none\" removes the preset's limit";

    // Another base, or none: only the file's own limits.
    const Limits alone =
        otdr::readLimitsFile(writeFile("alone.toml", "base = \"none\"\n[link]\norl_min = 27\n").string());
    ASSERT_EQ(otdr::limitEntries(alone).size(), 2U);  // the ORL and the default section length
    EXPECT_EQ(alone.orlMin->value, 27.0);
    EXPECT_EQ(otdr::readLimitsFile(writeFile("strict.toml", "base = \"long-haul\"\n").string()).splice.lossMax->value,
              0.1);
}

// Whatever is wrong, the error says where: the file, the line and the field.
TEST(AcceptanceLimits, AMalformedFileIsRefusedWithItsLineAndField) {
    const struct {
        const char* text;
        int line;
        const char* field;
        const char* says;
    } cases[] = {
        {"[splice]\nloss_max = \n", 2, "splice.loss_max", "expected"},  // no TOML: the parser's own message
        {"[splice]\nloss_max = \"high\"\n", 2, "splice.loss_max", "a number of dB expected, saw a string"},
        {"# limits\n[connector]\nloss = 0.5\n", 3, "connector.loss", "unknown field"},
        {"[splices]\nloss_max = 0.3\n", 1, "splices", "unknown table"},
        {"[splice]\nloss_max = -0.3\n", 2, "splice.loss_max", "a loss from 0 to 100 dB"},
        {"[section]\nattenuation_max = { 1550 = 0.3, 2000 = 0.3 }\n", 2, "section.attenuation_max.2000", "wavelength"},
        {"[link.budget]\nconnectors = 2.5\n", 2, "link.budget.connectors", "whole number"},
        {"[link]\nlength_min = 10\nlength_max = 5\n", 3, "link.length_max", "lies above"},
        {"base = \"tia\"\n", 1, "base", "no such preset"},
        {"[link]\norl_min = 30\norl_min = 31\n", 3, "link.orl_min", "redefine"},
        // A letter outside a string (the parser would take an unreachable path); inside one, or a comment, it is text.
        {"# caf\xC3\xA9 \"\n[splice]\nloss_max = 0.3 \xC3\xA9\n", 3, "splice.loss_max", "not ASCII outside"},
    };
    for (const auto& c : cases) {
        const auto path = writeFile("bad.toml", c.text);
        try {
            otdr::readLimitsFile(path.string());
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const otdr::LimitsError& error) {
            EXPECT_EQ(error.line, c.line) << c.text;
            EXPECT_EQ(error.field, c.field) << c.text;
            const std::string what = error.what();
            EXPECT_NE(what.find(path.string() + " line " + std::to_string(c.line)), std::string::npos) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
    }
    EXPECT_THROW(otdr::resolveLimits("no-such-file.toml"), otdr::LimitsError);
}

// A laser's wavelength finds its nominal band within 25 nm, the shorter of
// two equally near.
TEST(AcceptanceLimits, AWavelengthTakesTheNearestNominalEntry) {
    const otdr::WavelengthLimits table{{1300, {1.5, ""}}, {1310, {0.5, ""}}, {1550, {0.3, ""}}};
    const struct {
        double nm;
        std::optional<int> entry;
    } cases[] = {{1308.4, 1310},         {1305.0, 1300},         {1548.6, 1550},     {1575.0, 1550},
                 {1576.0, std::nullopt}, {1625.0, std::nullopt}, {NAN, std::nullopt}};
    for (const auto& c : cases) {
        const auto found = otdr::limitAtWavelength(table, c.nm);
        EXPECT_EQ(found ? std::optional(found->first) : std::nullopt, c.entry) << c.nm;
    }
}

}  // namespace
