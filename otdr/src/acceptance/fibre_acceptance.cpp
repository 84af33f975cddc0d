// A fibre's combined analysis as the values judged, its verdicts per wavelength, and its splices.
#include "otdr/acceptance/fibre_acceptance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace otdr {
namespace {

std::optional<std::int32_t> levelUnits(std::optional<double> db) {
    if (!db || !std::isfinite(*db) || std::abs(*db) > 1e6) return std::nullopt;
    return static_cast<std::int32_t>(std::lround(*db * 1000.0));
}

std::optional<std::int32_t> seenLoss(const std::optional<DirectionalEvent>& e) {
    if (!e || !e->seen) return std::nullopt;
    return e->loss;
}

EventRole roleOf(const FibreEvent& e) {
    switch (e.role) {
        case FibreRole::launchFibre: return EventRole::beforeLink;
        case FibreRole::receiveFibre: return EventRole::afterLink;
        case FibreRole::launchConnector: return EventRole::firstConnector;
        case FibreRole::receiveConnector: return EventRole::lastConnector;
        case FibreRole::link: break;
    }
    if (e.kind == FibreEventKind::fibreEnd) return EventRole::fibreEnd;
    return e.kind == FibreEventKind::reflective ? EventRole::connector : EventRole::splice;
}

std::string oneEnd(const char* end, std::int32_t loss) {
    char text[64];
    std::snprintf(text, sizeof text, "seen from one end only (%s %.3f dB)", end, loss / 1000.0);
    return text;
}

void lossOf(const EventAtWavelength& at, EventValues& out) {
    out.lossAb = seenLoss(at.ab);
    out.lossBa = seenLoss(at.ba);
    if (out.lossAb && out.lossBa) {
        out.loss = levelUnits(at.lossDb);
        if (!out.loss) out.lossMissing = "no average of the two ends";
    } else if (out.lossAb) {
        out.lossMissing = oneEnd("A->B", *out.lossAb);
    } else if (out.lossBa) {
        out.lossMissing = oneEnd("B->A", *out.lossBa);
    } else {
        out.lossMissing = "seen from neither end: in both ends' dead zones, or past their noise";
    }
}

// The worse end's reflectance: the higher, the smaller magnitude.
void reflectanceOf(const FibreEvent& e, const EventAtWavelength& at, EventValues& out) {
    out.reflective = e.kind != FibreEventKind::splice;
    if (!out.reflective) return;
    const DirectionalEvent* worse = nullptr;
    for (const auto* end : {&at.ab, &at.ba})
        if (*end && (*end)->reflectance && (!worse || *(*end)->reflectance < *worse->reflectance)) worse = &**end;
    if (!worse) {
        out.reflectanceMissing = "neither end read its peak";
        return;
    }
    out.reflectance = worse->reflectance;
    if (worse->saturated) {
        out.reflectanceUnderstated = true;
        out.understatedBecause = "the peak saturated the receiver";
    }
}

bool onLink(const FibreEvent& e) {
    return e.role == FibreRole::link || e.role == FibreRole::launchConnector || e.role == FibreRole::receiveConnector;
}

}  // namespace

