/* Calls MEASQELM.dll and FILEQELM.dll from C as any Windows program can:
 * LoadLibrary, then GetProcAddress on the decorated __stdcall names. Build
 * it as a 32-bit program with the two headers, e.g. in the zip's top folder
 *   i686-w64-mingw32-gcc -I include examples/example.c -o bin/example.exe
 * and run it with the two DLLs beside it. */
#include <stdio.h>
#include <windows.h>

#include "fileqelm.h"
#include "measqelm.h"

/* The functions' types, with the library's calling convention. */
typedef int32_t(MEASQELM_CALL* LossLsa2paFunction)(uint32_t, const int32_t*, const TraceRecord*);
typedef int32_t(MEASQELM_CALL* LossTORLFunction)(uint32_t, const int32_t*, const TraceRecord*, LossResult*);
typedef uint32_t(FILEQELM_CALL* LevelFunction)(uint32_t);

/* GetProcAddress returns a generic function pointer; it is cast through
 * void (*)(void), which converts to every function pointer type. */
static void (*lookUp(HMODULE module, const char* name))(void) {
    FARPROC address = GetProcAddress(module, name);
    if (address == NULL) fprintf(stderr, "no export %s\n", name);
    return (void (*)(void))address;
}

int main(void) {
    /* Loading MEASQELM.dll loads FILEQELM.dll, which it imports, too. */
    HMODULE measqelm = LoadLibraryA("MEASQELM.dll");
    HMODULE fileqelm = GetModuleHandleA("FILEQELM.dll");
    if (measqelm == NULL || fileqelm == NULL) {
        fprintf(stderr, "cannot load MEASQELM.dll and FILEQELM.dll (error %lu)\n", GetLastError());
        return 1;
    }
    LossLsa2paFunction lossLsa2pa = (LossLsa2paFunction)lookUp(measqelm, "_MeasLossLsa2pa@12");
    LossTORLFunction lossTORL = (LossTORLFunction)lookUp(measqelm, "_MeasLossTORL@16");
    LevelFunction cnvlin = (LevelFunction)lookUp(fileqelm, "_e_cnvlin@4");
    if (lossLsa2pa == NULL || lossTORL == NULL || cnvlin == NULL) return 1;

    /* Four samples 1 m apart (positions in 0.01 m, levels in 0.001 dB). */
    static const uint16_t levels[4] = {100, 90, 80, 60};
    static const uint32_t linear[4] = {0};
    TraceRecord trace = {0};
    trace.distEnd = 300;
    trace.sampleSpacing = 100;
    trace.dataFlag = 1;
    trace.levels = levels;
    trace.linear = linear;
    const int32_t markers[2] = {300, 0}; /* far, near */

    const int32_t loss = lossLsa2pa(0, markers, &trace); /* 0: least squares */
    LossResult result;
    lossTORL(0, markers, &trace, &result);
    const uint32_t decade = cnvlin(5000); /* level 5000 is one decade: linear 10 */

    printf("section loss %d (0.001 dB), loss per km %d (0.001 dB/km), slope %.4f per sample\n", loss, result.lossPerKm,
           result.slope);
    printf("return loss %s\n", result.returnLoss == MEAS_NO_VALUE ? "no value" : "measured");
    printf("e_cnvlin(5000) = %u; sizeof(TraceRecord) = %u\n", decade, (unsigned)sizeof(TraceRecord));
    return loss == 39 && result.loss == 39 && result.lossPerKm == 13000 && decade == 10 ? 0 : 1;
}
