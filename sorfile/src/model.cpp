// What the model's raw values say: absent values, event codes, known blocks.
#include <cstdint>
#include <limits>
#include <string_view>

#include "known_blocks.h"
#include "sorfile/model.h"

namespace sor {

// No instrument measures a reflectance below -1000 dB: values there (some
// makers write INT32_MIN or INT32_MIN + 1) stand for "none".
constexpr std::int32_t kLowestReflectance = -1000000;

bool hasReflectance(const Event& event) noexcept {
    return event.reflectance != 0 && event.reflectance > kLowestReflectance;
}

bool hasLoss(const Event& event) noexcept { return event.loss != std::numeric_limits<std::int16_t>::max(); }

bool isSaturatedEvent(const Event& event) noexcept { return !event.code.empty() && event.code[0] == '2'; }

bool isEndOfFibreEvent(const Event& event) noexcept {
    return event.code.size() > 1 && (event.code[1] == 'E' || event.code[1] == 'D');
}

bool isOutOfRangeEvent(const Event& event) noexcept { return event.code.size() > 1 && event.code[1] == 'O'; }

bool hasOrl(const KeyEvents& keyEvents) noexcept { return keyEvents.orl != 0; }

namespace detail {
namespace {

KnownBlock knownName(std::string_view name) noexcept {
    if (name == "GenParams") return KnownBlock::GenParams;
    if (name == "SupParams") return KnownBlock::SupParams;
    if (name == "FxdParams") return KnownBlock::FxdParams;
    if (name == "KeyEvents") return KnownBlock::KeyEvents;
    if (name == "LnkParams") return KnownBlock::LnkParams;
    if (name == "DataPts") return KnownBlock::DataPts;
    if (name == "Cksum") return KnownBlock::Cksum;
    return KnownBlock::Opaque;
}

bool holdsModel(const SorFile& file, KnownBlock kind) noexcept {
    switch (kind) {
        case KnownBlock::GenParams: return file.gen.has_value();
        case KnownBlock::SupParams: return file.sup.has_value();
        case KnownBlock::FxdParams: return file.fxd.has_value();
        case KnownBlock::KeyEvents: return file.keyEvents.has_value();
        case KnownBlock::LnkParams: return file.lnk.has_value();
        case KnownBlock::DataPts: return file.data.has_value();
        case KnownBlock::Cksum: return file.checksum.has_value();
        case KnownBlock::Opaque: break;
    }
    return false;
}

}  // namespace

std::vector<KnownBlock> classifyMap(const std::vector<MapEntry>& map) {
    std::vector<KnownBlock> kinds;
    kinds.reserve(map.size());
    bool seen[static_cast<int>(KnownBlock::Opaque)] = {};
    for (const auto& entry : map) {
        KnownBlock kind = knownName(entry.name);
        if (kind != KnownBlock::Opaque) {
            bool& already = seen[static_cast<int>(kind)];
            if (already) kind = KnownBlock::Opaque;
            already = true;
        }
        kinds.push_back(kind);
    }
    return kinds;
}

std::vector<KnownBlock> classifyHeld(const SorFile& file) {
    auto kinds = classifyMap(file.map);
    for (auto& kind : kinds)
        if (!holdsModel(file, kind)) kind = KnownBlock::Opaque;
    return kinds;
}

}  // namespace detail
}  // namespace sor
