// A link's values judged against limits: each verdict names the limit it
// was judged by; a value absent or not measurable is not judged, and says
// why, never a pass.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "otdr/acceptance/limits.h"
#include "otdr/acceptance/link_values.h"

namespace otdr {

enum class Outcome { pass, fail, notJudged };

// "pass", "fail", "not judged".
const char* outcomeName(Outcome outcome);

// Whether a value must stay at or below its limit (a loss, a reflectance,
// an attenuation, a length's maximum) or at or above it (an ORL, a
// length's minimum). A value equal to its limit passes.
enum class Bound { atMost, atLeast };

struct Verdict {
    std::string quantity;  // what was judged: "loss", "reflectance", "attenuation", "end-to-end loss", "ORL", "length"
    std::string field;     // the limit's field: "splice.loss_max", "section.attenuation_max.1550", "link.budget"
    Bound bound = Bound::atMost;
    std::optional<double> limit;  // in `unit`; empty where the limits hold none for the case (a wavelength they lack)
    std::string origin;           // where the limit was set (Limit::origin)
    std::string unit;             // "dB", "dB/km", "km"
    std::optional<double> value;  // the value judged, in `unit` (a reflectance negative)
    Outcome outcome = Outcome::notJudged;
    // Why the value was not judged; for a computed budget, how it was
    // computed ("2 connectors x 0.75 dB + 3 splices x 0.3 dB + 12.3 km x
    // 0.5 dB/km"); for a value that is a floor or a ceiling of the true
    // one, that it is ("saturated: at least this").
    std::string note;

    // The value beyond its limit, in `unit`: positive fails, negative is
    // the margin left; empty where either is absent.
    std::optional<double> excess() const;
};

struct EventVerdicts {
    EventValues event;
    std::vector<Verdict> verdicts;  // loss then reflectance, those the limits hold for its role; none for the others
};

struct SectionVerdict {
    SectionValues section;
    Verdict verdict;
};

// The worst event of a link: its index into LinkVerdicts::events and the
// verdict that makes it so.
struct WorstEvent {
    std::size_t event = 0;
    std::size_t verdict = 0;
};

struct LinkVerdicts {
    double wavelengthNm = 0.0;
    std::vector<EventVerdicts> events;
    std::vector<SectionVerdict> sections;  // empty where the limits hold no attenuation
    // End-to-end loss, ORL, length minimum and maximum, those the limits
    // hold; then a first or last connector the limits judge but the link
    // has none of (no launch or receive fibre), not judged.
    std::vector<Verdict> link;
    // fail where any verdict fails; else pass where every verdict passes
    // (and there is one); else notJudged: a value that could not be judged
    // leaves the link unaccepted, never passed.
    Outcome outcome = Outcome::notJudged;
    std::size_t passed = 0, failed = 0, notJudged = 0;  // verdicts of every kind
    // The event verdict that fails by most, or where none fails, that
    // comes nearest its limit: by its excess over the limit's magnitude
    // (at least 0.001), so that losses and reflectances compare. Empty
    // where no event verdict was judged.
    std::optional<WorstEvent> worst;
};

// judgeLink: every value of the link against the limits.
//
// Events by role: a splice by splice.*, a connector by connector.*, the
// first and last connectors by first_connector.* and last_connector.*;
// loss_max judges the loss, reflectance_max a reflective event's
// reflectance. A reflectance that is a floor of the true one fails where
// it already lies above its limit and is not judged otherwise.
// Sections by the attenuation limit at the link's wavelength
// (limitAtWavelength), a section whose line spans less than
// section.min_length not judged. The end-to-end loss by link.loss_max, or
// where that is not set by the budget of link.budget: its connectors and
// splices (the limits' counts, else the link's), each at its allowance,
// and the length at per_km (or at the attenuation limit where per_km holds
// none) at the link's wavelength; a budget lacking a part is not judged,
// saying which. The ORL by link.orl_min (an ORL that is a ceiling fails
// where it already lies below its minimum, and is not judged otherwise);
// the length by link.length_min and link.length_max.
LinkVerdicts judgeLink(const LinkValues& values, const Limits& limits);

// judgeValue: one value against one limit, as judgeLink judges each; an
// absent value is not judged, `missing` its note.
Verdict judgeValue(std::string quantity, std::string field, Bound bound, const Limit& limit, std::string unit,
                   std::optional<double> value, std::string missing = {});

}  // namespace otdr
