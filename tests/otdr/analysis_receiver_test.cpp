// The analysis of close reflections: pairs in each other's tails, under
// the receiver calibrated on real traces (its rounding, its saturation
// tail) and under the plain one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "otdr/analysis/event_analysis.h"
#include "otdr/simulate/simulator.h"
#include "otdr/trace/positions.h"

namespace {

using otdr::AnalysedKind;
using otdr::EventKind;

const otdr::AnalysedEvent* nearest(const otdr::TraceAnalysis& analysis, double metres, double withinM) {
    const otdr::AnalysedEvent* best = nullptr;
    for (const auto& e : analysis.events) {
        const double d = std::abs(otdr::positionToMetres(e.position) - metres);
        if (d <= withinM && (!best || d < std::abs(otdr::positionToMetres(best->position) - metres))) best = &e;
    }
    return best;
}

// A link with two reflections, the second `gapM` after the first, 1.5 km
// of fibre or more before and after them.
struct Pair {
    const char* what;
    std::int32_t pulseNs;
    double spacingM, gapM, firstDb, secondDb;
    bool calibrated;
    double firstM = 1500.0, startDb = 30.5;
};

otdr::SimulatedLink pairLink(const Pair& pair) {
    otdr::LinkModel model;
    model.pulseNs = pair.pulseNs;
    model.spacingM = pair.spacingM;
    model.fibreEndM = pair.firstM + pair.gapM + std::max(1500.0, 10.0 * otdr::pulseLengthM(pair.pulseNs));
    model.rangeM = model.fibreEndM + 300.0;
    model.startLevelDb = pair.startDb;
    model.noiseLevelDb = 18.0;
    model.seed = 11;
    model.events = {{EventKind::connector, pair.firstM, 0.3, pair.firstDb},
                    {EventKind::connector, pair.firstM + pair.gapM, 0.2, pair.secondDb}};
    return otdr::simulateLink(pair.calibrated ? otdr::calibrated(model) : model);
}

// Both reflections of a close pair are found, each within three samples:
// - the rounding puts the dip between the two on the second's edge, the
//   filter's half after the sample the filter compares it with;
// - the second rises by a fraction of a dB out of the first's saturated
//   tail: on the tail's level that is the power of a reflection many dB
//   over the backscatter, which the threshold judges;
// - a second reflection just past the first's dead zone, on the fibre
//   again: its foot is the last sample before its rise, not the lowest
//   noise sample of the settled tail before it;
// - under a long pulse, the line before a second reflection just past the
//   first's dead zone is too short to trust its slope, which, drawn on
//   over the pulse to the top, would put the foot 250 m early.
TEST(ClosePairs, BothReflectionsFoundWhereTheyRise) {
    const Pair pairs[] = {
        {"dip on the edge", 30, 2.66, 10.98, 25.0, 26.8, true},
        {"out of a saturated tail", 10, 0.26, 2.03, 31.0, 46.0, true},
        {"just past the dead zone", 5, 0.39, 2.70, 53.6, 52.3, false},
        {"a short line under a long pulse", 10000, 4.27, 2140.57, 36.9, 43.5, false, 20000.0, 40.0},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.what);
        otdr::SimulatedLink link = pairLink(pair);
        const otdr::TraceAnalysis analysis = otdr::analyseTrace(link.trace.get(), {});
        const double within = 3.0 * pair.spacingM;
        const otdr::AnalysedEvent* first = nearest(analysis, pair.firstM, within);
        const otdr::AnalysedEvent* second = nearest(analysis, pair.firstM + pair.gapM, within);
        if (!first || !second || first == second) {
            ADD_FAILURE() << (first ? "" : "no first reflection; ") << (second ? "" : "no second reflection; ")
                          << (first && first == second ? "one event for both" : "");
            continue;
        }
        EXPECT_EQ(first->kind, AnalysedKind::reflective);
        EXPECT_EQ(second->kind, AnalysedKind::reflective);
    }
}

}  // namespace
