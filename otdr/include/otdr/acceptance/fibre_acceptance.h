// A fibre measured from both ends (and at several wavelengths) judged
// against limits: its combined analysis taken as the values judged, each
// wavelength's verdicts, and its splices for the cable's splice report.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "otdr/acceptance/limits.h"
#include "otdr/acceptance/link_values.h"
#include "otdr/acceptance/splice_grid.h"
#include "otdr/acceptance/trace_acceptance.h"
#include "otdr/acceptance/verdicts.h"
#include "otdr/fibre/fibre_analysis.h"

namespace otdr {

// linkValuesOf: the fibre at its wavelength `w` (an index into
// FibreAnalysis::wavelengths) as the values judged.
//
// Events by their place: on the launch fibre before the link, on the
// receive fibre after it, the launch and receive connectors the link's
// first and last connectors, a fibre end (either trace's) the fibre's end,
// every other a connector where a reflection shows, else a splice. A loss
// is the average of both ends where both see the event (each end's beside
// it, lossAb and lossBa); seen from one end only it is absent and says so
// with the one value, as is one seen from neither. A reflectance is the
// higher of the two ends' (the worse), understated where that end's peak
// saturated. Sections are the link's, each by its averaged attenuation
// over its length. The link: the averaged end-to-end loss between the
// connectors, the lower of the two ends' ORL (each end must meet the
// minimum), the span's averaged length; the launch and receive fibres as
// the analysis found or was given them; the connectors and splices
// counted on the link, its two connectors included.
LinkValues linkValuesOf(const FibreAnalysis& fibre, std::size_t w);

// A fibre of a cable judged: each of its wavelengths' verdicts.
struct FibreAcceptance {
    std::vector<std::string> paths;  // the group's files, in its members' order (an A->B trace first)
    std::string name;                // fibreName of the first member's header
    FibreHeader header;              // the first member's file
    std::vector<std::int32_t> wavelengths;
    std::vector<LinkVerdicts> verdicts;  // one per wavelength
    Outcome outcome = Outcome::notJudged;  // fail where any wavelength fails, pass where all pass, else not judged
    std::size_t passed = 0, failed = 0, notJudged = 0;
};

// acceptFibre: the group judged at each wavelength (linkValuesOf,
// judgeLink); `traces` are those its members index.
FibreAcceptance acceptFibre(std::span<const FibreTrace> traces, const FibreAnalysis& fibre, const Limits& limits);

// fibreSummary: the row of a fibre judged at several wavelengths: its
// outcome, its verdicts summed, its worst event over all of them.
FibreSummary fibreSummary(const FibreAcceptance& fibre);

// fibreSplicesOf: the fibre's events on its link at wavelength `w`, each
// end's loss and the average, for spliceGrid; named `name`, its files
// joined by " + ".
FibreSplices fibreSplicesOf(const FibreAnalysis& fibre, std::size_t w, const std::string& name,
                            const std::vector<std::string>& paths);

}  // namespace otdr
