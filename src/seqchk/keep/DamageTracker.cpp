#include "seqchk/keep/DamageTracker.h"

#include "seqchk/keep/Bytes.h"
#include "seqchk/keep/DamageMath.h"
#include "seqchk/keep/Replay.h"
#include "seqchk/keep/WindowIndex.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <vector>

namespace Seqchk {

namespace {
// A place takes its bytes in pieces of this size, and is looked for the
// way back into step after each, so at most this much is read twice.
constexpr std::size_t Chunk = 4096;
// A place that outgrows its head by this much has its head let go: the
// window search looks at most this far past the place's end, so a place
// of up to HeadLimit bytes is always resolved with its head.
constexpr std::size_t Slack = 4 * Chunk;
// What a long place keeps of its bytes: what the window search needs.
constexpr std::size_t KeepBytes = 4 * Chunk;
} // namespace

TDamageTracker::TDamageTracker(const Masters::TRepeatedMaster &Pattern,
                               std::uint64_t Start)
    : FPattern(Pattern), FLength(Pattern.Length()), FEnd(Start) {}

TDamageTracker::~TDamageTracker() = default;

std::size_t TDamageTracker::PhaseAt(std::uint64_t Offset) const noexcept {
  return static_cast<std::size_t>((FStartPhase + (Offset - FStart) % FLength) %
                                  FLength);
}

void TDamageTracker::Count(std::uint64_t From, std::uint64_t To,
                           std::size_t Phase, std::uint64_t &Changed,
                           std::uint64_t &Bits) const noexcept {
  const unsigned char *Bytes = At(From);
  std::size_t Size = static_cast<std::size_t>(To - From);
  while (Size > 0) {
    const std::size_t Part = std::min(Size, FPattern.Span() - Phase);
    CountDifferences(Bytes, FPattern.Data() + Phase, Part, Changed, Bits);
    Bytes += Part;
    Size -= Part;
    Phase = (Phase + Part) % FLength;
  }
}

void TDamageTracker::Feed(const unsigned char *Bytes, std::size_t Size,
                          std::size_t Known, std::size_t CleanFrom,
                          std::uint64_t Shift) {
  const auto AtTheirPhase = [&] {
    return !FInPlace && FStartPhase == (FEnd % FLength + Shift) % FLength;
  };
  const unsigned char *const Clean =
      CleanFrom < Size ? Bytes + CleanFrom : nullptr;
  if (Known > 0 && AtTheirPhase()) {
    FEnd += Known;
    FStartPhase = (FStartPhase + Known) % FLength;
    Bytes += Known;
    Size -= Known;
  }
  FeedWithReplay(Bytes, Size, FReplay,
                 [&](const unsigned char *Source, std::size_t Left,
                     bool Fresh) -> std::size_t {
                   if (Fresh && Clean && Source >= Clean && AtTheirPhase()) {
                     // Back in step at the phase the reader compared with,
                     // past the last difference it saw: the rest is in
                     // step.
                     FEnd += Left;
                     FStartPhase = static_cast<std::size_t>(
                         (FStartPhase + Left) % FLength);
                     return Left;
                   }
                   if (!FInPlace) {
                     const std::size_t Before = Left;
                     FeedInStep(Source, Left);
                     return Before - Left;
                   }
                   const std::size_t Part = std::min(Left, Chunk);
                   Append(Source, Part);
                   Search();
                   return Part;
                 });
}

void TDamageTracker::FeedInStep(const unsigned char *&Bytes,
                                std::size_t &Size) {
  std::size_t Phase = FStartPhase;
  const std::size_t Same = FPattern.Match(Bytes, Size, Phase);
  FEnd += Same;
  Bytes += Same;
  Size -= Same;
  FStartPhase = Phase;
  if (Size == 0)
    return;
  // A difference: a place begins here.
  if (!FIndex)
    FIndex = std::make_unique<TWindowIndex>(FPattern);
  FInPlace = true;
  FStart = FEnd;
  FBegan = Clock;
  FLong = false;
  FChanged = FBits = 0;
  FBase = FEnd;
  FBuffer.clear();
  // The whole head may be needed; reserved, it costs nothing until used,
  // and it is never copied as it grows.
  if (FBuffer.capacity() < HeadLimit + Slack + Chunk)
    FBuffer.reserve(HeadLimit + Slack + Chunk);
  FBest = NoOffset;
  const std::size_t Stride = FIndex->Stride();
  FNextTest = (FEnd + Stride - 1) / Stride * Stride;
}

void TDamageTracker::Append(const unsigned char *Bytes, std::size_t Size) {
  if (!FLong && FEnd + Size - FStart > HeadLimit + Slack)
    GoLong();
  if (FLong && FBuffer.size() + Size > 2 * KeepBytes + Chunk) {
    // Only the latest bytes are still needed once the head has gone.
    const std::uint64_t Keep = KeepFrom();
    if (Keep > FBase) {
      const std::size_t Drop = static_cast<std::size_t>(Keep - FBase);
      FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<long>(Drop));
      FBase = Keep;
    }
  }
  FBuffer.insert(FBuffer.end(), Bytes, Bytes + Size);
  if (FEnd - FStart < FirstBytes)
    std::memcpy(FFirst + (FEnd - FStart), Bytes,
                static_cast<std::size_t>(std::min<std::uint64_t>(
                    FirstBytes - (FEnd - FStart), Size)));
  Count(FEnd, FEnd + Size, PhaseAt(FEnd), FChanged, FBits);
  if (FLong)
    Remember(FEnd, FEnd + Size);
  FEnd += Size;
}

