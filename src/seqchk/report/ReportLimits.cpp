// The limits of -limit and the bound of -confidence: what a run is judged
// against, watched as it goes under -stop, and judged at its end.
#include "seqchk/limits/Poisson.h"
#include "seqchk/report/Report.h"
#include "seqchk/report/ReportTexts.h"

#include <algorithm>
#include <cmath>

namespace Seqchk {

namespace {
constexpr double NanosecondsPerSecond = 1e9;

// The upper bound of the bit error rate: the bits changed in the bytes
// read, or a PRBS's bit errors in the bits judged while locked.
std::optional<double> BerBound(const TSettings &S, const TCheckResult &R) {
  const std::uint64_t Errors = R.Prbs ? R.Prbs->BitErrors : R.Sums.Bits;
  const double Bits = R.Prbs ? static_cast<double>(R.Prbs->Judged)
                             : 8.0 * static_cast<double>(R.Total);
  if (!S.Confidence || Bits == 0)
    return std::nullopt;
  return PoissonUpperMean(Errors, *S.Confidence) / Bits;
}

// The outcomes a run's limits judge: every other ended in trouble or
// before its size, and its lines are those of -status.
bool Judged(TOutcome Outcome) {
  return Outcome == TOutcome::Verified || Outcome == TOutcome::Damaged ||
         Outcome == TOutcome::Stopped;
}

std::optional<TSecondsCounts> Counts(const TSecondsFigures &F) {
  return TSecondsCounts{.Errored = F.Errored,
                        .Severely = F.Severely,
                        .Unavailable = F.Unavailable};
}

// Each figure as the lines write it, for the lines and the events.
TJudged Spelled(TJudged J) {
  J.Figure.Text = FigureText(J.Figure);
  return J;
}
} // namespace

void TReport::TimeLimits(const TProgressSample &Sample) noexcept {
  if (!FSettings.Limited() || Sample.Total <= FTotal)
    return;
  if (!FFirstByte)
    FFirstByte = Sample.Now;
  FLastByte = Sample.Now;
}

void TReport::WatchLimits(std::int64_t Now, bool InPlace,
                          std::int64_t PlaceSince) {
  if (!FSettings.Stop || FBroken)
    return;
  TLimitFigures Figures;
  Figures.Places = FPlaces;
  Figures.Sums = FSums;
  if (FSeconds && FSeconds->Read())
    Figures.Seconds = Counts(FSeconds->Figures(Now, InPlace, PlaceSince));
  if (std::optional<TJudged> Broken = FirstBroken(FSettings.Limits, Figures))
    FBroken = Spelled(std::move(*Broken));
}

TLimitFigures TReport::LimitFigures(const TCheckResult &R,
                                    const TLinkFigures &Link) const {
  TLimitFigures F;
  F.Total = R.Total;
  F.Places = R.Places;
  F.Sums = R.Sums;
  if (FSeconds && FSeconds->Read())
    F.Seconds = Counts(FSeconds->Figures(R.Ended));
  if (const std::optional<Rtl::TLineErrors> &Counts = Link.LineErrors)
    F.LineErrors = SaturatingAdd(SaturatingAdd(Counts->Framing, Counts->Parity),
                                 SaturatingAdd(Counts->Overrun, Counts->Break));
  // Bytes that all came in one read came in no measurable time: they are
  // counted as one second's.
  const std::int64_t Span = FFirstByte ? FLastByte - *FFirstByte : 0;
  F.Rate = Span <= 0 ? R.Total
                     : static_cast<std::uint64_t>(std::floor(
                           static_cast<double>(R.Total) * NanosecondsPerSecond /
                           static_cast<double>(Span)));
  F.BerBound = BerBound(FSettings, R);
  F.Prbs = R.Prbs;
  if (FLatency && FSettings.Latency)
    F.Latency = FLatency->Figures();
  F.Stream = R.Stream;
  return F;
}

TVerdict TReport::LimitLines(const TCheckResult &R, const TLinkFigures &Link,
                             bool Summed, TJsonEnd &End) {
  TVerdict Verdict = VerdictOf(R.Outcome);
  if (Summed || R.Outcome == TOutcome::Verified)
    if ((End.BerBound = BerBound(FSettings, R)))
      Err(BerBoundText(*End.BerBound, *FSettings.Confidence));
  if (!FSettings.Limited() || !Judged(R.Outcome))
    return Verdict;
  std::vector<TJudged> All;
  for (const TJudged &J : JudgeLimits(FSettings.Limits, LimitFigures(R, Link)))
    All.push_back(Spelled(J));
  Err(LimitsText(All));
  const bool Met =
      std::ranges::all_of(All, [](const TJudged &J) { return J.Met; });
  End.Limits = All;
  return Met && R.Outcome != TOutcome::Stopped ? TVerdict::Same
                                               : TVerdict::Differs;
}

} // namespace Seqchk
