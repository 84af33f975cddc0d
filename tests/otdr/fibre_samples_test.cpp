// The shared folder's traces of one fibre, grouped without help: every
// known pair together and no group across sources; in each pair every
// event both tables hold matched, no averaged loss below -0.02 dB, and the
// two directions' lengths agreeing to within the launch and receive
// fibres' difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "grouped_fits.h"
#include "otdr/fibre/fibre_analysis.h"
#include "otdr/fibre/trace_grouping.h"

namespace {

std::filesystem::path samplesFolder() {
    if (const char* folder = std::getenv("FIBRE_SOR_SAMPLES")) return folder;
    return FIBRE_SOR_SAMPLES;
}

struct Folder {
    std::vector<otdr::FibreTrace> traces;
    std::map<std::string, std::size_t> byName;  // file name without the folder
    otdr::Grouping grouping;
};

// The whole folder, read and grouped once.
const Folder& folder() {
    static const Folder loaded = [] {
        Folder f;
        if (!std::filesystem::is_directory(samplesFolder())) return f;
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::directory_iterator(samplesFolder()))
            if (entry.path().extension() == ".sor") paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        for (const auto& path : paths) {
            try {
                f.traces.push_back(otdr::loadFibreTrace(path.string(), false));
                f.byName[path.filename().string()] = f.traces.size() - 1;
            } catch (const otdr::FileError&) {
                // A file that cannot be read is the reader's tests' concern.
            }
        }
        f.grouping = otdr::groupTraces(f.traces);
        return f;
    }();
    return loaded;
}

// The pairs the folder's README names, measured from both ends; and the
// wavelengths it names. A name missing from the folder is skipped.
struct KnownPair {
    std::string near, far;
    otdr::TraceRelation relation;
};

std::vector<KnownPair> knownPairs() {
    std::vector<KnownPair> pairs;
    const auto directions = [&](std::string a, std::string b) {
        pairs.push_back({std::move(a), std::move(b), otdr::TraceRelation::directions});
    };
    for (const char* n : {"1", "2"})
        directions(std::string("lakeosoyoos__span_A__ELMMIL000") + n + "_1550.sor",
                   std::string("lakeosoyoos__span_B__MILELM000") + n + "_1550.sor");
    for (const char* n : {"05", "06", "07", "08", "09", "10", "11", "12"})
        directions(std::string("lakeosoyoos__splice_A__ELMMIL00") + n + "_1550.sor",
                   std::string("lakeosoyoos__splice_B__MILELM00") + n + "_1550.sor");
    directions("lakeosoyoos__endlaunch__HOWLAN631_1550.sor", "lakeosoyoos__endlaunch__LANHOW631_1550.sor");
    for (const char* n : {"150", "439"})
        directions(std::string("lakeosoyoos__frsilentframe__KANLAN") + n + "_1550.sor",
                   std::string("lakeosoyoos__frsilentframe__LANKAN") + n + "_1550.sor");
    pairs.push_back({"example4-exfo-ftb4ftbx730c-mfdgainer-1310nm.sor",
                     "example4-exfo-ftb4ftbx730c-mfdgainer-1550nm.sor", otdr::TraceRelation::wavelengths});
    return pairs;
}

const otdr::TraceGroup* groupOf(const Folder& f, std::size_t trace) {
    for (const otdr::TraceGroup& group : f.grouping.groups)
        for (const otdr::GroupMember& member : group.members)
            if (member.trace == trace) return &group;
    return nullptr;
}

const otdr::GroupMember* memberOf(const otdr::TraceGroup& group, std::size_t trace) {
    for (const otdr::GroupMember& member : group.members)
        if (member.trace == trace) return &member;
    return nullptr;
}

// The source a file came from: its name up to the first "__" or "-".
std::string sourceOf(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return name.substr(0, std::min(name.find("__"), name.find('-')));
}

#define SKIP_WITHOUT_SAMPLES()                                                                          \
    do {                                                                                                \
        if (folder().traces.empty()) GTEST_SKIP() << "no sample files in " << samplesFolder().string(); \
    } while (false)

