// Two traces fitted as one fibre's: their events aligned and paired, their ends, their reflections, and
// the average losses that one fibre's two directions must give.
// Assumes that every reflection shows from both ends and at every
// wavelength (connectors reflect alike), that a splice may show from one
// end only, and that two fibres of one cable share splice positions but not
// the two directions' losses (the shared cable's ten fibres: a wrong pair's
// averages fall to -0.12 dB, the right one's stay above -0.01 dB).
#include "trace_fits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "formatted.h"
#include "group_events.h"
#include "otdr/fibre/fibre_analysis.h"
#include "otdr/trace/positions.h"

namespace otdr {
namespace fibre {
namespace {

constexpr std::int64_t kEndFibres = 1000000;  // 10 km: a launch and a receive fibre of 5 km
constexpr double kLowestAverageDb = -0.05;

std::int64_t lengthOf(const FibreTrace& trace) { return std::int64_t{trace.endPosition()} - trace.record().distStart; }

bool isEvent(const TraceAnchor& anchor) { return anchor.event.has_value(); }

bool pastEnd(const FibreTrace& trace, const TraceAnchor& anchor) {
    return anchor.event && trace.beyondEnd(*anchor.event);
}

struct Stretch {
    std::int64_t from = 0, to = 0;  // on the first trace's axis
};

Stretch pairedStretch(const FibreTrace& a, const AnchorPairing& pairing) {
    Stretch s{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()};
    for (const auto& [i, j] : pairing.pairs) {
        s.from = std::min<std::int64_t>(s.from, a.anchors[i].position);
        s.to = std::max<std::int64_t>(s.to, a.anchors[i].position);
    }
    return s;
}

bool within(const Stretch& s, std::int64_t position, std::int64_t margin) {
    return position >= s.from - margin && position <= s.to + margin;
}

// Whether an anchor lies where a trace's fibre begins: its front, or a
// reflection within 5 km of its first sample (where a launch fibre meets
// the fibre) that is not its own fibre end.
bool whereFibreBegins(const FibreTrace& trace, const TraceAnchor& anchor) {
    const std::int64_t fromFront = std::int64_t{anchor.position} - trace.record().distStart;
    return anchor.reflective && !anchor.fibreEnd && fromFront <= kEndFibres / 2;
}

// Whether an anchor is a trace's front: its first sample, or a reflection
// within a pulse and two samples of it.
bool atFront(const FibreTrace& trace, const TraceAnchor& anchor) {
    const std::int64_t near = std::int64_t{trace.pulseLength()} + 2 * std::int64_t{trace.record().sampleSpacing};
    return anchor.reflective && std::int64_t{anchor.position} - trace.record().distStart <= near;
}

// How a trace's fibre end pairs as one fibre's: from the other end, with
// where the other trace's fibre begins; at another wavelength, with the
// other's fibre end. Empty otherwise.
struct EndPair {
    std::int64_t apart = 0;  // from its pair, 0.01 m
    bool atFront = false;    // with the other's front, not its launch connector
};

std::optional<EndPair> endPaired(const FibreTrace& a, const FibreTrace& b, const AnchorPairing& pairing, bool ofFirst) {
    const FibreTrace& trace = ofFirst ? a : b;
    const FibreTrace& other = ofFirst ? b : a;
    if (!trace.fibreEnd) return std::nullopt;
    for (const auto& [i, j] : pairing.pairs) {
        const TraceAnchor& mine = ofFirst ? a.anchors[i] : b.anchors[j];
        const TraceAnchor& theirs = ofFirst ? b.anchors[j] : a.anchors[i];
        if (!mine.fibreEnd) continue;
        const bool fits = pairing.alignment.mirrored ? whereFibreBegins(other, theirs) : theirs.fibreEnd;
        if (!fits) return std::nullopt;
        return EndPair{
            std::abs(std::int64_t{a.anchors[i].position} - pairing.alignment.toReference(b.anchors[j].position)),
            pairing.alignment.mirrored && atFront(other, theirs)};
    }
    return std::nullopt;
}

// Reflections of either trace inside the paired stretch that pair with nothing.
std::size_t unpairedReflections(const FibreTrace& a, const FibreTrace& b, const AnchorPairing& pairing,
                                const Stretch& stretch) {
    std::vector<bool> pairedA(a.anchors.size()), pairedB(b.anchors.size());
    for (const auto& [i, j] : pairing.pairs) pairedA[i] = pairedB[j] = true;
    std::size_t unpaired = 0;
    for (std::size_t i = 0; i < a.anchors.size(); ++i)
        if (!pairedA[i] && isEvent(a.anchors[i]) && a.anchors[i].reflective && !pastEnd(a, a.anchors[i]) &&
            within(stretch, a.anchors[i].position, 0))
            ++unpaired;
    for (std::size_t j = 0; j < b.anchors.size(); ++j)
        if (!pairedB[j] && isEvent(b.anchors[j]) && b.anchors[j].reflective && !pastEnd(b, b.anchors[j]) &&
            within(stretch, pairing.alignment.toReference(b.anchors[j].position), 0))
            ++unpaired;
    return unpaired;
}

std::size_t eventsIn(const FibreTrace& trace, const Alignment& alignment, const Stretch& stretch, std::int64_t margin) {
    std::size_t count = 0;
    for (const TraceAnchor& anchor : trace.anchors)
        if (isEvent(anchor) && !pastEnd(trace, anchor) &&
            within(stretch, alignment.toReference(anchor.position), margin))
            ++count;
    return count;
}

// An event that is neither the trace's front (within a pulse and two
// samples of its first sample) nor its fibre end.
bool isInner(const FibreTrace& trace, const TraceAnchor& anchor) {
    const std::int64_t front = std::int64_t{trace.pulseLength()} + 2 * std::int64_t{trace.record().sampleSpacing};
    return isEvent(anchor) && !anchor.fibreEnd && std::int64_t{anchor.position} - trace.record().distStart > front;
}

// Whether a pair holds an inner event of either trace: two traces whose
// only pairs are their fronts and ends say no more than that their lengths
// agree, which any two fibres of one length do, from either end.
bool pairsAnInnerEvent(const FibreTrace& a, const FibreTrace& b, const AnchorPairing& pairing) {
    return std::any_of(pairing.pairs.begin(), pairing.pairs.end(), [&](const auto& p) {
        return isInner(a, a.anchors[p.first]) || isInner(b, b.anchors[p.second]);
    });
}

std::size_t pairedEvents(const FibreTrace& a, const FibreTrace& b, const AnchorPairing& pairing) {
    return static_cast<std::size_t>(std::count_if(pairing.pairs.begin(), pairing.pairs.end(), [&](const auto& p) {
        return isEvent(a.anchors[p.first]) && isEvent(b.anchors[p.second]);
    }));
}

// The splices both ends see: the lowest average loss, and the lowest that
// stays clear of the noise (the average plus twice its standard error, half
// the root sum of both ends' squared standard errors).
struct Averages {
    std::optional<double> lowest;
    std::optional<double> lowestBound;
    double boundsError = 0.0;  // the standard error of the lowest bound's event
};

// The events as analyseFibre gives them with default options (the rest of
// its analysis left out: it does not change them).
Averages averagesOf(std::span<const FibreTrace> traces, const TraceFit& fit, OwnMeasurements* own) {
    TraceGroup pair;
    pair.members = {{fit.first, FibreDirection::aToB, {}}, {fit.second, FibreDirection::bToA, fit.pairing.alignment}};
    const GroupEvents found = groupEvents(viewOf(traces, pair), {}, own);
    Averages out;
    for (const FibreEvent& event : found.events) {
        const EventAtWavelength& at = event.wavelengths.front();
        if (event.kind != FibreEventKind::splice || at.seenFrom != SeenFrom::both || !at.lossDb) continue;
        const double error =
            std::hypot(at.ab->lossStandardErrorDb.value_or(0.0), at.ba->lossStandardErrorDb.value_or(0.0)) / 2.0;
        if (!out.lowest || *at.lossDb < *out.lowest) out.lowest = at.lossDb;
        if (!out.lowestBound || *at.lossDb + 2.0 * error < *out.lowestBound) {
            out.lowestBound = *at.lossDb + 2.0 * error;
            out.boundsError = error;
        }
    }
    return out;
}

std::string witnessText(const FibreTrace& a, const FibreTrace& b, int witness) {
    if (witness == 0) return "";
    return formatted("; fibre ids %s (%s, %s)", witness > 0 ? "agree" : "differ", a.witness.fibreId.c_str(),
                     b.witness.fibreId.c_str());
}

}  // namespace

bool mayFit(const FibreTrace& a, const FibreTrace& b, TraceRelation relation) {
    const std::int64_t margin = kEndFibres + matchTolerance(a, b);
    if (relation == TraceRelation::directions)
        return sameWavelength(a, b) && std::abs(lengthOf(a) - lengthOf(b)) <= margin;
    return !sameWavelength(a, b) && std::abs(std::int64_t{a.endPosition()} - b.endPosition()) <= margin;
}

int witnessOf(const FibreTrace& a, const FibreTrace& b) {
    const std::string x = fibreNumber(a.witness.fibreId);
    const std::string y = fibreNumber(b.witness.fibreId);
    if (x.empty() || y.empty()) return 0;
    return x == y ? 1 : -1;
}

TraceFit fitPair(std::span<const FibreTrace> traces, std::size_t first, std::size_t second, TraceRelation relation,
                 OwnMeasurements* own) {
    const FibreTrace& a = traces[first];
    const FibreTrace& b = traces[second];
    TraceFit fit;
    fit.first = first;
    fit.second = second;
    fit.relation = relation;
    fit.witness = witnessOf(a, b);
    const bool directions = relation == TraceRelation::directions;
    if (directions != sameWavelength(a, b)) {
        fit.why = directions ? "not at one wavelength" : "at one wavelength";
        return fit;
    }
    const auto pairing = alignTraces(a, b, directions);
    if (!pairing) {
        fit.why = "no events to align";
        return fit;
    }
    fit.pairing = *pairing;
    const Stretch stretch = pairedStretch(a, fit.pairing);
    fit.pairedEvents = pairedEvents(a, b, fit.pairing);
    fit.eventsInStretch = std::min(eventsIn(a, {}, stretch, fit.pairing.tolerance),
                                   eventsIn(b, fit.pairing.alignment, stretch, fit.pairing.tolerance));
    const auto endA = endPaired(a, b, fit.pairing, true);
    const auto endB = endPaired(a, b, fit.pairing, false);
    fit.endsApart = static_cast<std::int32_t>(std::max(endA ? endA->apart : 0, endB ? endB->apart : 0));
    fit.endsAtFronts = (endA && endA->atFront ? 1 : 0) + (endB && endB->atFront ? 1 : 0);
    const std::size_t unpaired = unpairedReflections(a, b, fit.pairing, stretch);
    const std::string head =
        formatted("%s at %s: %zu of %zu events pair within %s", directions ? "mirrored" : "aligned",
                  formatPosition(fit.pairing.alignment.offset).c_str(), fit.pairedEvents, fit.eventsInStretch,
                  formatPosition(fit.pairing.tolerance).c_str());
    const std::string witness = witnessText(a, b, fit.witness);
    if (!directions && std::abs(std::int64_t{fit.pairing.alignment.offset}) > fit.pairing.tolerance) {
        fit.why = head + ", but one end's traces share their front, not an offset" + witness;
        return fit;
    }
    if (!endA || !endB) {
        fit.why =
            head +
            formatted(", but the fibre end of %s pairs with nothing where the other's fibre %s (the lengths differ)",
                      !endA ? "the first" : "the second", directions ? "begins" : "ends") +
            witness;
        return fit;
    }
    if (unpaired) {
        fit.why = head +
                  formatted(", but %zu reflection%s pair%s with nothing", unpaired, unpaired > 1 ? "s" : "",
                            unpaired > 1 ? "" : "s") +
                  witness;
        return fit;
    }
    if (fit.pairedEvents < std::max<std::size_t>(2, (fit.eventsInStretch + 1) / 2)) {
        fit.why = head + ", too few to be one fibre's" + witness;
        return fit;
    }
    if (!pairsAnInnerEvent(a, b, fit.pairing)) {
        fit.why = head + ", but only the fronts and fibre ends pair: the lengths agree, nothing more" + witness;
        return fit;
    }
    std::string averages;
    if (directions) {
        const Averages found = averagesOf(traces, fit, own);
        fit.lowestAverageDb = found.lowest;
        if (found.lowestBound && *found.lowestBound < kLowestAverageDb) {
            fit.why = head +
                      formatted(", but an average splice loss is %.3f +- %.3f dB: a gain no joint makes",
                                *found.lowestBound - 2.0 * found.boundsError, found.boundsError) +
                      witness;
            return fit;
        }
        if (fit.lowestAverageDb) averages = formatted(", lowest average splice loss %.3f dB", *fit.lowestAverageDb);
    }
    fit.fits = true;
    fit.why = head + formatted(", the fibre ends pair (%s apart)", formatPosition(fit.endsApart).c_str()) + averages +
              witness;
    return fit;
}

}  // namespace fibre

std::string fibreNumber(const std::string& fibreId) {
    const auto last = std::find_if(fibreId.rbegin(), fibreId.rend(), [](unsigned char c) { return std::isdigit(c); });
    if (last == fibreId.rend()) return {};
    const auto first = std::find_if(last, fibreId.rend(), [](unsigned char c) { return !std::isdigit(c); });
    std::string digits(first.base(), last.base());
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    return digits;  // "0" and "000" give "": no fibre is numbered 0
}

TraceFit fitTraces(std::span<const FibreTrace> traces, std::size_t first, std::size_t second, TraceRelation relation) {
    return fibre::fitPair(traces, first, second, relation, nullptr);
}

}  // namespace otdr
