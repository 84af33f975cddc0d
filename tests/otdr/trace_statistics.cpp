// Prints, for every sample file, what the simulator's receiver model was
// measured by (tests/otdr/trace_statistics.h): the noise past the table's
// fibre end, the noise's correlation between events, reflections' rises.
//     build/ci/tests/otdr/trace_statistics [FOLDER]
#include <cmath>
#include <cstdio>

#include "sample_statistics.h"

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : OTDR_SOR_SAMPLES;
    std::printf(
        "file\tpulse ns\tpulse samples\tfloor share\tq90 over floor dB\tq99-q90 dB\tq99.9-q99 dB\t"
        "noise correlation (median)\trise 10-90%% (pulses, median)\n");
    for (const tracestats::SampleFigures& f : tracestats::sampleFigures(folder)) {
        const auto median = [](std::vector<double> v) {
            if (v.empty()) return std::nan("");
            std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        std::printf("%s\t%d\t%.1f\t", f.name.c_str(), f.pulseNs, f.pulseSamples);
        if (f.noise)
            std::printf("%.2f\t%.1f\t%.1f\t%.1f\t", f.noise->floorShare, f.noise->q90OverFloorDb, f.noise->q99OverQ90Db,
                        f.noise->q999OverQ99Db);
        else
            std::printf("-\t-\t-\t-\t");
        std::printf("%.2f\t%.2f\n", median(f.correlations), median(f.rises));
    }
}
