// The fibre end's rules: how far the trace falls after an event, where a
// fibre end without reflection starts, and a fall that ends a reflection's
// tail.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/measured_event.h"
#include "analysis/steps.h"

namespace otdr::analysis {

// How far the trace lies below line 1 after the event `e` (whose
// neighbour before is `previous`, the next candidate's point `next`, the
// next reflection's `nextReflection`), level units; none without a line.
std::optional<double> fallAfter(const TraceView& view, const Event& e, const Event* previous, std::int64_t next,
                                std::int64_t nextReflection, LineKind line, const StepRange& range);

// A non-reflective fibre end's event point where the trace first leaves the
// line before it, not before `notBefore`.
Candidate refinedFibreEnd(const TraceView& view, Candidate end, std::int64_t notBefore);

// Whether an end found by its fall lies just past the dead zone of the
// reflection before it (the last of `kept`).
bool endsReflectionTail(const std::vector<Event>& kept, const Event& end, const TraceView& view);

}  // namespace otdr::analysis
