#include "seqchk/latency/LatencyTimer.h"

#include <algorithm>
#include <cmath>

namespace Seqchk {

namespace {
constexpr std::uint64_t LeastReads = 100;
constexpr double NanosecondsPerMs = 1e6;
// The timers adapters are set to: 1 ms steps cannot be told from a
// steady trickle, and above 32 ms is not a timer's doing.
constexpr double LeastStepMs = 2;
constexpr double MostStepMs = 32;
// The writes must have come this many times as often as the reads.
constexpr std::uint64_t WritesPerRead = 4;
} // namespace

std::optional<std::uint64_t> LatencyTimerSteps(const THistogram &Gaps,
                                               std::uint64_t Reads,
                                               std::uint64_t Writes) {
  if (Reads < LeastReads || Gaps.Count() == 0 || Writes < WritesPerRead * Reads)
    return std::nullopt;
  const double Step =
      std::round(static_cast<double>(Gaps.Percentile(500)) / NanosecondsPerMs);
  if (Step < LeastStepMs || Step > MostStepMs)
    return std::nullopt;
  // Within 10 % of a whole multiple of the step, or half a millisecond
  // where that is more.
  const double Slack = std::max(0.1 * Step, 0.5);
  std::uint64_t OnStep = 0;
  std::uint64_t Short = 0;
  Gaps.ForEach([&](std::uint64_t Edge, std::uint64_t Count) {
    const double Ms = static_cast<double>(Edge) / NanosecondsPerMs;
    const double Multiple = std::max(1.0, std::round(Ms / Step));
    if (std::abs(Ms - Multiple * Step) <= Slack)
      OnStep += Count;
    if (Ms < 0.9 * Step)
      Short += Count;
  });
  const std::uint64_t All = Gaps.Count();
  if (OnStep * 10 < All * 9 || Short * 20 > All)
    return std::nullopt;
  return static_cast<std::uint64_t>(Step);
}

} // namespace Seqchk
