// Writes a simulated link as a trace file, reads it back and measures a
// section through the installed trace and file libraries.
#include <cstdio>

#include "otdr/measure/measurements.h"
#include "otdr/simulate/simulated_file.h"
#include "sorfile/io.h"
#include "sorfile/mapping.h"

int main() {
    otdr::LinkModel model;  // no events: 0.35 dB/km of plain fibre
    const otdr::SimulatedLink link = otdr::simulateLink(model);
    const sor::WriteResult written = sor::writeSor(otdr::simulatedSorFile(link));
    const sor::ReadResult read = sor::readSor(written.bytes);
    if (!read.ok) {
        std::fprintf(stderr, "cannot read the written file: %s\n", read.error.message().c_str());
        return 1;
    }
    const sor::MapResult mapped = sor::mapTrace(read.file);
    if (!mapped.ok) {
        std::fprintf(stderr, "cannot map the trace: %s\n", mapped.error.c_str());
        return 1;
    }
    // 1 km to 11 km, in 0.01 m: 3.5 dB of fibre, 3500 level units.
    const auto loss = otdr::sectionLoss(*mapped.trace.get(), 100000, 1100000, otdr::LineKind::leastSquares);
    std::printf("section loss %d\n", loss ? *loss : MEAS_NO_VALUE);
    return loss && *loss > 3450 && *loss < 3550 ? 0 : 1;
}
