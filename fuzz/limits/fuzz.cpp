// Fuzzing the limits files' reader: any bytes give limits or an error that
// names its place; limits read are within their fields' ranges, read the
// same twice, and judge a link without fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "otdr/acceptance/limits.h"
#include "otdr/acceptance/verdicts.h"

namespace {

[[noreturn]] void failed(const char* property, int line) {
    std::fprintf(stderr, "limits fuzz.cpp:%d: %s\n", line, property);
    std::abort();
}

#define require(condition) ((condition) ? (void)0 : failed(#condition, __LINE__))

// Every limit set is a finite number within its field's range.
void requireInRange(const otdr::Limits& limits) {
    for (const otdr::LimitEntry& e : otdr::limitEntries(limits)) {
        require(std::isfinite(e.value));
        require(!e.origin.empty());
        if (e.field.find("reflectance") != std::string::npos)
            require(e.value <= 0.0 && e.value >= -100.0);
        else
            require(e.value >= 0.0);
    }
    if (limits.lengthMin && limits.lengthMax) require(limits.lengthMin->value <= limits.lengthMax->value);
}

// A small link with every kind of value, judged by the limits.
void requireJudges(const otdr::Limits& limits) {
    otdr::LinkValues values;
    values.wavelengthNm = 1550.0;
    values.events = {
        {1, 0, otdr::EventRole::firstConnector, 300, "", true, 45000, "", false, "", {}, {}},
        {2, 100000, otdr::EventRole::splice, std::nullopt, "in a dead zone", false, std::nullopt, "", false, "", {}, {}},
        {3, 200000, otdr::EventRole::connector, 500, "", true, 30000, "", true, "saturated", {}, {}}};
    values.sections = {{0, 100000, 200, 90000, ""}, {100000, 200000, std::nullopt, 0, "short"}};
    values.endToEndLoss = 2000;
    values.orl = 30000;
    values.length = 200000;
    values.connectors = 2;
    values.splices = 1;
    const otdr::LinkVerdicts verdicts = otdr::judgeLink(values, limits);
    require(verdicts.passed + verdicts.failed + verdicts.notJudged >= verdicts.link.size());
    if (verdicts.worst) require(verdicts.worst->event < verdicts.events.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    otdr::Limits limits;
    try {
        limits = otdr::readLimitsText(text, "fuzz.toml");
    } catch (const otdr::LimitsError& error) {
        require(error.file == "fuzz.toml");
        require(error.line >= 0 && error.column >= 0);
        require(std::string_view(error.what()).substr(0, 9) == "fuzz.toml");
        return 0;
    }
    requireInRange(limits);
    const otdr::Limits again = otdr::readLimitsText(text, "fuzz.toml");
    require(otdr::limitEntries(again).size() == otdr::limitEntries(limits).size());
    requireJudges(limits);
    return 0;
}
