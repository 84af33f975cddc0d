// The words and numbers of a report's tables: verdicts, limits and values.
#pragma once

#include <optional>
#include <string>

#include "otdr/acceptance/trace_acceptance.h"
#include "report/pdf_canvas.h"

namespace otdr::pdf {

// "pass", "FAIL" or "not judged", in its tone.
Cell verdictCell(const Verdict& verdict);
Cell outcomeCell(Outcome outcome);
Tone toneOf(Outcome outcome);

// "<= 0.3" or ">= 30", empty where the verdict has no limit.
std::string limitText(const Verdict& verdict);

// A value with `decimals`, empty where absent.
std::string number(std::optional<double> value, int decimals);

// Decimals for a verdict's quantity: 3 for losses and attenuations, 2 for
// reflectances and the ORL, 3 for lengths in km.
int decimalsOf(const Verdict& verdict);

// "3 splice at 2.0123 km: loss 0.398 dB, limit <= 0.3 dB (fail)".
std::string worstText(const FibreSummary& row);

// A position (0.01 m) in km, 4 decimals.
std::string kilometres(std::int32_t position);

}  // namespace otdr::pdf