std::uint64_t TDamageTracker::KeepFrom() const noexcept {
  // The bytes that the window search may still look at: a few chunks back,
  // and at least from the earliest agreement that a lookup to come may
  // show, or that one has shown.
  const std::uint64_t Back = FIndex->Reach() + FIndex->Stride();
  const std::uint64_t Keep =
      std::min({FEnd - std::min<std::uint64_t>(FEnd, KeepBytes),
                FNextTest - std::min(FNextTest, Back), FBest});
  return std::max(Keep, FBase);
}

bool TDamageTracker::Search(bool AtEnd) {
  const std::size_t Reach = FIndex->Reach();
  // While more is to come, an offset is looked up once every agreement it
  // may show is in; at the end, whatever windows there are will do. Once
  // an agreement is found, the lookups go on as far as one could still
  // show an earlier one.
  const std::size_t Need = AtEnd ? FIndex->Width() : WindowSize;
  const TWindowIndex &Index = *FIndex;
  const std::size_t Stride = Index.Stride();
  const auto Wanted = [&](std::uint64_t Test) {
    return Test + Need <= FEnd && (FBest == NoOffset || Test < FBest + Reach);
  };
  while (Wanted(FNextTest)) {
    // A batch of lookups whose first accesses to memory go out together.
    constexpr std::size_t Batch = 32;
    std::uint64_t Hashes[Batch];
    std::size_t K = 0;
    for (std::uint64_t Test = FNextTest; K < Batch && Test + Need <= FEnd;
         Test += Stride, ++K) {
      Hashes[K] = Index.HashOf(At(Test));
      Index.Prefetch(Hashes[K]);
    }
    for (std::size_t I = 0; I < K && Wanted(FNextTest); ++I) {
      if (Index.MayHold(Hashes[I]))
        Probe(FNextTest, Hashes[I]);
      FNextTest += Stride;
    }
  }
  if (FBest == NoOffset || (!AtEnd && FNextTest < FBest + Reach))
    return false;
  const std::uint64_t Back = FBest;
  FBest = NoOffset;
  Resolve(Back, Expected(Back));
  return true;
}

void TDamageTracker::Probe(std::uint64_t Test, std::uint64_t Hash) {
  const TWindowIndex &Index = *FIndex;
  const TWindowIndex::TGroup Group = Index.FindHash(Hash);
  if (Group.Empty())
    return;
  const std::size_t Period = Index.Period();
  const unsigned char *Master = FPattern.Data();
  const std::uint64_t Lowest = std::max(FStart, FBase);
  // The earliest agreement this window stands for: it begins at most
  // Reach bytes before it. One phase of each run answers for the run; the
  // runs are found once for all the offsets tried.
  const std::size_t Most = static_cast<std::size_t>(
      std::min<std::uint64_t>(Index.Reach(), Test - Lowest));
  constexpr std::size_t MostRuns = 16;
  std::uint32_t Runs[MostRuns];
  std::size_t Count = 0;
  const bool Few = !Index.ForEachRun(
      Group, [&](const std::uint32_t *Lo, const std::uint32_t *) {
        if (Count == MostRuns)
          return true;
        Runs[Count++] = *Lo;
        return false;
      });
  for (std::size_t J = Most + 1; J-- > 0;) {
    const std::uint64_t Back = Test - J;
    if (Back >= FBest)
      return;
    if (Back + WindowSize > FEnd)
      continue;
    const auto Agrees = [&](std::uint32_t Q) {
      const std::size_t Phase = (Q + Period - J % Period) % Period;
      return std::memcmp(At(Back), Master + Phase, WindowSize) == 0;
    };
    const bool Found =
        Few ? std::any_of(Runs, Runs + Count, Agrees)
            : Index.ForEachRun(
                  Group, [&](const std::uint32_t *Lo, const std::uint32_t *) {
                    return Agrees(*Lo);
                  });
    if (Found) {
      FBest = Back;
      return;
    }
  }
}

