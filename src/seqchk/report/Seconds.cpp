#include "seqchk/report/Seconds.h"

#include <algorithm>

namespace Seqchk {

namespace {
constexpr std::int64_t NanosecondsPerSecond = 1000000000;

// A second is severely errored when its damage reaches a thousandth of
// the bits read in it, or when it is out of step throughout.
bool Severe(std::uint64_t Bytes, std::uint64_t Weight, bool Whole) noexcept {
  // Weight x 1000 >= Bytes x 8, without the products.
  return Whole || (Weight > 0 && Weight >= Bytes / 125 + (Bytes % 125 != 0));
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

bool TSeconds::LostStream(const TSecond &S) const noexcept {
  return S.Lost || (FSending && S.Bytes == 0);
}

bool TSeconds::Errored(const TSecond &S) const noexcept {
  return S.Errored || LostStream(S);
}

bool TSeconds::Severely(const TSecond &S) const noexcept {
  return LostStream(S) || (S.Errored && Severe(S.Bytes, S.Weight, S.Whole));
}

void TSeconds::Sample(const TProgressSample &Sample) {
  if (!FStarted)
    return;
  // By now the check has been through the bytes that ended the silence. A
  // place that began in them and ended has been told; unless one is still
  // open, none began there, and the silence was a pause.
  if (FSilence && !(Sample.InPlace && Sample.PlaceSince == FSilence->At))
    FSilence.reset();
  if (FTotal == 0 && Sample.Total == 0)
    return; // nothing has come yet: no second counts
  const std::uint64_t Now = Index(Sample.Now);
  if (Sample.Total > FTotal) {
    if (FTotal == 0) {
      FBegin = FFirst = FLast = Now;
    } else if (Now > FLast + 1 && !Sample.InPlace && !FSending) {
      // A place open all through it holds the silence wholly; sending,
      // it is lost anyway. Else the bytes that end it tell.
      FSilence = TSilence{FLast + 1, Now, Sample.Total, Sample.Now};
    }
    At(Now).Bytes += Sample.Total - FTotal;
    FLast = std::max(FLast, Now);
    FTotal = Sample.Total;
  }
  // A place that begins from here on begins in this second or later; the
  // open one may still touch every second from its start, and the seconds
  // in which nothing has come yet wait for what ends them.
  std::uint64_t Settled = std::min(Now, FLast + 1);
  if (Sample.InPlace)
    Settled = std::min(Settled, Index(Sample.PlaceSince));
  if (FSilence)
    Settled = std::min(Settled, FSilence->From);
  Settle(Settled);
}

void TSeconds::Touch(std::int64_t Began, std::int64_t Ended,
                     std::uint64_t Weight) {
  const std::uint64_t First = Index(Began), Last = Index(Ended);
  At(Last).Weight = SaturatingAdd(At(Last).Weight, Weight);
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
  if (!FStarted)
    return;
  if (FSilence) {
    // The place that begins with the bytes that ended the silence: bytes
    // missing there went by while nothing came. A place further on means
    // those bytes were in step.
    if (Place.Offset < FSilence->End && Place.Missing > 0)
      for (std::uint64_t K = FSilence->From; K < FSilence->To; ++K)
        At(K).Lost = true;
    FSilence.reset();
  }
  // Bits, and 8 for every missing or extra byte, stopping short of
  // wrapping after a jump of the stream near 2^63.
  const std::uint64_t Slipped = SaturatingAdd(Place.Missing, Place.Extra);
  Touch(View.Began, View.Ended,
        SaturatingAdd(Place.Bits,
                      Slipped > UINT64_MAX / 8 ? UINT64_MAX : 8 * Slipped));
}

void TSeconds::Mismatch(std::int64_t At, std::uint32_t Bits) {
  if (FStarted)
    Touch(At, At, Bits);
}

void TSeconds::Unlocked(std::int64_t Began, std::int64_t Ended) {
  if (!FStarted)
    return;
  // Its first and last seconds as a loss of the stream; those between lie
  // in it whole.
  Touch(Began, Began, UINT32_MAX);
  Touch(Began, Ended, UINT32_MAX);
}

void TSeconds::Settle(std::uint64_t Index) {
  for (; FFirst < Index; ++FFirst) {
    TSecond S;
    if (!FOpen.empty()) {
      S = FOpen.front();
      FOpen.pop_front();
    }
    FState.Add(Errored(S), Severely(S));
  }
}

TSecondsFigures TSeconds::Figures(std::int64_t Now, bool InPlace,
                                  std::int64_t PlaceSince) const {
  if (FTotal == 0)
    return {};
  // The second of the first byte is counted, and a second begun is a
  // second counted.
  const std::int64_t Elapsed = std::max<std::int64_t>(Now - FStart, 0);
  const std::uint64_t Seconds = std::max<std::uint64_t>(
      {FBegin + 1,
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
    State.Add(Errored(S), Severely(S));
  }
  State.Figures.Checked = Seconds - FBegin;
  return State.Judged();
}

} // namespace Seqchk
