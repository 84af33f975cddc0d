// The two DLLs' exports as a Windows caller reaches them: LoadLibrary and
// GetProcAddress on the decorated names, calls through __stdcall pointers.
#pragma once

#include <windows.h>

#include <cstdio>

#include "corpus_replay.h"

namespace measqelm_windows {

// The same function pointers as the conformance replay takes.
using Exports = conformance::Exports;

// GetProcAddress returns a generic function pointer; the cast goes through
// void (*)(), which converts to every function pointer type.
template <class Function>
bool resolve(HMODULE module, const char* library, const char* name, Function& function) {
    const FARPROC address = GetProcAddress(module, name);
    if (address == nullptr) {
        std::fprintf(stderr, "%s exports no %s\n", library, name);
        return false;
    }
    function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
    return true;
}

// Loads MEASQELM.dll (and with it FILEQELM.dll) from the program's folder
// and resolves every export; false, with a message, when one is missing.
inline bool loadExports(Exports& exports) {
    const HMODULE measqelm = LoadLibraryA("MEASQELM.dll");
    const HMODULE fileqelm = measqelm == nullptr ? nullptr : GetModuleHandleA("FILEQELM.dll");
    if (measqelm == nullptr || fileqelm == nullptr) {
        std::fprintf(stderr, "cannot load MEASQELM.dll and FILEQELM.dll (error %lu)\n", GetLastError());
        return false;
    }
    return resolve(measqelm, "MEASQELM.dll", "_MeasLossLsa2pa@12", exports.lossLsa2pa) &&
           resolve(measqelm, "MEASQELM.dll", "_MeasTotalReturnLoss@12", exports.totalReturnLoss) &&
           resolve(measqelm, "MEASQELM.dll", "_MeasSpliceReturn@16", exports.spliceReturn) &&
           resolve(measqelm, "MEASQELM.dll", "_MeasLossTORL@16", exports.lossTORL) &&
           resolve(measqelm, "MEASQELM.dll", "_MeasSaturation@8", exports.saturation) &&
           resolve(fileqelm, "FILEQELM.dll", "_e_log@4", exports.eLog) &&
           resolve(fileqelm, "FILEQELM.dll", "_e_cnvlin@4", exports.eCnvlin);
}

}  // namespace measqelm_windows
