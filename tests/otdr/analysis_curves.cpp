// Prints the analysis's detection rates and position errors over the
// seeded links (seeded_links.h) at local SNRs from 30 dB down to 0 dB, as
// CSV for scripts/analysis_curves.py:
//   snr_db, splices found, splices, reflections found, reflections, false
//   events per 100 km, position RMSE in metres of every event found under
//   pulses up to 300 ns, of reflective events in sample spacings, of
//   non-reflective ones under pulses up to 300 ns in metres
#include <cstdio>
#include <cstdlib>

#include "seeded_links.h"

int main(int argc, char** argv) {
    const int links = argc > 1 ? std::atoi(argv[1]) : analysistest::kLinksPerSnr;
    std::printf(
        "snr_db,splices_found,splices,reflections_found,reflections,false_per_100km,short_pulse_rmse_m,"
        "reflective_rmse_samples,splice_rmse_m\n");
    for (int snr = 30; snr >= 0; snr -= 3) {
        const analysistest::Tally t = analysistest::sweep(snr, links).shortPulses;
        std::printf("%d,%d,%d,%d,%d,%.3f,%.3f,%.3f,%.3f\n", snr, t.splicesFound, t.splices, t.reflectionsFound,
                    t.reflections, 100.0 * t.falseEvents / t.fibreKm, t.shortPulseEventM.value(),
                    t.reflectiveSamples.value(), t.shortPulseSpliceM.value());
    }
    return 0;
}
