// Simulated links written as trace files and read back, for the trace library's tests.
#pragma once

#include <gtest/gtest.h>

#include "otdr/simulate/simulated_file.h"
#include "otdr/simulate/simulator.h"
#include "otdr/trace/trace_file.h"

namespace otdrtest {

// A short link that every test can afford: two splices, a connector and
// the fibre end, 30 ns at 0.5 m.
inline otdr::LinkModel shortLink() {
    otdr::LinkModel model;
    model.fibreEndM = 6000.0;
    model.rangeM = 7000.0;
    model.spacingM = 0.5;
    model.pulseNs = 30;
    model.events = {{otdr::EventKind::splice, 1500.0, 0.12, std::nullopt},
                    {otdr::EventKind::connector, 3000.0, 0.3, 48.0},
                    {otdr::EventKind::splice, 4500.0, 0.08, std::nullopt}};
    model.seed = 17;
    return model;
}

inline sor::SorFile readBack(const sor::SorFile& file) {
    const sor::WriteResult written = sor::writeSor(file);
    EXPECT_TRUE(written.ok) << written.error;
    sor::ReadResult read = sor::readSor(written.bytes);
    EXPECT_TRUE(read.ok) << read.error.message();
    return read.file;
}

// The link written in `convention`, read and mapped as a user's file is.
inline otdr::TraceFile loadedFile(const otdr::SimulatedLink& link, const otdr::FileConvention& convention = {}) {
    const sor::WriteResult written = sor::writeSor(otdr::simulatedSorFile(link, convention));
    EXPECT_TRUE(written.ok) << written.error;
    return otdr::loadTraceBytes("simulated.sor", written.bytes);
}

}  // namespace otdrtest