LinkValues linkValuesOf(const FibreAnalysis& fibre, std::size_t w) {
    LinkValues out;
    out.wavelengthNm = fibre.wavelengths.at(w);
    for (std::size_t k = 0; k < fibre.events.size(); ++k) {
        const FibreEvent& e = fibre.events[k];
        const EventAtWavelength& at = e.wavelengths.at(w);
        EventValues v;
        v.number = k + 1;
        v.position = e.position;
        v.role = roleOf(e);
        if (v.role != EventRole::fibreEnd) {
            lossOf(at, v);
            reflectanceOf(e, at, v);
        }
        if (onLink(e) && v.role != EventRole::fibreEnd) (v.role == EventRole::splice ? out.splices : out.connectors)++;
        out.events.push_back(v);
    }
    for (const FibreSection& s : fibre.sections) {
        if (s.role != FibreRole::link) continue;
        SectionValues section;
        section.from = fibre.events[s.from].position;
        section.to = fibre.events[s.to].position;
        section.lineLength = static_cast<std::int32_t>(std::lround(s.lengthM * 100.0));
        section.attenuation = levelUnits(s.wavelengths.at(w).attenuationDbPerKm);
        if (!section.attenuation) section.missing = "measured from neither end";
        out.sections.push_back(section);
    }
    const LinkAtWavelength& link = fibre.links.at(w);
    out.endToEndLoss = levelUnits(link.endToEndDb);
    if (!out.endToEndLoss) out.endToEndMissing = "measured from neither end";
    std::optional<double> orl;
    for (const auto& end : {link.orlAbDb, link.orlBaDb})
        if (end && (!orl || *end < *orl)) orl = end;
    out.orl = levelUnits(orl);
    if (!out.orl) out.orlMissing = "measured from neither end";
    if (link.lengthM) out.length = static_cast<std::int32_t>(std::lround(*link.lengthM * 100.0));
    else out.lengthMissing = "measured from neither end";
    out.launchFibre = fibre.launch.connector.has_value();
    out.receiveFibre = fibre.receive.connector.has_value();
    return out;
}

FibreAcceptance acceptFibre(std::span<const FibreTrace> traces, const FibreAnalysis& fibre, const Limits& limits) {
    FibreAcceptance out;
    for (const GroupMember& member : fibre.group.members) out.paths.push_back(traces[member.trace].path);
    const FibreTrace& first = traces[fibre.group.members.front().trace];
    out.header = fibreHeaderOf(first.file);
    out.name = fibreName(out.header, first.path);
    out.wavelengths = fibre.wavelengths;
    for (std::size_t w = 0; w < fibre.wavelengths.size(); ++w) {
        out.verdicts.push_back(judgeLink(linkValuesOf(fibre, w), limits));
        out.passed += out.verdicts.back().passed;
        out.failed += out.verdicts.back().failed;
        out.notJudged += out.verdicts.back().notJudged;
    }
    out.outcome = out.failed ? Outcome::fail : out.notJudged || !out.passed ? Outcome::notJudged : Outcome::pass;
    return out;
}

FibreSummary fibreSummary(const FibreAcceptance& fibre) {
    std::string files;
    for (const std::string& path : fibre.paths) files += (files.empty() ? "" : " + ") + path;
    FibreSummary row;
    double worstExcess = -std::numeric_limits<double>::infinity();
    for (const LinkVerdicts& v : fibre.verdicts) {
        const FibreSummary one = fibreSummary(files, fibre.name, v);
        row.events += one.events;
        if (!one.worstVerdict) continue;
        const double excess = *one.worstVerdict->excess() / std::max(0.001, std::abs(*one.worstVerdict->limit));
        if (excess > worstExcess) {
            worstExcess = excess;
            row.worstEvent = one.worstEvent;
            row.worstVerdict = one.worstVerdict;
            row.wavelengthNm = v.wavelengthNm;
        }
    }
    row.path = files;
    row.name = fibre.name;
    if (!row.worstVerdict && !fibre.wavelengths.empty()) row.wavelengthNm = fibre.wavelengths.front();
    row.outcome = fibre.outcome;
    row.passed = fibre.passed;
    row.failed = fibre.failed;
    row.notJudged = fibre.notJudged;
    return row;
}

FibreSplices fibreSplicesOf(const FibreAnalysis& fibre, std::size_t w, const std::string& name,
                            const std::vector<std::string>& paths) {
    FibreSplices out;
    out.name = name;
    for (const std::string& path : paths) out.files += (out.files.empty() ? "" : " + ") + path;
    out.wavelengthNm = fibre.wavelengths.at(w);
    for (const FibreEvent& e : fibre.events) {
        if (e.role != FibreRole::link || e.kind == FibreEventKind::fibreEnd) continue;
        const EventAtWavelength& at = e.wavelengths.at(w);
        const auto db = [](std::optional<std::int32_t> loss) {
            return loss ? std::optional<double>(*loss / 1000.0) : std::nullopt;
        };
        out.events.push_back({e.position, db(seenLoss(at.ab)), db(seenLoss(at.ba)), at.lossDb,
                              e.kind == FibreEventKind::reflective});
    }
    return out;
}

}  // namespace otdr
