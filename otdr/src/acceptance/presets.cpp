// The presets: TOML files compiled into the library, read as a user's file is.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "acceptance/limit_fields.h"
#include "otdr/acceptance/limits.h"

namespace otdr {
namespace {

struct PresetText {
    std::string_view name;
    std::string_view text;
};

// Generated at configure time from presets/*.toml (see otdr/CMakeLists.txt).
constexpr PresetText kPresets[] = {
#include "preset_texts.inc"
};

bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

const PresetText* findPreset(std::string_view name) {
    for (const PresetText& preset : kPresets)
        if (sameName(preset.name, name)) return &preset;
    return nullptr;
}

std::string knownPresets() {
    std::string known;
    for (const PresetText& preset : kPresets) known += (known.empty() ? "" : ", ") + std::string(preset.name);
    return known;
}

const PresetText& presetOrThrow(std::string_view name) {
    if (const PresetText* preset = findPreset(name)) return *preset;
    throw LimitsError(std::string(name), 0, 0, "", "no such preset (there are " + knownPresets() + ")");
}

// A preset's limits name the preset, not a line of its text; the minimum
// section length it leaves alone stays the default.
void originIsPreset(Limits& limits) {
    forEachLimit(limits, [&](const std::string&, Limit& limit, const std::string&) {
        if (limit.origin != "default") limit.origin = limits.name;
    });
}

}  // namespace

std::vector<std::string> presetNames() {
    std::vector<std::string> names;
    for (const PresetText& preset : kPresets) names.emplace_back(preset.name);
    return names;
}

std::string_view presetText(std::string_view name) { return presetOrThrow(name).text; }

Limits presetLimits(std::string_view name) {
    const PresetText& preset = presetOrThrow(name);
    Limits limits = parseLimits(preset.text, std::string(preset.name), Limits{});
    limits.name = std::string(preset.name);
    limits.layers = {limits.name};
    originIsPreset(limits);
    return limits;
}

Limits resolveLimits(const std::string& presetOrFile) {
    if (findPreset(presetOrFile)) return presetLimits(presetOrFile);
    std::error_code error;
    if (!std::filesystem::exists(presetOrFile, error))
        throw LimitsError(presetOrFile, 0, 0, "", "no such preset (there are " + knownPresets() + ") nor file");
    return readLimitsFile(presetOrFile);
}

}  // namespace otdr
