// Where the input may be back in step on a repeated master: at any phase
// of its period, found through the index of the master's windows.
#include "seqchk/keep/Tracker.h"

#include "Candidates.h"
#include "DamageMath.h"
#include "WindowIndex.h"
#include "WindowSet.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace Seqchk {

namespace {

class TRepeatedCandidates final : public TCandidates {
public:
  explicit TRepeatedCandidates(const Masters::TRepeatedStream &Stream)
      : FStream(Stream), FPattern(Stream.Pattern()) {}

  void Begin(const TOpenPlace &Place) override {
    // Built at the first place: a clean run never pays for it.
    if (!FIndex) {
      FIndex = std::make_unique<TWindowIndex>(FPattern);
      FWindows =
          std::make_unique<TWindowSet>(FPattern.Data(), FIndex->Period());
      if (!FWindows->Built())
        FWindows.reset();
    }
    FBest = NoOffset;
    const std::size_t Stride = FIndex->Stride();
    FNextTest = (Place.Start + Stride - 1) / Stride * Stride;
  }

  std::optional<std::uint64_t> Search(const TOpenPlace &Place,
                                      bool AtEnd) override {
    // While more is to come, an offset is looked up once every agreement
    // it may show is in; at the end, whatever windows there are will do.
    // Once an agreement is found, the lookups go on as far as one could
    // still show an earlier one.
    const TWindowIndex &Index = *FIndex;
    LookUp(Index, Place, FNextTest, AtEnd ? Index.Width() : WindowSize, FBest,
           [&](std::uint64_t Test, std::uint64_t Hash) {
             Probe(Place, Test, Hash);
           });
    if (FBest == NoOffset || (!AtEnd && FNextTest < FBest + Index.Reach()))
      return std::nullopt;
    return std::exchange(FBest, NoOffset);
  }

  std::int64_t Expected(const TOpenPlace &Place,
                        std::uint64_t Back) const override;

  std::uint64_t Needed() const override {
    // The earliest agreement that a lookup to come may show, or that one
    // has shown.
    const std::uint64_t Back = FIndex->Reach() + FIndex->Stride();
    return std::min(FNextTest - std::min(FNextTest, Back), FBest);
  }

  std::optional<std::uint64_t> LongestRun() const override {
    return FIndex->Period() / 2;
  }

private:
  void Probe(const TOpenPlace &Place, std::uint64_t Test, std::uint64_t Hash);

  const Masters::TRepeatedStream &FStream;
  const Masters::TRepeatedMaster &FPattern;
  std::unique_ptr<TWindowIndex> FIndex;
  // On a master of low variety only: which windows it has at all.
  std::unique_ptr<TWindowSet> FWindows;
  std::uint64_t FNextTest = 0; // next offset whose window is looked up
  // The earliest offset found so far from which the input agrees with the
  // master for WindowSize bytes; later lookups may still find one before.
  std::uint64_t FBest = NoOffset;
};

void TRepeatedCandidates::Probe(const TOpenPlace &Place, std::uint64_t Test,
                                std::uint64_t Hash) {
  const TWindowIndex &Index = *FIndex;
  const std::uint64_t Lowest = std::max(Place.Start, Place.Base);
  // The earliest agreement this window stands for: it begins at most
  // Reach bytes before it. One phase of each run answers for the run; the
  // runs are found once for all the offsets tried.
  const std::size_t Most = static_cast<std::size_t>(
      std::min<std::uint64_t>(Index.Reach(), Test - Lowest));
  // On a master of low variety, the offsets whose windows the master has
  // at all: where there are none, the lookup ends before it begins.
  std::uint32_t Open = ~std::uint32_t{0};
  if (FWindows) {
    Open = 0;
    for (std::size_t J = 0; J <= Most; ++J) {
      const std::uint64_t Back = Test - J;
      if (Back + WindowSize <= Place.End && FWindows->MayHold(Place.At(Back)))
        Open |= std::uint32_t{1} << J;
    }
    if (Open == 0)
      return;
  }
  const TWindowIndex::TGroup Group = Index.FindHash(Hash);
  if (Group.Empty())
    return;
  const std::size_t Period = Index.Period();
  const unsigned char *Master = FPattern.Data();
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
    if (Back + WindowSize > Place.End)
      continue;
    if (!(Open >> J & 1))
      continue;
    const auto Agrees = [&](std::uint32_t Q) {
      const std::size_t Phase = (Q + Period - J % Period) % Period;
      return std::memcmp(Place.At(Back), Master + Phase, WindowSize) == 0;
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

std::int64_t TRepeatedCandidates::Expected(const TOpenPlace &Place,
                                           std::uint64_t Back) const {
  // Each phase that agrees at Back is at most Sampling phases before an
  // indexed one, and in a run of them the phase nearest to where the input
  // would be now is the one that fits.
  const TWindowIndex &Index = *FIndex;
  const std::size_t Period = Index.Period();
  const unsigned char *Master = FPattern.Data();
  const auto In = static_cast<std::int64_t>(Back - Place.Start);
  const auto P =
      static_cast<std::int64_t>(FStream.PhaseOf(Place.Position) % Period);
  const std::size_t Target =
      FStream.PhaseOf(Place.Position + (Back - Place.Start)) % Period;
  TNearest Nearest(In);
  for (std::size_t J = 0; J < Index.Sampling(); ++J) {
    if (Back + J + Index.Width() > Place.End)
      break;
    Index.ForEachRun(
        Index.Find(Place.At(Back + J)),
        [&](const std::uint32_t *Lo, const std::uint32_t *Hi) {
          const auto Agrees = [&](std::size_t Q) {
            return std::memcmp(Place.At(Back),
                               Master + (Q + Period - J) % Period,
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
          Nearest.Consider(NearestCongruent(
              In, Mod(static_cast<std::int64_t>(Phase) - P, Period),
              static_cast<std::int64_t>(Period)));
          return false;
        });
  }
  return Nearest.Best();
}

} // namespace

std::unique_ptr<TTracker>
RepeatedTracker(const Masters::TRepeatedStream &Stream, std::uint64_t Start,
                const TTrackerLimits &Limits) {
  // The first byte fed stands at phase 0, which its offset is a multiple
  // of: in step, a byte's position is its offset, as for the reader.
  return std::make_unique<TTracker>(
      Stream, std::make_unique<TRepeatedCandidates>(Stream), Start, Start,
      Limits);
}

} // namespace Seqchk
