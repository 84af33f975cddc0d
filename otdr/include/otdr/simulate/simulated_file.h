// A simulated link as a trace file: what a real instrument would have written.
#pragma once

#include "otdr/simulate/simulator.h"
#include "sorfile/sor.h"

namespace otdr {

// Where an instrument's file says its trace and its events start. The
// simulated trace's first sample is the link's 0 m; a convention puts the
// front panel `frontPanelM` after it (the receiver records a little before
// the front panel) and counts the event times from the front panel, from
// the end of a launch fibre, or from the first sample.
enum class OffsetConvention {
    none,             // no offsets: events count from the first sample
    frontPanel,       // the front-panel offset; events from the front panel
    bothOffsets,      // front-panel offset and acquisition offset = -front-panel offset; events from the front panel
    acquisitionOnly,  // only the acquisition offset (the first sample's time after the front panel, negative)
    userOffset,       // front-panel offset and a launch fibre as the user offset; events from the launch fibre's end
    resaved,          // a desktop program's copy: the front-panel offset kept, events counted from the first sample
};

struct FileConvention {
    OffsetConvention offsets = OffsetConvention::none;
    double frontPanelM = 0.0;  // the front panel's distance after the first sample
    double userOffsetM = 0.0;  // the launch fibre's length (userOffset only)
    // false: no KeyEvents block, as a monitoring unit's trace or another
    // tool's export comes (nothing to measure at but what an analysis finds).
    bool eventTable = true;
};

// simulatedSorFile: the link's levels as the file's trace, its acquisition
// parameters and offsets in `convention`, and its true events as the
// file's event table unless the convention has none (version 2; each event's five markers as instruments
// write them: line 1's two ends, line 2's two ends and the top of the
// reflection, placed by the event window rule). The fibre end is coded
// saturated when its reflection reached the receiver's full scale.
sor::SorFile simulatedSorFile(const SimulatedLink& link, const FileConvention& convention = {});

// writeSimulatedSor: writes the link's file; throws std::runtime_error when
// it cannot.
void writeSimulatedSor(const SimulatedLink& link, const std::string& path, const FileConvention& convention = {});

}  // namespace otdr
