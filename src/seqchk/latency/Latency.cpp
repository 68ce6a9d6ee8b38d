#include "seqchk/latency/Latency.h"

#include <algorithm>

namespace Seqchk {

namespace {
constexpr std::uint64_t SamplesPerSecond = 1000;
constexpr std::int64_t NanosecondsPerSecond = 1000000000;
// Round trips waiting for their write's note; more would mean the notes
// have stopped coming.
constexpr std::size_t MostPending = 1024;

// When byte Position of a stream sent at Rate bytes a second was due,
// from the start of the sending.
std::int64_t DueAt(std::uint64_t Position, std::uint64_t Rate) noexcept {
  const std::uint64_t Seconds = Position / Rate;
  const double Fraction =
      static_cast<double>(Position % Rate) / static_cast<double>(Rate);
  return static_cast<std::int64_t>(Seconds) * NanosecondsPerSecond +
         static_cast<std::int64_t>(Fraction * NanosecondsPerSecond);
}
} // namespace

TLatency::TLatency(bool RoundTrip, std::uint64_t Rate, bool Gaps) noexcept
    : FRoundTrip(RoundTrip), FRate(Rate), FKeepGaps(Gaps) {}

bool TLatency::Due(const TArrival &A) noexcept {
  // The samples are spread evenly over the stream (a rate is known) or
  // over the clock: a fast link is not sampled a million times a second.
  if (FRate) {
    if (FSampled && A.Position < FNextPosition)
      return false;
    const std::uint64_t Step =
        std::max<std::uint64_t>(1, FRate / SamplesPerSecond);
    FNextPosition = (A.Position / Step + 1) * Step;
  } else {
    if (FSampled && A.Now < FNextTime)
      return false;
    FNextTime = A.Now + NanosecondsPerSecond /
                            static_cast<std::int64_t>(SamplesPerSecond);
  }
  FSampled = true;
  return true;
}

void TLatency::Arrived(const TArrival &A) {
  if (A.Reads != FLastRead) {
    // A read of its own, not the rest of the last one.
    if (FKeepGaps && FReads > 0)
      FGaps.Add(static_cast<std::uint64_t>(
          std::max<std::int64_t>(0, A.Now - FLastReadAt)));
    ++FReads;
    FLastRead = A.Reads;
    FLastReadAt = A.Now;
  }
  if (FRoundTrip)
    Settle();
  // A read that ends in a damaged place tells no delay: its last byte
  // stands for no known position.
  if (!A.InStep || A.Position == 0 || !Due(A))
    return;
  if (FRoundTrip)
    RoundTrip(A.Position - 1, A.Now);
  else if (FRate)
    Delay(A.Position - 1, A.Now);
}

void TLatency::RoundTrip(std::uint64_t Position, std::int64_t Now) {
  if (!FLog)
    return;
  std::int64_t At = 0;
  switch (FLog->SentAt(Position, At)) {
  case TWriteLog::TFound::Yes:
    // A clock read on another processor may be a little behind.
    FAbove.Add(static_cast<std::uint64_t>(std::max<std::int64_t>(0, Now - At)));
    break;
  case TWriteLog::TFound::NotYet:
    if (FPending.size() < MostPending)
      FPending.push_back({Now, 0, Position + 1, true});
    break;
  case TWriteLog::TFound::Lost:
    break;
  }
}

void TLatency::Settle() {
  while (!FPending.empty() && FLog) {
    std::int64_t At = 0;
    const TArrival &A = FPending.front();
    const TWriteLog::TFound Found = FLog->SentAt(A.Position - 1, At);
    if (Found == TWriteLog::TFound::NotYet)
      return;
    if (Found == TWriteLog::TFound::Yes)
      FAbove.Add(
          static_cast<std::uint64_t>(std::max<std::int64_t>(0, A.Now - At)));
    FPending.pop_front();
  }
}

void TLatency::Finish() {
  Settle();
  FPending.clear(); // bytes whose write never returned
}

void TLatency::Delay(std::uint64_t Position, std::int64_t Now) {
  // The delay against the schedule, from an unknown start: only how it
  // varies is known, so each is kept as how far it is from the first.
  const std::int64_t Delay = Now - DueAt(Position, FRate);
  if (!FFirstDelay) {
    FFirstDelay = Delay;
    FLeastDelay = Delay;
  }
  FLeastDelay = std::min(FLeastDelay, Delay);
  FVariations.Add(static_cast<std::uint64_t>(Delay - FLeastDelay));
  const std::int64_t From = Delay - *FFirstDelay;
  if (From >= 0)
    FAbove.Add(static_cast<std::uint64_t>(From));
  else
    FBelow.Add(static_cast<std::uint64_t>(-From));
}

std::uint64_t TLatency::Percentile(unsigned PerMille) const {
  if (FRoundTrip)
    return FAbove.Percentile(PerMille);
  // The delays in rising order are those below the first, the farthest
  // first, then those above it; each is told less the smallest.
  const std::uint64_t Below = FBelow.Count();
  const std::uint64_t Count = Below + FAbove.Count();
  if (Count == 0)
    return 0;
  const std::uint64_t Rank = THistogram::NearestRank(Count, PerMille);
  const std::uint64_t Least = Below ? FBelow.Max() : 0; // how far below
  if (Rank <= Below)
    return Least - std::min(Least, FBelow.AtRank(Below - Rank + 1));
  const std::uint64_t Lowest = Below ? 0 : FAbove.Min();
  return Least + FAbove.AtRank(Rank - Below) - Lowest;
}

TLatencyFigures TLatency::Figures() const {
  TLatencyFigures F;
  F.RoundTrip = FRoundTrip;
  F.Samples = FAbove.Count() + FBelow.Count();
  if (F.Samples == 0)
    return F;
  F.P50 = Percentile(500);
  F.P90 = Percentile(900);
  F.P99 = Percentile(990);
  F.P999 = Percentile(999);
  if (FRoundTrip) {
    F.Min = FAbove.Min();
    F.Max = FAbove.Max();
  } else {
    F.Min = 0;
    const std::uint64_t Least = FBelow.Count() ? FBelow.Max() : 0;
    F.Max = FAbove.Count()
                ? Least + FAbove.Max() - (FBelow.Count() ? 0 : FAbove.Min())
                : Least - FBelow.Min();
  }
  return F;
}

std::uint64_t TLatency::Writes() const { return FLog ? FLog->Writes() : 0; }

} // namespace Seqchk