std::int64_t TDamageTracker::Expected(std::uint64_t Back) const {
  // Of the phases that agree at Back, the one whose expected length is
  // nearest to what arrived, the smaller on a tie. Each such phase is at
  // most Sampling phases before an indexed one, and in a run of them the
  // phase nearest to where the input would be now is the one that fits.
  const TWindowIndex &Index = *FIndex;
  const std::size_t Period = Index.Period();
  const unsigned char *Master = FPattern.Data();
  const auto In = static_cast<std::int64_t>(Back - FStart);
  const auto P = static_cast<std::int64_t>(FStartPhase % Period);
  const std::size_t Target = PhaseAt(Back) % Period;
  std::int64_t Best = 0;
  bool First = true;
  for (std::size_t J = 0; J < Index.Sampling(); ++J) {
    if (Back + J + Index.Width() > FEnd)
      break;
    Index.ForEachRun(Index.Find(At(Back + J)), [&](const std::uint32_t *Lo,
                                                   const std::uint32_t *Hi) {
      const auto Agrees = [&](std::size_t Q) {
        return std::memcmp(At(Back), Master + (Q + Period - J) % Period,
                           WindowSize) == 0;
      };
      if (!Agrees(*Lo))
        return false;
      std::size_t Q = Index.NearestIn(Lo, Hi, (Target + J) % Period);
      if (!Agrees(Q)) {
        // Two contexts with one hash: the run is taken phase by phase.
        std::vector<std::uint32_t> Fit;
        std::copy_if(Lo, Hi, std::back_inserter(Fit), Agrees);
        Q = Index.NearestIn(Fit.data(), Fit.data() + Fit.size(),
                            (Target + J) % Period);
      }
      const std::size_t Phase = (Q + Period - J) % Period;
      const std::int64_t E = NearestCongruent(
          In, Mod(static_cast<std::int64_t>(Phase) - P, Period),
          static_cast<std::int64_t>(Period));
      const std::int64_t D = E > In ? E - In : In - E;
      const std::int64_t Held = Best > In ? Best - In : In - Best;
      if (First || D < Held || (D == Held && E < Best)) {
        Best = E;
        First = false;
      }
      return false;
    });
  }
  return Best;
}

void TDamageTracker::Finish() {
  // The last windows of the input may still bring a place back in step,
  // and what follows may hold more places.
  while (FInPlace && Search(true)) {
    std::vector<unsigned char> Replay;
    Replay.swap(FReplay);
    Feed(Replay.data(), Replay.size());
  }
  if (!FInPlace)
    return;
  // Never back in step: the place runs to the end, and expected as many
  // bytes as arrived.
  TPlace Place;
  Place.Offset = FStart;
  Place.Changed = FChanged;
  Place.Bits = FBits;
  const auto Length = FEnd - FStart;
  Report(Place, Length, static_cast<std::int64_t>(Length), true);
  FInPlace = false;
  FBuffer.clear();
  FTail = {};
}

void TDamageTracker::Report(const TPlace &Place, std::uint64_t Length,
                            std::int64_t E, bool ToTheEnd) {
  ++FPlaces;
  AddCounts(FSums, Place);
  if (!OnPlace)
    return;
  TPlaceView View;
  View.Began = FBegan;
  View.Ended = Clock;
  View.Length = Length;
  View.Whole = !FLong;
  View.ToTheEnd = ToTheEnd;
  if (View.Whole) {
    View.Input = At(FStart);
    View.Kept = static_cast<std::size_t>(FEnd - FStart);
  } else {
    View.Input = FFirst;
    View.Kept = FirstBytes;
  }
  View.Expected = E;
  View.Master = FPattern.Data();
  View.MasterLength = FLength;
  View.Phase = FStartPhase;
  OnPlace(Place, View);
}

} // namespace Seqchk
