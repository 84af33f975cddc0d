// Verdicts as data: the tables of otdrmeas's JSON and CSV for a trace judged
// against limits, and for a cable's report.
#pragma once

#include <span>

#include "otdr/acceptance/limits.h"
#include "otdr/acceptance/trace_acceptance.h"
#include "otdr/acceptance/splice_grid.h"
#include "otdr/report/cable_report.h"
#include "report.h"

namespace otdrmeas {

// "verdicts": one row per verdict (with its wavelength), the events' (by number and position),
// the sections' and the link's, each with its value, the limit it was
// judged by (field, bound, value, origin), the outcome and its note; a
// loss measured from both ends has each end's beside it (loss_ab,
// loss_ba).
Table verdictTable(const otdr::LinkVerdicts& verdicts);

// The event table's verdict columns, for the rows of `table` that are the
// events of `verdicts` in order: loss_limit, loss_verdict,
// reflectance_limit, reflectance_verdict, verdict_note.
void addVerdictColumns(Table& table, const otdr::LinkVerdicts& verdicts);

// tableNamed: the report's table of that name; throws std::logic_error
// where it has none (a report made by this tool always has its own).
Table& tableNamed(Report& report, const std::string& name);

// "acceptance": the link's outcome and its counts of verdicts.
Table acceptanceTable(const otdr::LinkVerdicts& verdicts, const otdr::Limits& limits);

// The report of one fibre: "fibre" (the header and outcome) and "verdicts".
Report fibreReport(const otdr::TraceAcceptance& fibre);

// The report of a fibre measured from both ends: "fibre" (the first
// file's header, the files, the outcome over every wavelength), "members"
// (each file's direction and wavelength) and "verdicts" (each wavelength's,
// the events' losses with each end's beside the average).
Report groupReport(std::span<const otdr::FibreTrace> traces, const otdr::ReportedGroup& group);

// The cable's sum: "summary", "fibres" (each with its worst event),
// "limits" (every limit with where it was set), "errors" (the files
// not read), and a report of linked traces its splice report
// (spliceTables).
Report cableSummaryReport(const otdr::CableReport& report);

// The splice report at each wavelength as data: "closures" (each
// closure's position, whether it was given, its fibres and its summary)
// and "splices" (a row per fibre and closure: the fibre's event, both
// directions' losses, the average, its verdict, and why a cell is empty),
// each row with its wavelength; "notes" first where a grid has no
// closures, saying why.
std::vector<Table> spliceTables(std::span<const otdr::SpliceGrid> grids);

}  // namespace otdrmeas
