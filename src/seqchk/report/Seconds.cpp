#include "seqchk/report/Seconds.h"

#include <algorithm>

namespace Seqchk {

namespace {
constexpr std::int64_t NanosecondsPerSecond = 1000000000;

// A second is severely errored when its damage reaches a thousandth of
// the bits read in it, or when it is out of step throughout.
bool Severe(std::uint64_t Bytes, std::uint64_t Weight, bool Whole) noexcept {
  return Whole || (Weight > 0 && Weight * 1000 >= Bytes * 8);
}
} // namespace

void TSeconds::TState::Add(bool Errored, bool Severely) noexcept {
  if (!Unavailable) {
    if (Severely) {
      if (++Pending == Run) {
        Figures.Unavailable += Run;
        Pending = 0;
        Unavailable = true;
      }
      return;
    }
    // The severely errored seconds before this one stay available.
    Figures.Errored += Pending;
    Figures.Severely += Pending;
    Pending = 0;
    ++(Errored ? Figures.Errored : Figures.ErrorFree);
    return;
  }
  if (Severely) {
    Figures.Unavailable += Pending + 1;
    Pending = PendingErrored = 0;
    return;
  }
  PendingErrored += Errored;
  if (++Pending == Run) {
    Figures.Errored += PendingErrored;
    Figures.ErrorFree += Pending - PendingErrored;
    Pending = PendingErrored = 0;
    Unavailable = false;
  }
}

TSecondsFigures TSeconds::TState::Judged() const noexcept {
  TSecondsFigures F = Figures;
  if (Unavailable) {
    F.Unavailable += Pending;
  } else {
    F.Errored += Pending;
    F.Severely += Pending;
  }
  return F;
}

void TSeconds::Start(std::int64_t Now) noexcept {
  FStarted = true;
  FStart = Now;
}

std::uint64_t TSeconds::Index(std::int64_t At) const noexcept {
  return At <= FStart
             ? 0
             : static_cast<std::uint64_t>((At - FStart) / NanosecondsPerSecond);
}

TSeconds::TSecond &TSeconds::At(std::uint64_t Index) {
  // A second already handed over takes nothing more; it cannot be asked
  // for but by a clock that went backwards.
  Index = std::max(Index, FFirst);
  while (FFirst + FOpen.size() <= Index)
    FOpen.emplace_back();
  return FOpen[static_cast<std::size_t>(Index - FFirst)];
}

void TSeconds::Sample(const TProgressSample &Sample) {
  if (!FStarted)
    return;
  if (Sample.Total > FTotal)
    At(Index(Sample.Now)).Bytes += Sample.Total - FTotal;
  FTotal = std::max(FTotal, Sample.Total);
  // A place that begins from here on begins in this second or later; the
  // open one may still touch every second from its start.
  std::uint64_t Settled = Index(Sample.Now);
  if (Sample.InPlace)
    Settled = std::min(Settled, Index(Sample.PlaceSince));
  Settle(Settled);
}

void TSeconds::Touch(std::int64_t Began, std::int64_t Ended,
                     std::uint64_t Weight) {
  const std::uint64_t First = Index(Began), Last = Index(Ended);
  At(Last).Weight += Weight;
  for (std::uint64_t K = std::max(First, FFirst); K <= Last; ++K) {
    TSecond &S = At(K);
    S.Errored = true;
    const std::int64_t From =
        FStart + static_cast<std::int64_t>(K) * NanosecondsPerSecond;
    if (Began <= From && Ended >= From + NanosecondsPerSecond)
      S.Whole = true;
  }
}

void TSeconds::Place(const TPlace &Place, const TPlaceView &View) {
  if (FStarted)
    Touch(View.Began, View.Ended,
          Place.Bits + 8 * (Place.Missing + Place.Extra));
}

void TSeconds::Mismatch(std::int64_t At, std::uint32_t Bits) {
  if (FStarted)
    Touch(At, At, Bits);
}

void TSeconds::Settle(std::uint64_t Index) {
  for (; FFirst < Index; ++FFirst) {
    TSecond S;
    if (!FOpen.empty()) {
      S = FOpen.front();
      FOpen.pop_front();
    }
    FState.Add(S.Errored, S.Errored && Severe(S.Bytes, S.Weight, S.Whole));
  }
}

TSecondsFigures TSeconds::Figures(std::int64_t Now, bool InPlace,
                                  std::int64_t PlaceSince) const {
  // A run has at least one second, and a second begun is a second counted.
  const std::int64_t Elapsed = std::max<std::int64_t>(Now - FStart, 0);
  const std::uint64_t Seconds = std::max<std::uint64_t>(
      {1,
       static_cast<std::uint64_t>((Elapsed + NanosecondsPerSecond - 1) /
                                  NanosecondsPerSecond),
       FFirst + FOpen.size()});
  TState State = FState;
  for (std::uint64_t K = FFirst; K < Seconds; ++K) {
    TSecond S;
    if (K - FFirst < FOpen.size())
      S = FOpen[static_cast<std::size_t>(K - FFirst)];
    if (InPlace && K >= Index(PlaceSince)) {
      // The open place touches every second from its start to now.
      const std::int64_t From =
          FStart + static_cast<std::int64_t>(K) * NanosecondsPerSecond;
      S.Errored = true;
      if (PlaceSince <= From && Now >= From + NanosecondsPerSecond)
        S.Whole = true;
    }
    State.Add(S.Errored, S.Errored && Severe(S.Bytes, S.Weight, S.Whole));
  }
  State.Figures.Checked = Seconds;
  return State.Judged();
}

} // namespace Seqchk
