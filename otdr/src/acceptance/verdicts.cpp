// A link's values judged against its limits, each verdict naming its limit.
#include "otdr/acceptance/verdicts.h"

#include <algorithm>
#include <cmath>

#include "acceptance/limit_fields.h"

namespace otdr {
namespace {

// What a verdict judges: the value in its unit, or why there is none; and
// whether the value is a floor (atMost) or a ceiling (atLeast) of the
// true one.
struct Judged {
    std::optional<double> value;
    std::string missing;
    bool bounded = false;  // the true value lies beyond this one, on the failing side
    std::string boundedBecause;
};

Verdict verdictOf(std::string quantity, std::string field, Bound bound, const Limit& limit, std::string unit,
                  const Judged& judged) {
    Verdict v{std::move(quantity), std::move(field),   bound, limit.value, limit.origin, std::move(unit),
              judged.value,        Outcome::notJudged, {}};
    if (!judged.value) {
        v.note = judged.missing;
        return v;
    }
    const bool within = bound == Bound::atMost ? *judged.value <= limit.value : *judged.value >= limit.value;
    if (!judged.bounded) {
        v.outcome = within ? Outcome::pass : Outcome::fail;
        return v;
    }
    // The true value lies beyond the one read, so only a failure is sure.
    const char* side = bound == Bound::atMost ? "at least" : "at most";
    if (!within) {
        v.outcome = Outcome::fail;
        v.note = judged.boundedBecause + ": the true value is " + side + " this";
    } else {
        v.note = judged.boundedBecause + ": the true value is " + side + " this, and may lie beyond the limit";
    }
    return v;
}

Verdict notJudged(std::string quantity, std::string field, Bound bound, std::string unit, std::string note,
                  std::optional<double> value = std::nullopt) {
    return {std::move(quantity), std::move(field), bound, std::nullopt, {}, std::move(unit), value,
            Outcome::notJudged,  std::move(note)};
}

Judged judgedLevel(const std::optional<std::int32_t>& raw, const std::string& missing, double sign = 1.0) {
    Judged j;
    if (raw) j.value = sign * *raw / 1000.0;
    j.missing = missing;
    return j;
}

std::optional<EventKindFields> limitsFor(EventRole role) {
    switch (role) {
        case EventRole::splice: return EventKindFields::splice;
        case EventRole::connector: return EventKindFields::connector;
        case EventRole::firstConnector: return EventKindFields::firstConnector;
        case EventRole::lastConnector: return EventKindFields::lastConnector;
        default: return std::nullopt;
    }
}

std::vector<Verdict> eventVerdicts(const EventValues& e, const Limits& limits) {
    std::vector<Verdict> verdicts;
    const std::optional<EventKindFields> kind = limitsFor(e.role);
    if (!kind) return verdicts;
    const EventLimits& l = eventLimits(limits, *kind);
    const std::string table = eventTableName(*kind);
    if (l.lossMax)
        verdicts.push_back(verdictOf("loss", table + ".loss_max", Bound::atMost, *l.lossMax, "dB",
                                     judgedLevel(e.loss, e.lossMissing)));
    if (l.reflectanceMax && e.reflective) {
        Judged j = judgedLevel(e.reflectance, e.reflectanceMissing, -1.0);
        j.bounded = e.reflectanceUnderstated;
        j.boundedBecause = e.understatedBecause;
        verdicts.push_back(
            verdictOf("reflectance", table + ".reflectance_max", Bound::atMost, *l.reflectanceMax, "dB", j));
    }
    return verdicts;
}

std::string wavelengthText(double nm) { return numberText(std::round(nm * 10.0) / 10.0) + " nm"; }

Verdict sectionVerdict(const SectionValues& s, const Limits& limits, double wavelengthNm) {
    const auto limit = limitAtWavelength(limits.attenuationMax, wavelengthNm);
    if (!limit)
        return notJudged("attenuation", "section.attenuation_max", Bound::atMost, "dB/km",
                         "no attenuation limit at " + wavelengthText(wavelengthNm));
    const std::string field = "section.attenuation_max." + std::to_string(limit->first);
    Judged j = judgedLevel(s.attenuation, s.missing);
    const double lineKm = s.lineLength / 100000.0;
    if (j.value && lineKm < limits.sectionMinLength.value) {
        j.value.reset();
        j.missing = "its line spans " + numberText(std::round(lineKm * 1000.0) / 1000.0) + " km, under the " +
                    numberText(limits.sectionMinLength.value) + " km an attenuation is judged over (" +
                    limits.sectionMinLength.origin + ")";
    }
    return verdictOf("attenuation", field, Bound::atMost, limit->second, "dB/km", j);
}

// A budget's origin: every origin of the parts it was made of, once each.
void addOrigin(std::string& origins, const std::string& origin) {
    if (origins.find(origin) != std::string::npos) return;
    origins += (origins.empty() ? "" : "; ") + origin;
}

// The count of a budget part: the limits' where they fix it, else the link's.
double countOf(const std::optional<Limit>& fixed, std::size_t counted, std::string& origins) {
    if (!fixed) return static_cast<double>(counted);
    addOrigin(origins, fixed->origin);
    return fixed->value;
}

std::string counted(double count, const std::string& thing) {
    return numberText(count) + " " + thing + (count == 1.0 ? "" : "s");
}

bool hasBudget(const Limits& limits) {
    return limits.lossMax || limits.budget.connector || limits.budget.splice || !limits.budget.perKm.empty();
}

Verdict endToEndVerdict(const LinkValues& v, const Limits& limits) {
    const Judged loss = judgedLevel(v.endToEndLoss, v.endToEndMissing);
    if (limits.lossMax)
        return verdictOf("end-to-end loss", "link.loss_max", Bound::atMost, *limits.lossMax, "dB", loss);
    const LossBudget& b = limits.budget;
    const auto missing = [&](const std::string& why) {
        return notJudged("end-to-end loss", "link.budget", Bound::atMost, "dB", "no budget: " + why, loss.value);
    };
    if (!v.length) return missing(v.lengthMissing);
    std::string origins;
    const double connectors = countOf(b.connectors, v.connectors, origins);
    const double splices = countOf(b.splices, v.splices, origins);
    if (connectors > 0 && !b.connector) return missing("no connector allowance (link.budget.connector)");
    if (splices > 0 && !b.splice) return missing("no splice allowance (link.budget.splice)");
    auto perKm = limitAtWavelength(b.perKm, v.wavelengthNm);
    if (!perKm) perKm = limitAtWavelength(limits.attenuationMax, v.wavelengthNm);
    if (!perKm) return missing("no per-km allowance at " + wavelengthText(v.wavelengthNm));
    const double km = *v.length / 100000.0;
    const double connectorDb = b.connector ? b.connector->value : 0.0;
    const double spliceDb = b.splice ? b.splice->value : 0.0;
    if (connectors > 0) addOrigin(origins, b.connector->origin);
    if (splices > 0) addOrigin(origins, b.splice->origin);
    addOrigin(origins, perKm->second.origin);
    // Rounded to the 0.001 dB the loss is measured in, so that a loss equal
    // to the budget as people read it passes.
    const double budget =
        std::round((connectors * connectorDb + splices * spliceDb + km * perKm->second.value) * 1000.0) / 1000.0;
    Verdict verdict = verdictOf("end-to-end loss", "link.budget", Bound::atMost, Limit{budget, origins}, "dB", loss);
    const std::string formula = counted(connectors, "connector") + " x " + numberText(connectorDb) + " dB + " +
                                counted(splices, "splice") + " x " + numberText(spliceDb) + " dB + " +
                                numberText(std::round(km * 1000.0) / 1000.0) + " km x " +
                                numberText(perKm->second.value) + " dB/km";
    verdict.note = verdict.note.empty() ? formula : formula + "; " + verdict.note;
    return verdict;
}

std::vector<Verdict> linkVerdicts(const LinkValues& v, const Limits& limits, const std::vector<EventVerdicts>& events) {
    std::vector<Verdict> out;
    if (hasBudget(limits)) out.push_back(endToEndVerdict(v, limits));
    if (limits.orlMin) {
        Judged orl = judgedLevel(v.orl, v.orlMissing);
        orl.bounded = v.orlOverstated;
        orl.boundedBecause = "a saturated reflection lies in the range";
        out.push_back(verdictOf("ORL", "link.orl_min", Bound::atLeast, *limits.orlMin, "dB", orl));
    }
    Judged length;
    if (v.length) length.value = *v.length / 100000.0;
    length.missing = v.lengthMissing;
    if (limits.lengthMin)
        out.push_back(verdictOf("length", "link.length_min", Bound::atLeast, *limits.lengthMin, "km", length));
    if (limits.lengthMax)
        out.push_back(verdictOf("length", "link.length_max", Bound::atMost, *limits.lengthMax, "km", length));

    const auto hasRole = [&](EventRole role) {
        return std::any_of(events.begin(), events.end(), [&](const EventVerdicts& e) { return e.event.role == role; });
    };
    const auto placeholder = [&](EventKindFields kind, EventRole role, const std::string& why) {
        const EventLimits& l = eventLimits(limits, kind);
        if ((!l.lossMax && !l.reflectanceMax) || hasRole(role)) return;
        const std::string field = std::string(eventTableName(kind)) + (l.lossMax ? ".loss_max" : ".reflectance_max");
        out.push_back(notJudged(eventRoleName(role), field, Bound::atMost, "dB", why));
    };
    placeholder(EventKindFields::firstConnector, EventRole::firstConnector,
                v.launchFibre ? "no event at the launch fibre's end"
                              : "no launch fibre: the front panel's dead zone hides the first connector");
    placeholder(EventKindFields::lastConnector, EventRole::lastConnector,
                v.receiveFibre ? "no event at the receive fibre's start"
                               : "no receive fibre: the last connector's loss needs backscatter after it");
    return out;
}

void count(LinkVerdicts& out, const Verdict& v) {
    switch (v.outcome) {
        case Outcome::pass: ++out.passed; break;
        case Outcome::fail: ++out.failed; break;
        case Outcome::notJudged: ++out.notJudged; break;
    }
}

// Excess over the limit's magnitude, so that losses and reflectances compare.
std::optional<double> relativeExcess(const Verdict& v) {
    const std::optional<double> excess = v.excess();
    if (!excess) return std::nullopt;
    return *excess / std::max(0.001, std::abs(*v.limit));
}

std::optional<WorstEvent> worstOf(const std::vector<EventVerdicts>& events) {
    std::optional<WorstEvent> worst;
    std::optional<double> worstExcess;
    for (std::size_t e = 0; e < events.size(); ++e)
        for (std::size_t k = 0; k < events[e].verdicts.size(); ++k) {
            const std::optional<double> excess = relativeExcess(events[e].verdicts[k]);
            if (!excess || events[e].verdicts[k].outcome == Outcome::notJudged) continue;
            if (!worstExcess || *excess > *worstExcess) {
                worst = WorstEvent{e, k};
                worstExcess = excess;
            }
        }
    return worst;
}

}  // namespace

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::pass: return "pass";
        case Outcome::fail: return "fail";
        case Outcome::notJudged: return "not judged";
    }
    return "not judged";
}

