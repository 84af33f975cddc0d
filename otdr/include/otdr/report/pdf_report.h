// A cable's acceptance report as the PDF a contractor hands over: drawn
// with cairo, its text and tables laid out by Pango.
#pragma once

#include <functional>
#include <string>

#include "otdr/report/cable_report.h"

namespace otdr {

// writePdfReport: the report at `path`, A4. Its first pages sum up the
// cable: the counts of fibres passed, failed and not judged, of events and
// verdicts, a row per fibre with its outcome and worst event, every limit
// with where it was set, and the files that could not be read; the splice
// report where the report has one (the fibres against the closures, each
// cell the averaged loss coloured by its verdict, an empty one saying why,
// and each closure's mean, worst and count over the limit). Then each
// fibre's page: the header from its file (cable and fibre, locations A
// and B, date, operator, instrument, wavelength, pulse, range, averaging),
// its trace with the events numbered and those that fail marked, its
// events, sections and link each against its limit with the verdict
// (failures highlighted), and the limits these were judged by; a table
// too long runs on over further pages. `fibreDone`, where given, is
// called after each fibre's pages, for a long report's progress. Throws
// FileError when it cannot write.
void writePdfReport(const CableReport& report, const std::string& path,
                    const std::function<void()>& fibreDone = {});

}  // namespace otdr
