// The contents of an SR-4731 trace file, field by field, as the file stores them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sor {

// Units used by the raw fields below (the file's own):
//   time      100 ps steps (0.1 ns), measured along the fibre as the file
//             does: a time t stands for t * 1e-10 * c / n metres, n being
//             FxdParams::groupIndex / 100000 (see mapping.h, which checks
//             this against the files' own fibre attenuation);
//   dB/1000   0.001 dB; losses and levels as the instrument shows them;
//   dB10/1000 reflectance and ORL in 0.001 dB on the 10*log10 scale.
// Fixed-width text fields (language, data flag, units, codes) hold exactly
// their width in bytes when read; the writer pads with spaces or cuts to
// the width. Free text is null-terminated in the file and held without the
// terminator; it may hold any byte except 0.

// One entry of the Map block: a block's name, revision and size in bytes
// (the size of everything the block occupies, its name header included).
struct MapEntry {
    std::string name;
    std::uint16_t revision = 0;
    std::uint32_t size = 0;

    bool operator==(const MapEntry&) const = default;
};

// GenParams: general parameters of the fibre and the test.
struct GenParams {
    std::string language = "EN";   // 2 bytes, e.g. "EN"
    std::string cableId;
    std::string fiberId;
    std::uint16_t fiberType = 0;   // version 2 only, e.g. 652 (G.652); 0 in version 1
    std::uint16_t wavelength = 0;  // nominal wavelength, nm
    std::string originatingLocation;
    std::string terminatingLocation;
    std::string cableCode;
    std::string dataFlag = "BC";    // 2 bytes: "BC" as built, "CC" as current, "RC" as repaired, "OT" other
    std::int32_t userOffset = 0;    // time; where the user put the fibre's start, after the front panel
    std::int32_t userOffsetDistance = 0;  // version 2 only; the same in the file's distance units
    std::string operatorName;
    std::string comment;

    bool operator==(const GenParams&) const = default;
};

// SupParams: the instrument that acquired the trace.
struct SupParams {
    std::string supplier;
    std::string mainframeId;
    std::string mainframeSerial;
    std::string moduleId;
    std::string moduleSerial;
    std::string softwareRevision;
    std::string other;

    bool operator==(const SupParams&) const = default;
};

// FxdParams: the acquisition's fixed parameters. pulseWidths, dataSpacing
// and pointCounts have one entry per pulse width used, in that order.
struct FxdParams {
    std::uint32_t dateTime = 0;          // seconds since 1970-01-01 UTC
    std::string distanceUnits = "mt";    // 2 bytes: "mt", "km", "ft", "kf", "mi"
    std::uint16_t wavelength = 0;        // actual wavelength, 0.1 nm (some makers write nm: see quirks.h)
    std::int32_t acquisitionOffset = 0;  // time of the first sample after the front panel (may be negative)
    std::int32_t acquisitionOffsetDistance = 0;  // version 2 only
    std::vector<std::uint16_t> pulseWidths;      // ns
    std::vector<std::uint32_t> dataSpacing;      // time of 10000 samples, 100 ps steps
    std::vector<std::uint32_t> pointCounts;      // samples acquired with each pulse width
    std::uint32_t groupIndex = 0;        // group index of refraction * 100000 (146800 is 1.468)
    std::uint16_t backscatter = 0;       // backscatter coefficient magnitude, 0.1 dB (800 is -80 dB)
    std::uint32_t averages = 0;          // number of averages
    std::uint16_t averagingTime = 0;     // version 2 only; 0.1 s (some makers write ms: see quirks.h)
    std::uint32_t acquisitionRange = 0;  // time
    std::int32_t acquisitionRangeDistance = 0;  // version 2 only
    std::int32_t frontPanelOffset = 0;   // time from the first sample to the front panel
    std::uint16_t noiseFloorLevel = 0;   // dB/1000 below the reference, times noiseFloorScale / 1000
    std::int16_t noiseFloorScale = 0;    // 1000 is 1.0; 0 in files that give no floor
    std::uint16_t powerOffset = 0;       // power offset of the first point, dB/1000
    std::uint16_t lossThreshold = 0;     // dB/1000
    std::uint16_t reflectanceThreshold = 0;  // magnitude, dB10/1000
    std::uint16_t endOfFibreThreshold = 0;   // dB/1000
    std::string traceType = "ST";        // version 2 only, 2 bytes: "ST" standard, "RT" reverse, "DT" difference, "RF" reference
    std::array<std::int32_t, 4> window{};  // version 2 only: the display window's corners

    bool operator==(const FxdParams&) const = default;
};

// One event of KeyEvents.
struct Event {
    std::uint16_t number = 0;
    std::uint32_t time = 0;            // time of the event from the fibre's start (GenParams::userOffset)
    std::int16_t leadInAttenuation = 0;  // attenuation of the fibre before the event, 0.001 dB/km
    std::int16_t loss = 0;             // event loss, dB/1000; 32767: none (see hasLoss)
    std::int32_t reflectance = 0;      // dB10/1000, negative; 0 or below -1000 dB: none (see hasReflectance)
    std::string code = "0F9999";       // 6 bytes: [0] '0' non-reflective, '1' reflective, '2' saturated
                                       // reflective; [1] 'F' found, 'M' manual, 'A' added, 'E' end of
                                       // fibre, 'D' end of fibre moved by the user, 'O' out of range
    std::string lossTechnique = "LS";  // 2 bytes: "LS" least squares, "2P" two point, ...
    std::array<std::int32_t, 5> markers{};  // version 2 only: times of the five marker positions
    std::string comment;

    bool operator==(const Event&) const = default;
};

