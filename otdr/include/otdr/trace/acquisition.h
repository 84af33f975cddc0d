// A trace file's acquisition parameters, as the programs show them.
#pragma once

#include <cstdint>
#include <string>

#include "otdr/trace/trace_file.h"

namespace otdr {

struct Acquisition {
    std::string supplier;           // SupParams, empty when the file has none
    std::string module;             // SupParams module id, empty when none
    int formatVersion = 0;          // 1 or 2
    double wavelengthNm = 0.0;      // the actual wavelength, quirks undone
    std::int32_t pulseWidthNs = 0;  // the trace's pulse width
    double sampleSpacingM = 0.0;    // the file's own spacing, before any resampling
    std::int64_t samples = 0;       // samples of the record, first to last inclusive
    std::int32_t firstSample = 0;   // position of the record's first sample, 0.01 m
    std::int32_t lastSample = 0;    // position of its last sample, 0.01 m
    double groupIndex = 0.0;        // 1.468 for 146800 in the file
    double backscatterDb = 0.0;     // the coefficient at 1 ns, negative (-80.0)
    std::int32_t bscLevel = 0;      // the record's backscatter term for the pulse, dB10 units
    std::int64_t averages = 0;      // number of averages
    bool resampled = false;         // samples interpolated onto the whole-0.01 m grid
};

// acquisitionOf: the parameters of the file's mapped trace.
Acquisition acquisitionOf(const TraceFile& file);

}  // namespace otdr
