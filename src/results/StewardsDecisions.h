#pragma once

#include <optional>
#include <string>
#include <vector>

#include "results/Standings.h"
#include "ride/Decision.h"

namespace korvane {

// Ranks the standings again under the stewards' decisions. A time penalty or bonus moves the rider's
// last counted pass; laps taken away count no more. The ranked come first (more laps, then the earlier
// last counted pass), then the riders without a lap, then the unranked in the order DSQ, DNF, DNS; only
// the ranked have a place and a gap. The fastest laps stay as they were: a penalty changes no lap's
// duration. Nothing changes and the reason is returned, in Russian, when a decision names a number that
// is not in the ride or a bonus would take a rider's time below the start.
std::optional<std::string> ApplyDecisions(Standings& standings, const std::vector<Decision>& decisions);

}  // namespace korvane
