// Where the fibre lies on a trace: the end of the launch's dead zone and the fibre end's foot, on simulated links
// whose truth is known and on every sample file.
#include "otdr/analysis/fibre_span.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "otdr/measure/measurements.h"
#include "otdr/measure/reflection.h"
#include "otdr/trace/positions.h"
#include "simulated_files.h"

namespace {

otdr::FileConvention withoutTable() {
    otdr::FileConvention bare;
    bare.eventTable = false;
    return bare;
}

// The sample of a position in metres on the file's record.
std::int64_t sampleAt(const otdr::TraceFile& file, double metres) {
    return otdr::indexOfPosition(*file.trace.get(), otdr::positionOfMetres(metres));
}

TEST(FibreSpan, FromTheFilesTableOrTheAnalysis) {
    const otdr::SimulatedLink link = otdr::simulateLink(otdrtest::shortLink());
    for (const bool table : {true, false}) {
        SCOPED_TRACE(table ? "with the file's table" : "without a table");
        const otdr::TraceFile file = otdrtest::loadedFile(link, table ? otdr::FileConvention{} : withoutTable());
        const otdr::FibreSpan span = otdr::fibreSpan(file);
        EXPECT_EQ(span.source, table ? otdr::FibreEndSource::fileTable : otdr::FibreEndSource::analysis);
        // The launch stretch, which the table or the trace's first break bounds: past the start, within the
        // first 50 m.
        ASSERT_TRUE(file.trace.launchStretch);
        EXPECT_EQ(span.launchEnd, (*file.trace.launchStretch)[0]);
        EXPECT_GT(span.launchEnd, 0);
        EXPECT_LT(span.launchEnd, sampleAt(file, 50.0));
        EXPECT_LE(std::abs(span.endFoot - sampleAt(file, link.model.fibreEndM)), 2);
        EXPECT_EQ(span.viewFrom, 0);
        // A tenth of the 6 km past the end's foot, short of the 7 km acquired.
        EXPECT_EQ(span.viewTo, span.endFoot + span.endFoot / 10);
        EXPECT_LT(span.viewTo, otdr::lastIndex(*file.trace.get()));
    }
}

// A 2.3 km link in a 4.8 km acquisition, without a table: a quarter and
// three quarters of the trace put B 1.3 km into the noise; the span holds
// the fibre and its loss.
TEST(FibreSpan, AShortLinkInALongAcquisitionEndsAtTheLink) {
    otdr::LinkModel model;
    model.fibreEndM = 2300.0;
    model.rangeM = 4800.0;
    model.spacingM = 0.5;
    model.pulseNs = 30;
    model.events = {{otdr::EventKind::splice, 1200.0, 0.1, std::nullopt}};
    const otdr::TraceFile file = otdrtest::loadedFile(otdr::simulateLink(model), withoutTable());
    const otdr::FibreSpan span = otdr::fibreSpan(file);
    EXPECT_EQ(span.source, otdr::FibreEndSource::analysis);
    EXPECT_LE(std::abs(span.endFoot - sampleAt(file, 2300.0)), 2);
    EXPECT_LT(span.viewTo, sampleAt(file, 2600.0));
    const TraceRecord& record = *file.trace.get();
    const otdr::SectionMeasurement section =
        otdr::measureSection(record, otdr::positionOfIndex(record, span.launchEnd),
                             otdr::positionOfIndex(record, span.endFoot), otdr::LineKind::twoPoint);
    EXPECT_NEAR(section.result.loss / 1000.0, 0.1 + 2.3 * model.attenuationDbPerKm, 0.15);
}

// A fibre that runs to the end of the acquisition has no end to find: the
// whole trace, from the launch's dead zone.
TEST(FibreSpan, WithoutAFibreEndTheWholeTrace) {
    otdr::LinkModel model = otdrtest::shortLink();
    model.fibreEndM = model.rangeM;
    model.fibreEndReflective = false;
    const otdr::TraceFile file = otdrtest::loadedFile(otdr::simulateLink(model), withoutTable());
    const otdr::FibreSpan span = otdr::fibreSpan(file);
    const std::int64_t last = otdr::lastIndex(*file.trace.get());
    EXPECT_EQ(span.source, otdr::FibreEndSource::noFibreEnd);
    EXPECT_EQ(span.endFoot, last);
    EXPECT_EQ(span.viewTo, last);
    EXPECT_GT(span.launchEnd, 0);
    EXPECT_LT(span.launchEnd, sampleAt(file, 50.0));
}

double meanLevelDb(const TraceRecord& record, std::int64_t first, std::int64_t last) {
    double sum = 0.0;
    for (std::int64_t i = first; i <= last; ++i) sum += record.levels[i];
    return sum / static_cast<double>(last - first + 1) / 1000.0;
}

// On every sample file, A lies before B within the view, and a fibre end,
// from the table or the analysis, puts B on the fibre: the trace over the
// pulse before it stands above the noise the trace ends in.
TEST(FibreSpan, EverySampleFileHasBOnTheFibre) {
    const std::filesystem::path folder = OTDR_SOR_SAMPLES;
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no sample folder at " << folder;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".sor") continue;
        SCOPED_TRACE(entry.path().filename().string());
        otdr::TraceFile file;
        try {
            file = otdr::loadTraceFile(entry.path().string());
        } catch (const otdr::FileError&) {
            continue;  // what the reader refuses is the reader's tests' concern
        }
        ++files;
        const otdr::FibreSpan span = otdr::fibreSpan(file);
        const TraceRecord& record = *file.trace.get();
        const std::int64_t last = otdr::lastIndex(record);
        EXPECT_EQ(span.viewFrom, 0);
        EXPECT_LT(span.launchEnd, span.endFoot);
        EXPECT_LE(span.endFoot, span.viewTo);
        EXPECT_LE(span.viewTo, last);
        if (span.source == otdr::FibreEndSource::noFibreEnd) continue;
        const std::int64_t pulse = std::max<std::int64_t>(otdr::pulseSamples(record), 5);
        const double atEnd = meanLevelDb(record, std::max(span.launchEnd, span.endFoot - pulse), span.endFoot);
        const double noise = meanLevelDb(record, last - last / 20, last);
        EXPECT_GT(atEnd, noise + 2.0) << otdr::fibreEndSourceName(span.source) << ", B at sample " << span.endFoot;
    }
    EXPECT_GT(files, 0);
}

}  // namespace