TEST(FibreSamples, EveryKnownPairIsGroupedWithoutHelp) {
    SKIP_WITHOUT_SAMPLES();
    const Folder& f = folder();
    for (const KnownPair& pair : knownPairs()) {
        if (!f.byName.count(pair.near) || !f.byName.count(pair.far)) continue;
        const std::size_t near = f.byName.at(pair.near), far = f.byName.at(pair.far);
        const otdr::TraceGroup* group = groupOf(f, near);
        ASSERT_TRUE(group) << pair.near << " stayed alone";
        const otdr::GroupMember* a = memberOf(*group, near);
        const otdr::GroupMember* b = memberOf(*group, far);
        ASSERT_TRUE(b) << pair.far << " is not in " << pair.near << "'s group: " << group->why;
        EXPECT_EQ(a->direction != b->direction, pair.relation == otdr::TraceRelation::directions) << group->why;
    }
}

// The short traces of one source start at the far end of its 1 km traces
// (whose launch connector is their fibre end), but three near-end traces
// at 1310 nm (two of the names' and a third, with its copy) have the same
// length to 1.6 m under a 2.5 m spacing, one connector each and no fibre
// ids: the evidence fits each of them to each far end alike, so each far
// end must be grouped with one of them, not with the one its name says.
TEST(FibreSamples, EveryFarEndOfTheShortTracesIsGroupedWithANearEnd) {
    SKIP_WITHOUT_SAMPLES();
    const Folder& f = folder();
    for (const char* name : {"Ravskij__otdr-parser__RFG1310NM_2_.sor", "Ravskij__otdr-parser__RFG1310NM_3_.sor",
                             "Ravskij__otdr-parser__RFG1550NM_1_.sor"}) {
        if (!f.byName.count(name)) continue;
        const otdr::TraceGroup* group = groupOf(f, f.byName.at(name));
        ASSERT_TRUE(group) << name << " stayed alone";
        const otdr::GroupMember* far = memberOf(*group, f.byName.at(name));
        const otdr::FibreTrace& near = f.traces[group->members.front().trace];
        EXPECT_NE(far->direction, group->members.front().direction) << group->why;
        EXPECT_EQ(sourceOf(near.path), sourceOf(name)) << group->why;
    }
}

// A group across sources is two unrelated files taken for one fibre; the
// one cable's twenty traces form its ten pairs and nothing more.
TEST(FibreSamples, NoGroupJoinsUnrelatedFiles) {
    SKIP_WITHOUT_SAMPLES();
    const Folder& f = folder();
    for (const otdr::TraceGroup& group : f.grouping.groups) {
        const std::string source = sourceOf(f.traces[group.members.front().trace].path);
        for (const otdr::GroupMember& member : group.members)
            EXPECT_EQ(sourceOf(f.traces[member.trace].path), source) << group.why;
        const bool cable = f.traces[group.members.front().trace].path.find("ELMMIL") != std::string::npos ||
                           f.traces[group.members.front().trace].path.find("MILELM") != std::string::npos;
        if (cable) {
            EXPECT_EQ(group.members.size(), 2u) << group.why;
        }
    }
}

// The folder grouped at once tells each fit, of a group and a lone
// trace's nearest, as fitting its two traces alone does.
TEST(FibreSamples, EveryFitTheGroupingTellsIsThatOfItsTwoTracesAlone) {
    SKIP_WITHOUT_SAMPLES();
    otdrtest::expectEveryFitOfThePairsAlone(folder().traces, folder().grouping);
}

struct PairAnalysis {
    std::string name;
    const Folder* folder = nullptr;
    otdr::FibreAnalysis analysis;
};

std::vector<PairAnalysis> analysedPairs() {
    std::vector<PairAnalysis> out;
    const Folder& f = folder();
    for (const KnownPair& pair : knownPairs()) {
        if (pair.relation != otdr::TraceRelation::directions) continue;
        if (!f.byName.count(pair.near) || !f.byName.count(pair.far)) continue;
        const otdr::TraceGroup* group = groupOf(f, f.byName.at(pair.near));
        if (!group || !memberOf(*group, f.byName.at(pair.far))) continue;  // the grouping test says so
        out.push_back({pair.near, &f, otdr::analyseFibre(f.traces, *group, {})});
    }
    return out;
}

