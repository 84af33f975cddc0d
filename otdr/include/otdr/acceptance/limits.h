// The limits a link is accepted by: maxima and minima per event kind, per
// fibre section and per link, from a preset or a user's TOML file.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace otdr {

// One limit and where it was set: the preset's name ("tia-568.3-d"), the
// file and line of a user's file ("site.toml line 7"), or "default".
struct Limit {
    double value = 0.0;
    std::string origin;
};

// The limits of one kind of event. Losses in dB; a reflectance in dB as
// people read it, at most 0 (-35.0): a reflectance above it fails.
struct EventLimits {
    std::optional<Limit> lossMax;
    std::optional<Limit> reflectanceMax;
};

// Limits by nominal wavelength in nm (850, 1310, 1550, ...); see
// limitAtWavelength for how a trace's wavelength finds its entry.
using WavelengthLimits = std::map<int, Limit>;

// The end-to-end loss budget computed as the cabling standards compute it:
// connectors * connector + splices * splice + km * perKm(wavelength). The
// counts are the link's, as the trace shows them (see judgeLink), unless
// the limits fix them for a link whose design is known.
struct LossBudget {
    std::optional<Limit> connector;   // dB per connector
    std::optional<Limit> splice;      // dB per splice
    WavelengthLimits perKm;           // dB/km; where empty, the section attenuation limits serve
    std::optional<Limit> connectors;  // a count, a whole number >= 0
    std::optional<Limit> splices;
};

// Every limit a link is judged by; an absent limit judges nothing. In a
// TOML file (the field names given beside each member):
//
//   name = "..."  source = "..."    what the limits are and where their values come from
//   base = "tia-568.3-d"            the preset a user's file starts from (see readLimitsFile)
//   [splice]          loss_max
//   [connector]       loss_max, reflectance_max
//   [first_connector] loss_max, reflectance_max   the connector at the end of the launch fibre
//   [last_connector]  loss_max, reflectance_max   the connector at the start of the receive fibre
//   [section]         attenuation_max = { 1310 = 0.5, 1550 = 0.5 }   dB/km by wavelength
//                     min_length                  km (see sectionMinLength)
//   [link]            loss_max                    a fixed end-to-end budget, dB
//                     orl_min                     dB
//                     length_min, length_max      km
//   [link.budget]     connector, splice, per_km = { 1310 = 0.5 }, connectors, splices
//
// Numbers are dB, dB/km or km as named; a reflectance may be written with
// either sign (35 and -35 are the same limit, -35 dB); the string "none"
// removes a limit the base sets.
struct Limits {
    std::string name;                 // the preset's name, or the user's file's path
    std::string source;               // the document the values come from, as the file names it
    std::vector<std::string> layers;  // what was applied, in order: the base preset, then the file
    EventLimits splice, connector, firstConnector, lastConnector;
    WavelengthLimits attenuationMax;  // section.attenuation_max, dB/km
    // section.min_length, km: a section whose fitted line spans less is not
    // judged, its slope being the noise's more than the fibre's. 0.5 km
    // keeps the slope's spread under 0.01 dB/km for a level noise of 0.05
    // dB at 1 m spacing, a tenth of the smallest limit the presets set.
    Limit sectionMinLength{0.5, "default"};
    std::optional<Limit> lossMax;  // link.loss_max: a fixed budget; when set, the computed budget is not used
    LossBudget budget;             // link.budget
    std::optional<Limit> orlMin;   // link.orl_min, dB
    std::optional<Limit> lengthMin, lengthMax;  // link.length_min, link.length_max, km
};

// A limits file or preset that cannot be used: what() is one line for
// people, "site.toml line 4: splice.loss_max: a number of dB expected, saw
// a string"; the parts apart for programs (line and column 0, field empty,
// where the fault has no place in the file).
struct LimitsError : std::runtime_error {
    LimitsError(std::string file, int line, int column, std::string field, const std::string& message);

    std::string file;
    int line = 0;
    int column = 0;
    std::string field;  // the field's dotted path: "splice.loss_max", "section.attenuation_max.1550"
};

// The presets, compiled into the library from the TOML files beside its
// sources (otdr/src/acceptance/presets/), so that nothing depends on where
// the library is installed: "tia-568.3-d", "iec-14763-3", "long-haul".
std::vector<std::string> presetNames();

// The preset the tools judge by when no limits are given.
inline constexpr std::string_view kDefaultPreset = "tia-568.3-d";

// presetLimits: a preset by its name (case-blind); throws LimitsError for
// an unknown one, naming the presets there are.
Limits presetLimits(std::string_view name);

// presetText: the preset's TOML as compiled in, for people to copy and
// change; throws LimitsError for an unknown name.
std::string_view presetText(std::string_view name);

// parseLimits: the fields of a TOML text applied over `base`, field by
// field: a field the text sets replaces the base's, every other stays.
// Each limit set is given the origin "<file> line <n>". `file` names the
// text in errors. Refuses (LimitsError) a text that is no TOML (with the
// parser's line, column and message), an unknown table or field, a value
// of the wrong type, a number out of its range (a negative loss, a
// wavelength outside 600..1700 nm, a count that is no whole number), and
// a length_min above length_max. Does not read `base` from the text: the
// caller chooses it (readLimitsFile).
Limits parseLimits(std::string_view text, const std::string& file, const Limits& base);

// readLimitsFile: a user's limits file over the preset its `base` names
// (kDefaultPreset where it names none; "none" starts from no limits), its
// name the path and its source the file's `source`, or the base's where
// the file gives none. Throws LimitsError when the file cannot be read or
// parseLimits refuses it.
Limits readLimitsFile(const std::string& path);

// readLimitsText: the same for a limits file's text, named `file` (a
// page that has the file's bytes, not its path).
Limits readLimitsText(std::string_view text, const std::string& file);

// resolveLimits: `presetOrFile` as a preset's name when it is one, else
// as a file's path (readLimitsFile); LimitsError names the presets where
// it is neither.
Limits resolveLimits(const std::string& presetOrFile);

// limitAtWavelength: the entry for a trace at `wavelengthNm`: the nominal
// wavelength nearest it, within 25 nm (a 1308.4 nm laser is the 1310 nm
// entry; of two entries equally near, the shorter); empty when none is
// that near, or the wavelength is not a number.
std::optional<std::pair<int, Limit>> limitAtWavelength(const WavelengthLimits& limits, double wavelengthNm);

// One limit for people and for data: the field's dotted path, its value
// and unit, and its origin.
struct LimitEntry {
    std::string field;
    double value = 0.0;
    std::string unit;  // "dB", "dB/km", "km", "" for a count
    std::string origin;
};

// limitEntries: every limit set, in the order of the file layout above.
std::vector<LimitEntry> limitEntries(const Limits& limits);

}  // namespace otdr
