// The words and numbers of a report's tables.
#include "report/report_text.h"

#include <fmt/format.h>

namespace otdr::pdf {

Tone toneOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::pass: return Tone::pass;
        case Outcome::fail: return Tone::fail;
        case Outcome::notJudged: return Tone::notJudged;
    }
    return Tone::plain;
}

Cell outcomeCell(Outcome outcome) {
    return {outcome == Outcome::fail ? "FAIL" : outcomeName(outcome), toneOf(outcome)};
}

Cell verdictCell(const Verdict& verdict) { return outcomeCell(verdict.outcome); }

std::string limitText(const Verdict& verdict) {
    if (!verdict.limit) return {};
    return fmt::format("{} {}", verdict.bound == Bound::atMost ? "\u2264" : "\u2265",
                       number(verdict.limit, decimalsOf(verdict)));
}

std::string number(std::optional<double> value, int decimals) {
    if (!value) return {};
    return fmt::format("{:.{}f}", *value, decimals);
}

int decimalsOf(const Verdict& verdict) {
    return verdict.quantity == "reflectance" || verdict.quantity == "ORL" ? 2 : 3;
}

std::string kilometres(std::int32_t position) { return fmt::format("{:.4f}", position / 100000.0); }

std::string worstText(const FibreSummary& row) {
    if (!row.worstEvent || !row.worstVerdict) return {};
    const Verdict& v = *row.worstVerdict;
    return fmt::format("{} {} at {} km: {} {} {}, limit {} {}", row.worstEvent->number,
                       eventRoleName(row.worstEvent->role), kilometres(row.worstEvent->position), v.quantity,
                       number(v.value, decimalsOf(v)), v.unit, limitText(v), v.unit);
}

}  // namespace otdr::pdf
