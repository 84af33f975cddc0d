// A cable's closures found from its fibres' events, and each fibre's splice at each, judged.
#include "otdr/acceptance/splice_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace otdr {
namespace {

struct Placed {
    std::int32_t position = 0;
    std::size_t fibre = 0;
};

std::int32_t medianOf(std::vector<std::int32_t> positions) {
    std::sort(positions.begin(), positions.end());
    return positions[positions.size() / 2];
}

// Clusters of the fibres' splices, each within the tolerance of its first;
// those that enough fibres share.
std::vector<Closure> foundClosures(std::span<const FibreSplices> fibres, const ClosureOptions& options) {
    std::vector<Placed> placed;
    for (std::size_t f = 0; f < fibres.size(); ++f)
        for (const SpliceReading& e : fibres[f].events)
            if (!e.reflective) placed.push_back({e.position, f});
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.position < b.position; });
    const std::size_t needed =
        std::max<std::size_t>(fibres.size() > 1 ? 2 : 1,
                              static_cast<std::size_t>(std::ceil(options.share * static_cast<double>(fibres.size()))));
    std::vector<Closure> closures;
    for (std::size_t k = 0; k < placed.size();) {
        std::size_t end = k;
        while (end < placed.size() &&
               std::int64_t{placed[end].position} - placed[k].position <= std::int64_t{options.tolerance})
            ++end;
        std::vector<bool> has(fibres.size(), false);
        std::vector<std::int32_t> positions;
        for (std::size_t j = k; j < end; ++j) {
            has[placed[j].fibre] = true;
            positions.push_back(placed[j].position);
        }
        const auto count = static_cast<std::size_t>(std::count(has.begin(), has.end(), true));
        if (count >= needed) closures.push_back({medianOf(positions), false, count});
        k = end;
    }
    return closures;
}

std::vector<Closure> givenClosures(std::span<const FibreSplices> fibres, const ClosureOptions& options) {
    std::vector<std::int32_t> sorted = options.positions;
    std::sort(sorted.begin(), sorted.end());
    std::vector<Closure> closures;
    for (const std::int32_t at : sorted) {
        std::size_t count = 0;
        for (const FibreSplices& f : fibres)
            count += std::any_of(f.events.begin(), f.events.end(), [&](const SpliceReading& e) {
                return std::abs(std::int64_t{e.position} - at) <= options.tolerance;
            });
        closures.push_back({at, true, count});
    }
    return closures;
}

const SpliceReading* nearest(const FibreSplices& fibre, std::int32_t at, std::int32_t tolerance) {
    const SpliceReading* best = nullptr;
    for (const SpliceReading& e : fibre.events) {
        const std::int64_t off = std::abs(std::int64_t{e.position} - at);
        if (off <= tolerance && (!best || off < std::abs(std::int64_t{best->position} - at))) best = &e;
    }
    return best;
}

SpliceCell cellOf(const SpliceReading* e, const Limits& limits) {
    SpliceCell cell;
    const auto judged = [&] {
        if (limits.splice.lossMax)
            cell.verdict = judgeValue("loss", "splice.loss_max", Bound::atMost, *limits.splice.lossMax, "dB",
                                      cell.lossDb, cell.empty);
        return cell;
    };
    if (!e) {
        cell.empty = "not seen";
        return judged();
    }
    cell.position = e->position;
    cell.lossAbDb = e->lossAbDb;
    cell.lossBaDb = e->lossBaDb;
    if (e->lossAbDb && e->lossBaDb) {
        cell.lossDb = e->lossDb;
    } else if (e->lossAbDb || e->lossBaDb) {
        cell.empty = e->lossAbDb ? "only one direction (A->B)" : "only one direction (B->A)";
    } else {
        cell.empty = "seen, no loss measured from either end";
    }
    return judged();
}

ClosureSummary summaryOf(const std::vector<SpliceRow>& rows, std::size_t closure) {
    ClosureSummary s;
    double sum = 0.0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const SpliceCell& cell = rows[r].cells[closure];
        if (!cell.position) {
            ++s.notSeen;
            continue;
        }
        if (!cell.lossDb) {
            s.oneDirection += cell.lossAbDb.has_value() != cell.lossBaDb.has_value();
            continue;
        }
        ++s.averaged;
        sum += *cell.lossDb;
        if (!s.worstDb || *cell.lossDb > *s.worstDb) {
            s.worstDb = cell.lossDb;
            s.worstFibre = r;
        }
        s.overLimit += cell.verdict && cell.verdict->outcome == Outcome::fail;
    }
    if (s.averaged) s.meanDb = sum / static_cast<double>(s.averaged);
    return s;
}

}  // namespace

SpliceGrid spliceGrid(std::span<const FibreSplices> fibres, const Limits& limits, const ClosureOptions& options) {
    SpliceGrid grid;
    grid.limit = limits.splice.lossMax;
    grid.closures = options.positions.empty() ? foundClosures(fibres, options) : givenClosures(fibres, options);
    for (const FibreSplices& f : fibres) {
        SpliceRow row{f.name, f.files, {}};
        for (const Closure& c : grid.closures)
            row.cells.push_back(cellOf(nearest(f, c.position, options.tolerance), limits));
        grid.rows.push_back(std::move(row));
    }
    for (std::size_t c = 0; c < grid.closures.size(); ++c) grid.summary.push_back(summaryOf(grid.rows, c));
    if (fibres.empty())
        grid.note = "no fibres";
    else if (grid.closures.empty())
        grid.note = "no splice position is common to the fibres";
    return grid;
}

}  // namespace otdr
