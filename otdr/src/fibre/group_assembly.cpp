// The fits taken best first into groups; each trace left out told why.
// Assumes that the files' fibre ids number a cable's fibres alike at both
// ends where they number them at all (the shared cable's "ELMMIL0005" and
// "MILELM0005"), so that among traces the evidence fits equally the ids
// tell which is which.
#include "group_assembly.h"

#include <algorithm>
#include <string_view>
#include <tuple>

#include "formatted.h"

namespace otdr::fibre {
namespace {

// A trace's place: its group (a root trace) and its alignment onto the root's axis.
struct Place {
    std::size_t root = 0;
    Alignment toRoot;
};

// The order fits are taken in, best first (see groupTraces); no two fits
// rank alike (one fit per two traces).
using Rank = std::tuple<int, std::int64_t, int, double, std::int64_t, std::size_t, std::size_t>;

Rank rankOf(const TraceFit& f) {
    return {-f.witness,
            -static_cast<std::int64_t>(f.pairedEvents),
            -f.endsAtFronts,
            -f.lowestAverageDb.value_or(0.0),
            f.pairing.residual,
            f.first,
            f.second};
}

class Assembly {
public:
    explicit Assembly(std::span<const FibreTrace> traces)
        : traces_(traces), places_(traces.size()), members_(traces.size()) {
        for (std::size_t t = 0; t < traces.size(); ++t) {
            places_[t] = {t, {}};
            members_[t] = {t};
        }
    }

    // Joins the fit's two groups unless they share one or a direction and
    // wavelength would hold two traces.
    bool join(const TraceFit& fit) {
        const Place& first = places_[fit.first];
        const Place& second = places_[fit.second];
        if (first.root == second.root) return false;
        // The second's root onto the first's root: back onto the second,
        // onto the first (the fit's alignment), onto the first's root.
        const Alignment secondRootOnFirstRoot =
            second.toRoot.inverse().followedBy(fit.pairing.alignment).followedBy(first.toRoot);
        const std::size_t keep = std::min(first.root, second.root);
        const std::size_t moved = first.root == keep ? second.root : first.root;
        const Alignment movedOnKept = first.root == keep ? secondRootOnFirstRoot : secondRootOnFirstRoot.inverse();
        for (const std::size_t t : members_[moved]) {
            const bool mirrored = places_[t].toRoot.mirrored != movedOnKept.mirrored;
            for (const std::size_t u : members_[keep])
                if (places_[u].toRoot.mirrored == mirrored && sameWavelength(traces_[t], traces_[u])) return false;
        }
        for (const std::size_t t : members_[moved]) places_[t] = {keep, places_[t].toRoot.followedBy(movedOnKept)};
        members_[keep].insert(members_[keep].end(), members_[moved].begin(), members_[moved].end());
        members_[moved].clear();
        return true;
    }

