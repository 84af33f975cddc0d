// Makers' departures from the file format: each rule, in one place.
#include "sorfile/quirks.h"

#include <algorithm>
#include <string_view>

namespace sor {
namespace {

constexpr std::int32_t kUnitScale = 1000;

// No OTDR works below 200 nm, so a wavelength under 2000 is in nm.
constexpr std::uint16_t kLowestTenthNm = 2000;
// The least ORL a link can return, dB10/1000 (see Quirk::OrlNotALinks).
constexpr std::uint32_t kLeastOrl = 1000;

void note(Normalised& out, Quirk quirk) {
    for (const Quirk seen : out.quirks)
        if (seen == quirk) return;
    out.quirks.push_back(quirk);
}

void normaliseWavelength(const FxdParams& fxd, Normalised& out) {
    out.wavelengthTenthNm = fxd.wavelength;
    if (fxd.wavelength != 0 && fxd.wavelength < kLowestTenthNm) {
        out.wavelengthTenthNm = static_cast<std::uint32_t>(fxd.wavelength) * 10u;
        note(out, Quirk::WavelengthInNm);
    }
}

void normaliseScaleFactors(const SorFile& file, Normalised& out) {
    if (!file.data) return;
    for (const auto& trace : file.data->traces) {
        std::int32_t factor = trace.scaleFactor;
        if (factor <= 0) {
            factor = kUnitScale;
            note(out, Quirk::ScaleFactorInvalid);
        }
        out.scaleFactors.push_back(factor);
    }
}

void normaliseAveragingTime(const SorFile& file, Normalised& out) {
    if (file.version != 2) return;
    const bool writesMs = file.sup && std::string_view(file.sup->supplier).find("Noyes") != std::string_view::npos;
    if (writesMs) {
        out.averagingTimeTenthS = (file.fxd->averagingTime + 50u) / 100u;
        note(out, Quirk::AveragingTimeInMs);
    } else {
        out.averagingTimeTenthS = file.fxd->averagingTime;
    }
}

void normaliseNoiseFloor(const FxdParams& fxd, Normalised& out) {
    if (fxd.noiseFloorLevel == 0 || fxd.noiseFloorLevel == 0xFFFF || fxd.noiseFloorScale <= 0) {
        note(out, Quirk::NoNoiseFloor);
        return;
    }
    const auto scaled = static_cast<std::uint64_t>(fxd.noiseFloorLevel) * static_cast<std::uint64_t>(fxd.noiseFloorScale);
    out.noiseFloorLevel = static_cast<std::uint32_t>((scaled + kUnitScale / 2) / kUnitScale);
}

// Positive reflectances throughout are magnitudes (see Quirk).
void normaliseReflectanceSigns(const KeyEvents& keyEvents, Normalised& out) {
    bool any = false;
    for (const Event& event : keyEvents.events) {
        if (!hasReflectance(event)) continue;
        if (event.reflectance < 0) return;
        any = true;
    }
    if (!any) return;
    out.reflectanceMagnitudes = true;
    note(out, Quirk::ReflectanceMagnitudes);
}

}  // namespace

const char* describe(Quirk quirk) noexcept {
    switch (quirk) {
        case Quirk::WavelengthInNm: return "wavelength written in nm instead of 0.1 nm";
        case Quirk::ScaleFactorInvalid: return "data scale factor 0 or negative; read as 1.0";
        case Quirk::AveragingTimeInMs: return "averaging time written in ms instead of 0.1 s";
        case Quirk::OrlZero: return "ORL written as 0: none";
        case Quirk::OrlNotALinks: return "ORL under 1 dB, which no link returns: none";
        case Quirk::ReflectanceMagnitudes: return "reflectances written as positive magnitudes: read as negative";
        case Quirk::NoNoiseFloor: return "no noise floor given";
        case Quirk::ChecksumMismatch: return "stored checksum does not match the file";
        case Quirk::ChecksumXmodem: return "checksum is CRC-16 from initial value 0 (XMODEM)";
        case Quirk::ChecksumBeforeBlock: return "checksum covers the bytes before the Cksum block, its name left out";
    }
    return "unknown quirk";
}

Normalised normalise(const SorFile& file) {
    Normalised out;
    if (!file.fxd) return out;
    const FxdParams& fxd = *file.fxd;
    normaliseWavelength(fxd, out);
    normaliseScaleFactors(file, out);
    normaliseAveragingTime(file, out);
    if (file.keyEvents) {
        if (!hasOrl(*file.keyEvents))
            note(out, Quirk::OrlZero);
        else if (file.keyEvents->orl < kLeastOrl)
            note(out, Quirk::OrlNotALinks);
        else
            out.orl = file.keyEvents->orl;
        normaliseReflectanceSigns(*file.keyEvents, out);
    }
    normaliseNoiseFloor(fxd, out);
    if (file.checksum) {
        if (!file.checksum->matches()) note(out, Quirk::ChecksumMismatch);
        if (file.checksum->variant == CrcVariant::Xmodem) note(out, Quirk::ChecksumXmodem);
        if (file.checksum->coverage == CrcCoverage::BeforeBlock) note(out, Quirk::ChecksumBeforeBlock);
    }
    std::sort(out.quirks.begin(), out.quirks.end());
    return out;
}

}  // namespace sor
