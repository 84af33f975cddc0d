/* The public headers compile as plain C and the exported functions link and
 * measure from a C caller. */
#include <stdio.h>
#include <string.h>

#include "fileqelm.h"
#include "measqelm.h"

/* Measures one 200-sample trace whose level falls by 7 a sample and checks the results, the losses
   against values that follow from that slope. The checks go through expect, which counts misses in
   failures, and that count decides the exit status. */
static int failures = 0;

static void expect(int condition, const char *what) {
    if (!condition) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    static uint16_t levels[200];
    static uint32_t linear[200];
    TraceRecord trace;
    LossResult loss;
    SpliceResult splice;
    int32_t markers[6] = {5000, 1000, 0, 0, 0, 0};
    int32_t returnLoss = 0;
    int i;

    for (i = 0; i < 200; ++i) {
        levels[i] = (uint16_t)(60000 - 7 * i);
        linear[i] = 1000;
    }
    memset(&trace, 0, sizeof trace);
    trace.distEnd = 19900;
    trace.sampleSpacing = 100;
    trace.pulseWidth = 100;
    trace.bscLevel = 80000;
    trace.dataFlag = 1;
    trace.segCount = 1;
    trace.segments[0].countA = trace.segments[0].countB = trace.segments[0].countD = 1;
    trace.segments[0].countC = 1;
    trace.segments[0].lastIndex = 199;
    trace.levels = levels;
    trace.linear = linear;

    /* Markers 5000 and 1000 lie 40 samples apart at spacing 100, so the loss is 40 * 7 = 280. */
    expect(MeasLossLsa2pa(0, markers, &trace) == 280, "least-squares loss");
    expect(MeasLossTORL(1, markers, &trace, &loss) == 0 && loss.lossPerKm == 7000, "loss per km");
    expect(MeasTotalReturnLoss(markers, &trace, &returnLoss) != 0 && returnLoss != MEAS_NO_VALUE, "return loss");
    expect(MeasSaturation(0, &trace) == (int32_t)(e_log(256) + e_log(16777216)) - 100, "saturation level");
    /* Past distEnd, 19900, so this must follow the checks that need 5000; the call still returns 0
       and shows the miss in spliceLoss. */
    markers[0] = 100000;
    expect(MeasSpliceReturn(0, markers, &trace, &splice) == 0 && splice.spliceLoss == MEAS_NO_VALUE,
           "event outside the trace");
    expect(e_cnvlin(5000) == 10, "linear value of one decade");

    /* The 6 counts the expect calls above and must change with them. */
    printf("%d passed, %d failed\n", 6 - failures, failures);
    return failures != 0;
}