    const Place& place(std::size_t trace) const { return places_[trace]; }
    bool grouped(std::size_t trace) const { return members_[places_[trace].root].size() > 1; }

private:
    std::span<const FibreTrace> traces_;
    std::vector<Place> places_;
    std::vector<std::vector<std::size_t>> members_;  // by root: the traces of its group
};

std::string nameOf(std::span<const FibreTrace> traces, std::size_t t) { return traces[t].path; }

std::string describeFit(std::span<const FibreTrace> traces, const TraceFit& fit) {
    return formatted("%s and %s (%s): %s", nameOf(traces, fit.first).c_str(), nameOf(traces, fit.second).c_str(),
                     relationName(fit.relation), fit.why.c_str());
}

// The fits each trace is in, by the fit's index.
using FitsByTrace = std::vector<std::vector<std::size_t>>;

// The other fits the evidence allowed for either trace of an accepted fit,
// in the same relation, that lost to it (`lost`: the fits that fit and
// were not accepted, by trace).
std::string rivals(std::span<const FibreTrace> traces, const TraceFit& taken, const std::vector<TraceFit>& fits,
                   const FitsByTrace& lost) {
    std::vector<std::string_view> names;  // counted once each
    for (const std::size_t t : {taken.first, taken.second})
        for (const std::size_t f : lost[t]) {
            const TraceFit& other = fits[f];
            if (other.relation != taken.relation) continue;
            const std::size_t a =
                other.first == taken.first || other.first == taken.second ? other.second : other.first;
            names.push_back(traces[a].path);
        }
    if (names.empty()) return "";
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string text =
        formatted("; the evidence also fits %zu other trace%s", names.size(), names.size() > 1 ? "s" : "");
    text += taken.witness > 0 ? ", the fibre ids chose this one" : ", this one fits best";
    return text;
}

// `joined`: the accepted fits of the group, in the fits' order.
TraceGroup groupOf(std::span<const FibreTrace> traces, const Assembly& assembly, std::size_t root,
                   const std::vector<TraceFit>& fits, const std::vector<std::size_t>& joined, const FitsByTrace& lost) {
    TraceGroup group;
    for (std::size_t t = 0; t < traces.size(); ++t) {
        const Place& place = assembly.place(t);
        if (place.root != root) continue;
        group.members.push_back({t, place.toRoot.mirrored ? FibreDirection::bToA : FibreDirection::aToB, place.toRoot});
    }
    std::stable_sort(group.members.begin(), group.members.end(), [&](const GroupMember& a, const GroupMember& b) {
        if (a.trace == root || b.trace == root) return a.trace == root && b.trace != root;
        if (a.direction != b.direction) return a.direction == FibreDirection::aToB;
        return traces[a.trace].wavelengthNm < traces[b.trace].wavelengthNm;
    });
    for (const std::size_t f : joined) {
        group.fits.push_back(fits[f]);
        if (!group.why.empty()) group.why += "\n";
        group.why += describeFit(traces, fits[f]) + rivals(traces, fits[f], fits, lost);
    }
    return group;
}

// Each trace's nearest fit: the first, in the fits' order, of those that
// fit, then pair the most events, then have the smallest residual.
std::vector<const TraceFit*> nearestFits(std::size_t traces, const std::vector<TraceFit>& fits) {
    const auto key = [](const TraceFit& f) { return std::tuple(f.fits, f.pairedEvents, -f.pairing.residual); };
    std::vector<const TraceFit*> nearest(traces);
    for (const TraceFit& fit : fits)
        for (const std::size_t t : {fit.first, fit.second})
            if (!nearest[t] || key(fit) > key(*nearest[t])) nearest[t] = &fit;
    return nearest;
}

// Why a trace stayed alone: its nearest fit and what it lacks, or that it
// was taken by a better one.
std::string loneWhy(std::span<const FibreTrace> traces, std::size_t trace, const TraceFit* best) {
    if (!best) return "no other trace at its wavelength of about its length, nor at another from its end";
    const std::size_t other = best->first == trace ? best->second : best->first;
    if (best->fits)
        return formatted("fits %s (%s: %s), but that trace went to a better fit", nameOf(traces, other).c_str(),
                         relationName(best->relation), best->why.c_str());
    return formatted("nearest %s (%s): %s", nameOf(traces, other).c_str(), relationName(best->relation),
                     best->why.c_str());
}

}  // namespace

Grouping assembleGroups(std::span<const FibreTrace> traces, std::span<const std::size_t> among,
                        std::vector<TraceFit> fits) {
    // Only the fits that fit join groups: they alone are ordered.
    std::vector<std::pair<Rank, std::size_t>> order;
    for (std::size_t f = 0; f < fits.size(); ++f)
        if (fits[f].fits) order.emplace_back(rankOf(fits[f]), f);
    std::sort(order.begin(), order.end());
    Assembly assembly(traces);
    std::vector<bool> accepted(fits.size());
    for (const auto& [rank, f] : order) accepted[f] = assembly.join(fits[f]);
    FitsByTrace joined(traces.size()), lost(traces.size());
    for (std::size_t f = 0; f < fits.size(); ++f) {
        if (accepted[f]) joined[assembly.place(fits[f].first).root].push_back(f);
        if (fits[f].fits && !accepted[f])
            for (const std::size_t t : {fits[f].first, fits[f].second}) lost[t].push_back(f);
    }
    const std::vector<const TraceFit*> nearest = nearestFits(traces.size(), fits);

    std::vector<std::size_t> inOrder(among.begin(), among.end());
    std::sort(inOrder.begin(), inOrder.end());
    Grouping grouping;
    for (const std::size_t t : inOrder) {
        if (!assembly.grouped(t)) {
            grouping.alone.push_back({t, loneWhy(traces, t, nearest[t])});
            continue;
        }
        if (assembly.place(t).root == t) grouping.groups.push_back(groupOf(traces, assembly, t, fits, joined[t], lost));
    }
    return grouping;
}

}  // namespace otdr::fibre
