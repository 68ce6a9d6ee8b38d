// Runs the real tracker over an input fed in pieces, and gives its places
// in the model's form; shared by the unit tests and the fuzz targets.
#ifndef SEQCHK_TESTS_TRACKPLACES_H
#define SEQCHK_TESTS_TRACKPLACES_H

#include "DamageModel.h"
#include "masters/NumberedStream.h"
#include "masters/RepeatedMaster.h"
#include "masters/RepeatedStream.h"
#include "seqchk/keep/Tracker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace Seqchk::Testing {

// Limits in bytes where the defaults are in MiB, so that a few KiB of
// input take every path of a long place: kept whole past the head limit,
// then with the head let go. Each stream's slack covers how far its
// search reads past a place before it decides.
inline constexpr TTrackerLimits SmallRepeatedLimits{
    .Chunk = 64, .HeadLimit = 300, .Slack = 256, .Kept = 128};
inline constexpr TTrackerLimits SmallNumberedLimits{
    .Chunk = 64, .HeadLimit = 400, .Slack = 2048, .Kept = 128};

// What a dump or a diagnosis reads of a place must be the input's own
// bytes, and stand for as many of the stream's as its counts say; any
// disagreement stops the run.
inline void CheckView(const TPlace &P, const TPlaceView &V,
                      const std::string &Input) {
  const auto E = static_cast<std::int64_t>(V.Length) +
                 static_cast<std::int64_t>(P.Missing) -
                 static_cast<std::int64_t>(P.Extra);
  const std::size_t Kept = V.Whole ? V.Kept : std::min<std::size_t>(V.Kept, 16);
  const bool Fits =
      V.Expected == E && (!V.Whole || V.Kept >= V.Length) &&
      P.Offset + Kept <= Input.size() &&
      Input.compare(static_cast<std::size_t>(P.Offset), Kept,
                    reinterpret_cast<const char *>(V.Input), Kept) == 0;
  if (!Fits) {
    std::fprintf(stderr, "the view of the place at %llu disagrees\n",
                 static_cast<unsigned long long>(P.Offset));
    std::abort();
  }
}

// The bytes told of a place too long to keep whole must be the input's
// own, each once and in order, standing for the stream from where the
// place began, from its offset to its end and no further; a place kept
// whole has none told. Any disagreement stops the run.
class TToldBytes {
public:
  explicit TToldBytes(const std::string &Input) : FInput(Input) {}

  void Told(const TPlaceBytes &B) {
    if (B.Start != FPlace) {
      FPlace = FTold = B.Start;
      FPosition = B.Position - (B.Offset - B.Start);
    }
    Expect(B.Offset == FTold &&
               B.Position == FPosition + (B.Offset - B.Start) &&
               B.Offset + B.Size <= FInput.size() &&
               FInput.compare(static_cast<std::size_t>(B.Offset), B.Size,
                              reinterpret_cast<const char *>(B.Bytes),
                              B.Size) == 0,
           B.Start);
    FTold = B.Offset + B.Size;
  }

  void Place(const TPlace &P, const TPlaceView &V) {
    const bool Told = FPlace == P.Offset;
    Expect(V.Whole ? !Told
                   : Told && FTold == P.Offset + V.Length &&
                         FPosition == V.Position,
           P.Offset);
    FPlace = ~std::uint64_t{0};
  }

private:
  static void Expect(bool Holds, std::uint64_t Place) {
    if (Holds)
      return;
    std::fprintf(stderr, "the bytes told of the place at %llu disagree\n",
                 static_cast<unsigned long long>(Place));
    std::abort();
  }

  const std::string &FInput;
  std::uint64_t FPlace = ~std::uint64_t{0};
  std::uint64_t FTold = 0;
  std::uint64_t FPosition = 0;
};

// Feeds Input from offset Start on to Tracker in pieces of the sizes
// Pieces gives. Total, when given, receives what the tracker counted.
template <class TPieces>
std::vector<TModelPlace> Track(TTracker &Tracker, const std::string &Input,
                               std::size_t Start, TPieces Pieces,
                               std::uint64_t *Total = nullptr) {
  std::vector<TModelPlace> Places;
  TToldBytes Told(Input);
  Tracker.OnLongBytes = [&](const TPlaceBytes &B) { Told.Told(B); };
  Tracker.OnPlace = [&](const TPlace &P, const TPlaceView &V) {
    CheckView(P, V, Input);
    Told.Place(P, V);
    Places.push_back({P.Offset, P.Changed, P.Bits, P.Missing, P.Extra});
  };
  const auto *Bytes = reinterpret_cast<const unsigned char *>(Input.data());
  for (std::size_t At = Start; At < Input.size();) {
    const std::size_t Part = std::min(Input.size() - At, Pieces());
    Tracker.Feed({Bytes + At, Part});
    At += Part;
  }
  Tracker.Finish();
  if (Total)
    *Total = Tracker.Total();
  return Places;
}

// The same over a repeated master, from offset Start on (phase 0 there).
template <class TPieces>
std::vector<TModelPlace>
TrackPlaces(const std::string &Input, const std::string &Master,
            std::size_t Start, TPieces Pieces, std::uint64_t *Total = nullptr,
            const TTrackerLimits &Limits = {}) {
  Masters::TRepeatedMaster Pattern(Master.size());
  std::copy(Master.begin(), Master.end(), Pattern.Data());
  Pattern.Repeat();
  const Masters::TRepeatedStream Stream(Pattern);
  const std::unique_ptr<TTracker> Tracker =
      RepeatedTracker(Stream, Start, Limits);
  return Track(*Tracker, Input, Start, Pieces, Total);
}

// The same over the stream of numbered blocks, from its start.
template <class TPieces>
std::vector<TModelPlace>
TrackNumbered(const std::string &Input, const Masters::TNumberedStream &Stream,
              TPieces Pieces, std::uint64_t *Total = nullptr,
              const TTrackerLimits &Limits = NumberedLimits) {
  const std::unique_ptr<TTracker> Tracker = NumberedTracker(Stream, Limits);
  return Track(*Tracker, Input, 0, Pieces, Total);
}

} // namespace Seqchk::Testing

#endif
