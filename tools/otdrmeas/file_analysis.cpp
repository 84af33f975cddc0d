// Measuring every event and the link of one file.
#include "file_analysis.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "commands/emit.h"
#include "positions.h"

namespace otdrmeas {
namespace {

// Measures the events and the link of one file and sets them beside the file's values, giving a
// report and a plot scene. The events are measured first, because the event table and the scene
// both loop over the stored list. Building the event table has a second effect: it records the
// largest loss and reflectance differences in the same FileAnalysis. The link table is worked out
// separately, from the markers the file carries.
std::optional<double> difference(std::optional<std::int32_t> measured, std::optional<std::int32_t> file, double sign) {
    if (!measured || !file) return std::nullopt;
    return sign * (*measured - *file) / 1000.0;
}

// Compares by size but keeps the sign: -0.25 replaces 0.10, and a later 0.25 does not replace
// -0.25. A missing value changes nothing.
void keepLargest(std::optional<double>& largest, std::optional<double> value) {
    if (value && (!largest || std::abs(*value) > std::abs(*largest))) largest = *value;
}

// The order of the tests decides: the end of the fibre wins over saturation, and a saturated event
// is called reflective even if its reflective flag is not set.
std::string kindOf(const sor::MappedEvent& event) {
    if (event.endOfFibre) return "end";
    if (event.saturated) return "refl, sat";
    return event.reflective ? "reflective" : "splice";
}

// Takes the analysis by non-const reference because it also updates the two largest differences.
// The events have to be in place before the call.
Table eventTable(FileAnalysis& analysis) {
    Table table{"events", "events: measured (m) beside the file's values (f)",
                {{"number", "no", ""},
                 {"position", "position", "m", 2},
                 {"kind", "kind", ""},
                 {"markers", "markers", ""},
                 {"splice_loss", "loss m", "dB", 3},
                 {"file_loss", "loss f", "dB", 3},
                 {"loss_difference", "diff", "dB", 3},
                 {"reflectance", "refl m", "dB", 2},
                 {"file_reflectance", "refl f", "dB", 2},
                 {"reflectance_difference", "diff", "dB", 2},
                 {"saturated", "sat m", ""},
                 {"file_saturated", "sat f", ""},
                 {"loss_before", "line 1 loss", "dB", 3},
                 {"loss_after", "line 2 loss", "dB", 3},
                 {"attenuation_before", "att m", "dB/km", 3},
                 {"file_attenuation", "att f", "dB/km", 3}},
                {},
                false};
    for (const AnalysedEvent& event : analysis.events) {
        const SpliceResult& r = event.measured.result;
        // The file's loss at the fibre end is left out, so that event gets no loss difference and
        // can't become the largest one.
        const std::optional<std::int32_t> fileLoss =
            event.file.endOfFibre ? std::nullopt : std::optional<std::int32_t>(event.file.loss);
        const std::optional<double> lossDifference = difference(event.spliceLoss(), fileLoss, 1.0);
        // Reflectances are held positive but shown negative, so the sign is turned to fit what the
        // reader sees: 45200 measured against 44000 in the file gives -1.2 dB, which is -45.2 less
        // -44.0. Losses need no such turn.
        const std::optional<double> reflectanceDifference =
            difference(event.reflectance(), event.file.reflectance, -1.0);
        keepLargest(analysis.largestLossDifferenceDb, lossDifference);
        // Saturation on either side keeps the event out of the largest reflectance difference,
        // though its row still shows the difference.
        if (!event.file.saturated && !r.saturated) keepLargest(analysis.largestReflectanceDifferenceDb, reflectanceDifference);
        table.rows.push_back({std::int64_t{event.file.number}, metres(event.file.position), text(kindOf(event.file)),
                              text(event.markersFromFile ? "file" : "rule"), levelDb(event.spliceLoss()),
                              levelDb(fileLoss), number(lossDifference), reflectanceDb(event.reflectance()),
                              reflectanceDb(event.file.reflectance), number(reflectanceDifference),
                              text(r.saturated ? "yes" : "no"), text(event.file.saturated ? "yes" : "no"),
                              levelDb(present(r.lossBefore)), levelDb(present(r.lossAfter)),
                              perKmDb(event.attenuationBefore), perKmDb(std::int32_t{event.fileAttenuation})});
    }
    return table;
}

Table linkTable(const TraceFile& file) {
    const sor::MappedTrace& t = file.trace;
    const TraceRecord& record = t.record;
    // Brings a marker outside the trace back to the nearer end. std::clamp needs distStart to be
    // no greater than distEnd, and it returns a reference; the lambda's plain return type makes a
    // copy, so nothing refers to p after the call.
    const auto inside = [&](std::int32_t p) { return std::clamp(p, record.distStart, record.distEnd); };
    const std::int32_t lossNear = inside(t.endToEndMarkers[0]), lossFar = inside(t.endToEndMarkers[1]);
    // The end-to-end loss is two-point whichever line kind was chosen for the events, as the
    // column title says.
    const std::optional<std::int32_t> endToEnd = sectionLoss(record, lossNear, lossFar, LineKind::twoPoint);
    const std::int32_t orlNear = inside(t.orlMarkers[0]), orlFar = inside(t.orlMarkers[1]);
    // When the file holds no return loss, its return loss markers are not used and the end-to-end
    // range is measured instead.
    const ReturnLossMeasurement orl =
        t.orl ? measureReturnLoss(record, orlNear, orlFar) : measureReturnLoss(record, lossNear, lossFar);
    Table table{"link", "link: measured beside the file's values",
                {{"end_to_end_loss", "end-to-end loss (two-point)", "dB", 3},
                 {"file_end_to_end_loss", "file's end-to-end loss", "dB", 3},
                 {"orl", "return loss", "dB", 3},
                 {"orl_saturated", "return loss range saturated", ""},
                 {"file_orl", "file's ORL", "dB", 3}},
                {},
                true};
    // A saturation state of 0 leaves the cell empty; 2 means "yes" and any other value "no".
    table.rows.push_back({levelDb(endToEnd), levelDb(t.endToEndLoss), returnLossDb(present(orl.returnLoss)),
                          orl.satState ? text(orl.satState == 2 ? "yes" : "no") : Cell{}, returnLossDb(t.orl)});
    return table;
}

}  // namespace

FileAnalysis analyseFile(const TraceFile& file, LineKind line) {
    FileAnalysis analysis;
    // This assignment has to come before the report is built: with an empty list, eventTable would
    // give no rows and leave both largest differences unset.
    analysis.events = analyseEvents(file.file, file.trace, line);
    analysis.report = Report{"events", file.path, {eventTable(analysis), linkTable(file)}, {}};
    const TraceRecord& record = *file.trace.get();
    analysis.scene.title = fmt::format("{}: events ({})", file.path, lineKindName(line));
    for (const AnalysedEvent& event : analysis.events) {
        addEventToScene(analysis.scene, record, event.measured, fmt::format("{}", event.file.number), false,
                        !event.file.endOfFibre);
        // The label starts with the event's number and takes on only the values that are there, so
        // an event with no loss and no reflectance still gets its number on the plot.
        std::string note = fmt::format("{}:", event.file.number);
        if (const auto loss = event.spliceLoss()) note += fmt::format(" {:.3f} dB", *loss / 1000.0);
        if (const auto refl = event.reflectance()) note += fmt::format(" R {:.1f} dB", -*refl / 1000.0);
        if (event.measured.result.saturated) note += " sat";
        analysis.scene.notes.push_back({event.file.position, note});
    }
    return analysis;
}

}  // namespace otdrmeas
