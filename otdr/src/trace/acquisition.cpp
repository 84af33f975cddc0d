// A trace file's acquisition parameters.
#include "otdr/trace/acquisition.h"

#include "otdr/trace/positions.h"

namespace otdr {

Acquisition acquisitionOf(const TraceFile& file) {
    const TraceRecord& record = file.trace.record;
    const sor::FxdParams& fxd = *file.file.fxd;
    Acquisition a;
    if (file.file.sup) {
        a.supplier = file.file.sup->supplier;
        a.module = file.file.sup->moduleId;
    }
    a.formatVersion = file.file.version;
    a.wavelengthNm = file.trace.normalised.wavelengthTenthNm / 10.0;
    a.pulseWidthNs = record.pulseWidth;
    a.sampleSpacingM = file.trace.fileSpacing / 100.0;
    a.samples = lastIndex(record) + 1;
    a.firstSample = record.distStart;
    a.lastSample = record.distEnd;
    a.groupIndex = fxd.groupIndex / 100000.0;
    a.backscatterDb = -fxd.backscatter / 10.0;
    a.bscLevel = record.bscLevel;
    a.averages = fxd.averages;
    a.resampled = file.trace.resampled;
    return a;
}

}  // namespace otdr
