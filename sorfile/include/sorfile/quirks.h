// Makers' departures from the file format, recognised and normalised in one place.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sorfile/model.h"

namespace sor {

// Each departure that normalise() recognised in a file. The raw fields of
// SorFile keep what the file says (so a file writes back unchanged); the
// Normalised values below say what it means.
enum class Quirk {
    // FxdParams::wavelength below 2000 can only be nm (no OTDR works below
    // 200 nm): read as nm and multiplied by 10.
    WavelengthInNm,
    // A DataPts scale factor of 0 or below has no meaning: read as 1000.
    // Any other factor is applied as written, 1470 included: files that
    // write 1470 beside a group index of 1.4650 or 1.4675 give their own
    // lead-in attenuation only with the samples scaled by 1.47.
    ScaleFactorInvalid,
    // Version 2 averaging time written in ms rather than 0.1 s (recognised
    // by the supplier "Noyes", whose files give 3000 for a 3 s average):
    // divided by 100.
    AveragingTimeInMs,
    // ORL 0 in the summary: the maker's way of writing "none".
    OrlZero,
    // An ORL under 1 dB: no link returns four fifths of the light launched
    // into it (a glass end in air returns 3.5%, 14.7 dB), so the field holds
    // something else; read as none.
    OrlNotALinks,
    // Every reflectance the file gives lies above 0 dB, which no passive
    // reflection reaches: the magnitudes, written without their sign; read
    // as negative. In a file that mixes signs, a reflectance above 0 dB is
    // no reflection's and reads as none.
    ReflectanceMagnitudes,
    // A noise floor of 0 or 65535, or a noise floor scale of 0: no floor.
    NoNoiseFloor,
    // The stored checksum is not the CRC of the file (reported only).
    ChecksumMismatch,
    // The stored checksum is the CRC from the initial value 0 (XMODEM),
    // not 0xFFFF; the writer keeps that variant.
    ChecksumXmodem,
    // The stored checksum covers the bytes before the Cksum block, its name
    // header left out (the stored value is that CRC and not the one over
    // every byte before it); the writer keeps that coverage.
    ChecksumBeforeBlock,
};

// The description of a quirk, for reports ("wavelength written in nm").
const char* describe(Quirk quirk) noexcept;

// What a file's fields mean, after the quirks above are undone.
struct Normalised {
    std::uint32_t wavelengthTenthNm = 0;               // actual wavelength, 0.1 nm
    std::optional<std::uint32_t> averagingTimeTenthS;  // version 2 only
    std::vector<std::int32_t> scaleFactors;            // per DataPts trace, 1000 is 1.0
    std::optional<std::uint32_t> orl;             // dB10/1000 magnitude, when the file gives one
    bool reflectanceMagnitudes = false;           // ReflectanceMagnitudes: each event's reflectance is -|value|
    std::optional<std::uint32_t> noiseFloorLevel;  // dB/1000 below the reference, scale applied
    std::vector<Quirk> quirks;                     // each recognised quirk once, in the order above
};

// normalise: the meaning of the file's fields (see Quirk for every rule).
Normalised normalise(const SorFile& file);

}  // namespace sor
