// Prints the analysis's detection rates and position errors over the
// seeded links (seeded_links.h) at local SNRs from 30 dB down to 0 dB, on
// the calibrated simulator and on the plain one, as CSV for
// scripts/analysis_curves.py:
//   calibrated (1 or 0), snr_db, splices found, splices, reflections found,
//   reflections, false events per 100 km, position RMSE in metres of every
//   event found under pulses up to 300 ns, of reflective events in
//   resolutions (seeded_links.h), of non-reflective ones under pulses up to
//   300 ns in metres
#include <cstdio>
#include <cstdlib>

#include "seeded_links.h"

int main(int argc, char** argv) {
    const int links = argc > 1 ? std::atoi(argv[1]) : analysistest::kLinksPerSnr;
    std::printf(
        "calibrated,snr_db,splices_found,splices,reflections_found,reflections,false_per_100km,short_pulse_rmse_m,"
        "reflective_rmse,splice_rmse_m\n");
    for (const bool calibrated : {true, false})
        for (int snr = 30; snr >= 0; snr -= 3) {
            const analysistest::Tally t = analysistest::sweep(snr, links, calibrated).shortPulses;
            std::printf("%d,%d,%d,%d,%d,%d,%.3f,%.3f,%.3f,%.3f\n", calibrated ? 1 : 0, snr, t.splicesFound, t.splices,
                        t.reflectionsFound, t.reflections, 100.0 * t.falseEvents / t.fibreKm,
                        t.shortPulseEventM.value(), t.reflectiveSamples.value(), t.shortPulseSpliceM.value());
        }
    return 0;
}
