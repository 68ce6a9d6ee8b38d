/*
 * Takes in every sample to track the rate and the last arrival of data, but returns figures only
 * when a status is due.
 */
#include "seqchk/report/Progress.h"

namespace Seqchk {

namespace {
constexpr std::int64_t Second = 1000000000;
// The terminal's line is redrawn this often.
constexpr std::int64_t Redraw = Second / 2;
// The rate is taken over about this long.
constexpr std::int64_t RateWindow = 5 * Second;
} // namespace

TProgress::TProgress(std::int64_t Start, bool Terminal, int IntervalSeconds,
                     std::uint64_t Expected, bool Keep)
    : FTerminal(Terminal), FInterval(IntervalSeconds * Second),
      FExpected(Expected), FKeep(Keep), FStart(Start),
      FNext(Start + (Terminal ? Redraw : FInterval)), FLastData(Start) {
  FSamples.emplace_back(Start, 0);
}

std::optional<TProgressFields>
TProgress::Update(const TProgressSample &Sample) {
  const std::int64_t Now = Sample.Now;
  if (Sample.Total != FLastTotal) {
    FLastTotal = Sample.Total;
    FLastData = Now;
  }
  // Samples are kept at least a quarter second apart, which bounds the queue however often Update
  // is called.
  if (Now - FSamples.back().first >= Second / 4)
    FSamples.emplace_back(Now, Sample.Total);
  // The front goes only once the sample after it is 5 s old too, so the rate still spans the full
  // window.
  while (FSamples.size() > 2 && Now - FSamples[1].first >= RateWindow)
    FSamples.pop_front();
  if (Now < FNext)
    return std::nullopt;
  if (FTerminal)
    FNext = Now + Redraw;
  else
    while (FNext <= Now)
      FNext += FInterval;

  TProgressFields Fields;
  Fields.Total = Sample.Total;
  const auto &[Then, ThenTotal] = FSamples.front();
  // At the very start no time has passed, and the rate stays 0.
  if (Now > Then)
    Fields.Rate = static_cast<double>(Sample.Total - ThenTotal) *
                  static_cast<double>(Second) / static_cast<double>(Now - Then);
  Fields.Elapsed = (Now - FStart) / Second;
  Fields.Idle = (Now - FLastData) / Second;
  Fields.Expected = FExpected;
  Fields.Keep = FKeep;
  Fields.Places = Sample.Places;
  return Fields;
}

} // namespace Seqchk
