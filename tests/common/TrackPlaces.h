// Runs the real damage tracker over an input fed in pieces, and gives its
// places in the model's form; shared by the unit tests and the fuzz target.
#ifndef SEQCHK_TESTS_TRACKPLACES_H
#define SEQCHK_TESTS_TRACKPLACES_H

#include "DamageModel.h"
#include "masters/RepeatedMaster.h"
#include "seqchk/keep/DamageTracker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace Seqchk::Testing {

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

// Feeds Input from offset Start on (the master at phase 0 there) in pieces
// of the sizes Pieces gives. Total, when given, receives what the tracker
// counted.
template <class TPieces>
std::vector<TModelPlace>
TrackPlaces(const std::string &Input, const std::string &Master,
            std::size_t Start, TPieces Pieces, std::uint64_t *Total = nullptr) {
  Masters::TRepeatedMaster Pattern(Master.size());
  std::copy(Master.begin(), Master.end(), Pattern.Data());
  Pattern.Repeat();
  TDamageTracker Tracker(Pattern, Start);
  std::vector<TModelPlace> Places;
  Tracker.OnPlace = [&](const TPlace &P, const TPlaceView &V) {
    CheckView(P, V, Input);
    Places.push_back({P.Offset, P.Changed, P.Bits, P.Missing, P.Extra});
  };
  const auto *Bytes = reinterpret_cast<const unsigned char *>(Input.data());
  for (std::size_t At = Start; At < Input.size();) {
    const std::size_t Part = std::min(Input.size() - At, Pieces());
    Tracker.Feed(Bytes + At, Part);
    At += Part;
  }
  Tracker.Finish();
  if (Total)
    *Total = Tracker.Total();
  return Places;
}

} // namespace Seqchk::Testing

#endif
