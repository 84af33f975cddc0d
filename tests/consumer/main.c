/* Measures one section and converts one level through the installed or
 * embedded C libraries. */
#include <fileqelm.h>
#include <measqelm.h>
#include <stdio.h>

int main(void) {
    static uint16_t levels[4] = {100, 90, 80, 60};
    static uint32_t linear[4];
    TraceRecord trace = {0};
    int32_t markers[2] = {3, 0};
    trace.distEnd = 3;
    trace.sampleSpacing = 1;
    trace.dataFlag = 1;
    trace.levels = levels;
    trace.linear = linear;
    int32_t loss = MeasLossLsa2pa(0, markers, &trace);
    /* Level 5000 is one decade: linear 10. */
    uint32_t decade = e_cnvlin(5000);
    printf("loss %d, e_cnvlin(5000) %u\n", loss, decade);
    return loss == 39 && decade == 10 ? 0 : 1;
}