std::optional<double> Verdict::excess() const {
    if (!value || !limit) return std::nullopt;
    return bound == Bound::atMost ? *value - *limit : *limit - *value;
}

Verdict judgeValue(std::string quantity, std::string field, Bound bound, const Limit& limit, std::string unit,
                   std::optional<double> value, std::string missing) {
    return verdictOf(std::move(quantity), std::move(field), bound, limit, std::move(unit),
                     Judged{value, std::move(missing), false, {}});
}

LinkVerdicts judgeLink(const LinkValues& values, const Limits& limits) {
    LinkVerdicts out;
    out.wavelengthNm = values.wavelengthNm;
    for (const EventValues& e : values.events) out.events.push_back({e, eventVerdicts(e, limits)});
    if (!limits.attenuationMax.empty())
        for (const SectionValues& s : values.sections)
            out.sections.push_back({s, sectionVerdict(s, limits, values.wavelengthNm)});
    out.link = linkVerdicts(values, limits, out.events);

    for (const EventVerdicts& e : out.events)
        for (const Verdict& v : e.verdicts) count(out, v);
    for (const SectionVerdict& s : out.sections) count(out, s.verdict);
    for (const Verdict& v : out.link) count(out, v);
    out.outcome = out.failed ? Outcome::fail : out.notJudged || !out.passed ? Outcome::notJudged : Outcome::pass;
    out.worst = worstOf(out.events);
    return out;
}

}  // namespace otdr
