// A cable's splice report as the spreadsheet a contractor hands over
// (libxlsxwriter), and as pages of the PDF report.
#pragma once

#include <string>

#include "otdr/acceptance/splice_grid.h"

namespace otdr {

// writeSpliceWorkbook: the grid at `path` (.xlsx), `title` atop each
// sheet. Sheet "Average": a row per fibre, a column per closure, each cell
// the splice's bidirectional average in dB, filled by its verdict (green
// pass, red fail, amber not judged), its comment the two directions'
// values and where the fibre's event lies; an empty cell holds why ("not
// seen", "only one direction (A->B)") on grey. Sheets "A to B" and "B to
// A": each direction's values alone. Sheet "Summary": per closure its
// position, the fibres averaged, the mean and the worst (and whose), the
// count over the limit, seen from one end only, and not seen; the limit
// and, for a cable without closures, why it has none. Throws FileError
// when it cannot write, DrawingUnavailable in a build without drawing
// (libxlsxwriter comes with it).
void writeSpliceWorkbook(const SpliceGrid& grid, const std::string& path, const std::string& title);

}  // namespace otdr