// Where both members' tables hold an event (within the tolerance, once
// aligned), the combined table holds the one with an event of the other.
TEST(FibreSamples, EveryEventBothTablesHoldIsMatched) {
    SKIP_WITHOUT_SAMPLES();
    for (const PairAnalysis& pair : analysedPairs()) {
        const otdr::FibreAnalysis& a = pair.analysis;
        const auto& members = a.group.members;
        const auto onAxis = [&](std::size_t m, std::size_t k) {
            const otdr::FibreTrace& trace = pair.folder->traces[members[m].trace];
            return members[m].alignment.toReference(trace.measured.events[k].file.position);
        };
        const auto ownCount = [&](std::size_t m) {
            return pair.folder->traces[members[m].trace].measured.events.size();
        };
        const auto beyond = [&](std::size_t m, std::size_t k) {
            return pair.folder->traces[members[m].trace].beyondEnd(k);
        };
        for (std::size_t m = 0; m < members.size(); ++m)
            for (std::size_t n = 0; n < members.size(); ++n) {
                if (m == n) continue;
                for (std::size_t i = 0; i < ownCount(m); ++i)
                    for (std::size_t k = 0; k < ownCount(n); ++k) {
                        if (beyond(m, i) || beyond(n, k)) continue;
                        if (std::abs(std::int64_t{onAxis(m, i)} - onAxis(n, k)) > a.tolerance) continue;
                        const auto holding =
                            std::find_if(a.events.begin(), a.events.end(),
                                         [&](const otdr::FibreEvent& e) { return e.ownEvents[n] == k; });
                        ASSERT_NE(holding, a.events.end());
                        EXPECT_TRUE(holding->ownEvents[m])
                            << pair.name << ": the event at " << onAxis(n, k) / 100.0 << " m is unmatched";
                    }
            }
    }
}

TEST(FibreSamples, NoAveragedLossIsBelowMinusTwoHundredthsOfADecibel) {
    SKIP_WITHOUT_SAMPLES();
    int averaged = 0;
    for (const PairAnalysis& pair : analysedPairs())
        for (const otdr::FibreEvent& event : pair.analysis.events)
            for (const otdr::EventAtWavelength& at : event.wavelengths) {
                if (at.seenFrom != otdr::SeenFrom::both) continue;
                ++averaged;
                EXPECT_GE(*at.lossDb, -0.02) << pair.name << " at " << event.position / 100.0 << " m";
            }
    EXPECT_GT(averaged, 0);
}

// Each direction's fibre runs from its first sample to its fibre end; its
// launch fibre to the launch connector (where it meets the link) and its
// receive fibre from the receive connector, on its own axis.
TEST(FibreSamples, TheTwoDirectionsLengthsAgreeToWithinTheirLaunchAndReceiveFibres) {
    SKIP_WITHOUT_SAMPLES();
    for (const PairAnalysis& pair : analysedPairs()) {
        const otdr::FibreAnalysis& a = pair.analysis;
        double length[2] = {0.0, 0.0}, fibres[2] = {0.0, 0.0};
        for (std::size_t m = 0; m < 2; ++m) {
            const otdr::FibreTrace& trace = pair.folder->traces[a.group.members[m].trace];
            const double front = trace.record().distStart / 100.0;
            const double end = trace.endPosition() / 100.0;
            length[m] = end - front;
            const auto own = [&](std::size_t event) {
                return a.events[event].wavelengths.front().*
                       (m == 0 ? &otdr::EventAtWavelength::ab : &otdr::EventAtWavelength::ba);
            };
            const bool fromA = a.group.members[m].direction == otdr::FibreDirection::aToB;
            const auto first = fromA ? a.launch.connector : a.receive.connector;
            const auto last = fromA ? a.receive.connector : a.launch.connector;
            if (first) fibres[m] += own(*first)->position / 100.0 - front;
            if (last) fibres[m] += end - own(*last)->position / 100.0;
        }
        EXPECT_LE(std::abs(length[0] - length[1]), std::abs(fibres[0] - fibres[1]) + a.tolerance / 100.0)
            << pair.name << ": lengths " << length[0] << " and " << length[1] << " m, launch and receive fibres "
            << fibres[0] << " and " << fibres[1] << " m";
    }
}

}  // namespace
