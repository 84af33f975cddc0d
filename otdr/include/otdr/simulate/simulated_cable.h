// A cable of many fibres spliced at common closures, each fibre measured
// from both ends: the simulated test of a splice report whose every
// splice loss is known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "otdr/simulate/fibre_link.h"
#include "otdr/trace/trace_file.h"

namespace otdr {

struct CableModel {
    std::size_t fibres = 864;
    double lengthM = 24000.0;
    // Closures every closureMinM to closureMaxM from end A, the last at
    // least closureMinM before end B.
    double closureMinM = 2000.0, closureMaxM = 6000.0;
    // Each fibre's splice at a closure lies within slackM of it (the
    // fibres' lengths in the closure's tray) and loses spliceMinDb to
    // spliceMaxDb.
    double slackM = 3.0;
    double spliceMinDb = 0.02, spliceMaxDb = 0.25;
    // Each segment's backscatter coefficient within this of 80 dB either
    // way: the steps that make one end read a splice high and the other
    // low.
    double backscatterSpreadDb = 0.2;
    std::int32_t wavelengthNm = 1550;
    std::int32_t pulseNs = 100;
    double spacingM = 0.5;  // 75,000 samples over the range (the fibre and a quarter)
    // The local SNR at the closure farthest from the measuring end, dB.
    double snrDb = 20.0;
    std::uint64_t seed = 1;
    std::string cableId = "SIM";
};

struct SimulatedCable {
    CableModel model;
    std::vector<double> closuresM;       // from end A, ascending
    std::vector<FibreLinkModel> fibres;  // each with one splice per closure, in order: the truth
};

// simulatedCable: the closures and every fibre's splices and segments,
// drawn from the model's seed (the same seed, the same cable on every
// platform).
SimulatedCable simulatedCable(const CableModel& model);

// cableInstrument: the calibrated instrument (the simulator's receiver,
// floor and front panel as real traces show them) that measures fibre
// `fibre` from `end`, its noise set for the model's SNR at the closure
// farthest from that end, its own seed.
LinkModel cableInstrument(const SimulatedCable& cable, std::size_t fibre, FibreEnd end);

// cableTraceName: "<cable>-F0001-A.sor", the trace's name among the
// cable's files.
std::string cableTraceName(const SimulatedCable& cable, std::size_t fibre, FibreEnd end);

// cableTraceBytes: the fibre measured from `end` as the instrument's file
// would hold it (its event table the truth's positions, markers by the
// event window rule; cable id, fibre id "F0001", and the locations "A"
// and "B" as measured). Reentrant.
std::vector<std::uint8_t> cableTraceBytes(const SimulatedCable& cable, std::size_t fibre, FibreEnd end);

// cableTraceFile: that file read from memory, named cableTraceName,
// Retention::recordOnly.
TraceFile cableTraceFile(const SimulatedCable& cable, std::size_t fibre, FibreEnd end);

}  // namespace otdr
