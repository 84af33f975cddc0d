// The plots' texts never overlap: on every sample file's event and analysis plots, and on a link of a hundred events.
#include "otdr/report/plot_layout.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "analysis_report.h"
#include "event_report.h"
#include "otdr/report/font_caches.h"
#include "otdr/simulate/simulated_file.h"
#include "otdr/simulate/simulator.h"

namespace {

// The font caches go back once every layout is done, for the leak check.
struct PlotFonts : ::testing::Environment {
    void TearDown() override { otdr::releaseFontCaches(); }
};
const auto* const kFonts = ::testing::AddGlobalTestEnvironment(new PlotFonts);

// Every label within the picture and clear of every other.
void expectClear(const otdr::PlotLayout& layout, const std::string& what) {
    const std::vector<const otdr::Label*> labels = layout.labels();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const otdr::Box& a = labels[i]->box;
        EXPECT_TRUE(a.x >= 0.0 && a.y >= 0.0 && a.x + a.width <= layout.width && a.y + a.height <= layout.height)
            << what << ": '" << labels[i]->text << "' leaves the picture";
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(otdr::overlaps(a, labels[j]->box))
                << what << ": '" << labels[i]->text << "' overlaps '" << labels[j]->text << "'";
    }
}

otdr::TraceFile simulatedFile(const otdr::LinkModel& model) {
    const sor::WriteResult written = sor::writeSor(otdr::simulatedSorFile(otdr::simulateLink(model)));
    EXPECT_TRUE(written.ok) << written.error;
    return otdr::loadTraceBytes("simulated.sor", written.bytes);
}

// The plots otdrmeas events and otdrmeas analyse draw of a file.
std::vector<std::pair<std::string, otdr::PlotScene>> scenesOf(const otdr::TraceFile& file) {
    const otdrmeas::EventReport events = file.trace.events.empty()
                                             ? otdrmeas::analysedEventReport(file, otdr::LineKind::leastSquares)
                                             : otdrmeas::eventReport(file, otdr::LineKind::leastSquares);
    return {{"events", events.scene}, {"analyse", otdrmeas::analysisReport(file, "").scene}};
}

TEST(PlotLayout, NoTextOverlapsOnAnySampleFile) {
    const std::filesystem::path folder = OTDRMEAS_SOR_SAMPLES;
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no sample folder at " << folder;
    int plots = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".sor") continue;
        otdr::TraceFile file;
        try {
            file = otdr::loadTraceFile(entry.path().string());
        } catch (const otdr::FileError&) {
            continue;  // what the reader refuses is the reader's tests' concern
        }
        for (const auto& [command, scene] : scenesOf(file)) {
            const otdr::PlotLayout layout = otdr::layoutPlot(*file.trace.get(), scene);
            expectClear(layout, entry.path().filename().string() + " " + command);
            EXPECT_EQ(layout.notes.size(), scene.notes.size());
            ++plots;
        }
    }
    EXPECT_GT(plots, 0);
}

// A hundred events 200 m apart: every number stands above the trace at a
// readable size, and the results, too many for rows over the trace, are
// listed under it, the picture grown to hold them.
TEST(PlotLayout, AHundredEventsStayReadable) {
    otdr::LinkModel model;
    model.fibreEndM = 20300.0;
    model.rangeM = 21000.0;
    for (int k = 0; k < 99; ++k)
        model.events.push_back({otdr::EventKind::splice, 200.0 + 200.0 * k, 0.05 + 0.001 * k, std::nullopt});
    const otdr::TraceFile file = simulatedFile(model);
    ASSERT_EQ(file.trace.events.size(), 100U);
    const otdr::PlotScene scene = otdrmeas::eventReport(file, otdr::LineKind::leastSquares).scene;
    const otdr::PlotLayout layout = otdr::layoutPlot(*file.trace.get(), scene);
    expectClear(layout, "a hundred events");
    EXPECT_EQ(layout.markerLabels.size(), 100U);
    EXPECT_TRUE(layout.notesListed);
    ASSERT_EQ(layout.notes.size(), 100U);
    for (const otdr::Label* label : layout.labels()) EXPECT_GE(label->fontSize, 10.0) << label->text;
    EXPECT_GT(layout.height, layout.notes.back().box.y);
    // Each number leads to its own marker: the leaders reach the marker lines in the events' order.
    for (std::size_t k = 1; k < layout.markerLabels.size(); ++k)
        EXPECT_LT((*layout.markerLabels[k - 1].leader)[2], (*layout.markerLabels[k].leader)[2]) << k;
}

// A few results stand over the trace, each with a leader down to the trace where it lies below.
TEST(PlotLayout, FewResultsStandOverTheTrace) {
    otdr::LinkModel model;
    model.fibreEndM = 6000.0;
    model.rangeM = 7000.0;
    model.events = {{otdr::EventKind::splice, 1500.0, 0.12, std::nullopt},
                    {otdr::EventKind::connector, 3000.0, 0.3, 48.0},
                    {otdr::EventKind::splice, 3040.0, 0.08, std::nullopt}};
    const otdr::TraceFile file = simulatedFile(model);
    const otdr::PlotScene scene = otdrmeas::eventReport(file, otdr::LineKind::leastSquares).scene;
    const otdr::PlotLayout layout = otdr::layoutPlot(*file.trace.get(), scene);
    expectClear(layout, "three events and the end");
    EXPECT_FALSE(layout.notesListed);
    EXPECT_EQ(layout.width, 960.0);
    for (const otdr::Label& note : layout.notes) {
        EXPECT_GE(note.box.x, layout.frame.left);
        EXPECT_LE(note.box.x + note.box.width, layout.frame.right);
        EXPECT_GE(note.box.y, layout.frame.top);
        if (note.leader) {
            EXPECT_GT((*note.leader)[3], note.box.y + note.box.height);
        }
    }
}

}  // namespace