// KeyEvents: the instrument's event table and its end-of-fibre summary.
struct KeyEvents {
    std::vector<Event> events;
    std::int32_t endToEndLoss = 0;   // dB/1000
    std::int32_t endToEndStart = 0;  // time
    std::int32_t endToEndEnd = 0;    // time
    std::uint16_t orl = 0;           // optical return loss magnitude, dB10/1000; 0: none (see hasOrl)
    std::int32_t orlStart = 0;       // time
    std::int32_t orlEnd = 0;         // time

    bool operator==(const KeyEvents&) const = default;
};

// One landmark of LnkParams.
struct Landmark {
    std::uint16_t number = 0;
    std::string code = "  ";          // 2 bytes
    std::int32_t location = 0;        // time
    std::uint16_t relatedEvent = 0;
    std::int32_t gpsLongitude = 0;
    std::int32_t gpsLatitude = 0;
    std::int16_t fiberCorrection = 0;
    std::int32_t sheathMarkEntering = 0;
    std::int32_t sheathMarkLeaving = 0;
    std::string sheathUnits = "mt";   // 2 bytes
    std::int16_t modeFieldDiameter = 0;
    std::string comment;

    bool operator==(const Landmark&) const = default;
};

struct LnkParams {
    std::vector<Landmark> landmarks;

    bool operator==(const LnkParams&) const = default;
};

// One trace of DataPts: its samples in dB/1000 below the reference times
// scaleFactor / 1000 (larger is less power), and the factor itself.
struct DataTrace {
    std::int16_t scaleFactor = 1000;
    std::vector<std::uint16_t> points;

    bool operator==(const DataTrace&) const = default;
};

// DataPts: every trace of the file. totalPoints is the file's own count,
// kept as read (it normally equals the sum of the traces' lengths).
struct DataPts {
    std::uint32_t totalPoints = 0;
    std::vector<DataTrace> traces;

    bool operator==(const DataPts&) const = default;
};

// A block this library does not interpret (a maker's own, a known block
// appearing a second time, or a known block the reader could not read and
// kept as it stood, see io.h): its whole bytes, name header included.
struct OpaqueBlock {
    std::string name;
    std::vector<std::uint8_t> bytes;

    bool operator==(const OpaqueBlock&) const = default;
};

// How a file's checksum is formed: CRC-16/CCITT-FALSE (polynomial 0x1021,
// initial 0xFFFF, no reflection, no final XOR), or the same CRC from the
// initial value 0 (CRC-16/XMODEM), which one maker writes instead.
enum class CrcVariant { CcittFalse, Xmodem };

// Which bytes the checksum covers: every byte of the file before the
// stored value (the Cksum block's name header included), or only those
// before the Cksum block, its name header left out, as one maker writes.
enum class CrcCoverage { BeforeValue, BeforeBlock };

// The checksum of the file. `computed` is the CRC in `variant` over
// `coverage`: the reader takes the first of (CcittFalse, BeforeValue),
// (Xmodem, BeforeValue), (CcittFalse, BeforeBlock), (Xmodem, BeforeBlock)
// whose CRC is the stored value, and the first of them when none is. A
// mismatch is reported, never refused; the writer writes the CRC in
// `variant` over `coverage` (or `stored`, for content unchanged: see
// writeSor).
struct Checksum {
    std::uint16_t stored = 0;
    std::uint16_t computed = 0;
    CrcVariant variant = CrcVariant::CcittFalse;
    CrcCoverage coverage = CrcCoverage::BeforeValue;
    bool matches() const { return stored == computed; }

    bool operator==(const Checksum&) const = default;
};

// A whole file. `map` lists the blocks after the Map block in file order;
// each entry names a block held below (the first GenParams, SupParams,
// FxdParams, KeyEvents, LnkParams, DataPts and Cksum entries, when their
// member holds a value) or an entry of `opaque` (every other block, in map
// order). The optional members are empty for a block the map does not
// list and for one kept as it stood.
// The writer writes the blocks in map order, computing each size anew.
struct SorFile {
    int version = 2;                  // 1 or 2
    std::uint16_t mapRevision = 200;  // the Map block's revision (100..199 in version 1, 200.. in version 2)
    std::vector<MapEntry> map;
    std::vector<std::uint8_t> mapExtra;  // bytes of the Map block after its entries (normally none)
    std::optional<GenParams> gen;
    std::optional<SupParams> sup;
    std::optional<FxdParams> fxd;
    std::optional<KeyEvents> keyEvents;
    std::optional<LnkParams> lnk;
    std::optional<DataPts> data;
    std::optional<Checksum> checksum;  // present when the map lists Cksum; the writer recomputes it
    std::vector<OpaqueBlock> opaque;
    // Bytes a known block holds after its last field, by block name
    // (makers pad some blocks); written back after the fields.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> blockExtra;
    std::vector<std::uint8_t> trailing;  // bytes after the last block the map lists

    bool operator==(const SorFile&) const = default;
};

// True when the event's reflectance is a value: files write 0, INT32_MIN
// or another value below -1000 dB for an event without one.
bool hasReflectance(const Event& event) noexcept;

// True when the event's loss is a value: 32767 (0x7FFF), the field's top,
// stands for a loss too large to write (some makers give it to the fibre
// end).
bool hasLoss(const Event& event) noexcept;

// True when the event's code marks a saturated reflection ('2' first).
bool isSaturatedEvent(const Event& event) noexcept;

// True when the event's code marks the end of the fibre: 'E' second, as the
// analysis found it, or 'D', as the user moved it.
bool isEndOfFibreEvent(const Event& event) noexcept;

// True when the event's code marks the end of the range ('O' second): the
// trace, or the part an instrument analysed, ends there.
bool isOutOfRangeEvent(const Event& event) noexcept;

// True when the summary holds an ORL: some makers write 0 for none.
bool hasOrl(const KeyEvents& keyEvents) noexcept;

}  // namespace sor
