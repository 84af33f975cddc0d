// A simulated link as a trace file: what a real instrument would have written.
#pragma once

#include "otdr/simulator.h"
#include "sorfile/sor.h"

namespace otdr {

// The link's levels as the file's trace, its acquisition parameters, and
// its true events as the file's event table (version 2, with each event's
// five markers placed by the event window rule). The fibre end is coded
// saturated when its reflection reached the receiver's full scale.
sor::SorFile simulatedSorFile(const SimulatedLink& link);

// Writes the link's file; throws std::runtime_error when it cannot.
void writeSimulatedSor(const SimulatedLink& link, const std::string& path);

}  // namespace otdr
