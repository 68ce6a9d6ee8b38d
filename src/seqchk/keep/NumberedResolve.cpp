// Ending a damaged place on the stream of numbered blocks: how many bytes
// were changed, missing or extra, and where a missing or extra run lies.
#include "seqchk/keep/NumberedTracker.h"

#include <algorithm>
#include <bit>

namespace Seqchk {

namespace {
constexpr std::size_t Piece = 4096;

unsigned Differ(unsigned char A, unsigned char B, std::uint64_t &Changed,
                std::uint64_t &Bits) noexcept {
  const auto D = static_cast<unsigned>(A ^ B);
  Changed += D != 0;
  Bits += static_cast<std::uint64_t>(std::popcount(D));
  return D;
}
} // namespace

void TNumberedTracker::Resolve(std::uint64_t Back, std::int64_t E) {
  const std::uint64_t In = Back - FStart;
  const auto I = static_cast<std::int64_t>(In);
  TPlace Place;
  Place.Offset = FStart;
  if (E < 0) {
    Place.Extra = static_cast<std::uint64_t>(I - E);
  } else if (E == I) {
    // Changed in place: the running counts, less what was read past Back.
    std::uint64_t AheadChanged = 0, AheadBits = 0;
    Count(Back, FEnd, AheadChanged, AheadBits);
    Place.Changed = FChanged - AheadChanged;
    Place.Bits = FBits - AheadBits;
  } else {
    const bool Missing = E > I;
    const std::uint64_t Run =
        static_cast<std::uint64_t>(Missing ? E - I : I - E);
    (Missing ? Place.Missing : Place.Extra) = Run;
    if (FLong && !Missing &&
        static_cast<std::uint64_t>(E) <= 2 * FHead.size()) {
      // A long place with the run at its end: what stands before it is
      // the head's first E bytes.
      for (std::uint64_t J = 0; J < static_cast<std::uint64_t>(E); ++J) {
        const unsigned Bits =
            (FHead[static_cast<std::size_t>(J / 2)] >> (J % 2 * 4)) & 0x0F;
        Place.Changed += Bits != 0;
        Place.Bits += Bits;
      }
    } else if (FLong) {
      // A long place: the run is taken to be at its end, and an extra run
      // longer than the head comes off as far as its bytes are kept.
      std::uint64_t AheadChanged = 0, AheadBits = 0;
      Count(Back, FEnd, AheadChanged, AheadBits);
      if (!Missing)
        Count(std::max(FBase, Back - Run), Back, AheadChanged, AheadBits);
      Place.Changed = FChanged - AheadChanged;
      Place.Bits = FBits - AheadBits;
    } else {
      // Put the run where the fewest of the other bytes differ from what
      // they then stand for: before it, byte J stands for P + J; after it,
      // for P + J + E - I.
      const std::uint64_t Extra = Missing ? 0 : Run;
      const std::uint64_t Last = Missing ? In : static_cast<std::uint64_t>(E);
      const std::uint64_t P1 = FP;
      const std::uint64_t P2 = FP + static_cast<std::uint64_t>(E) - In;
      const unsigned char *X = At(FStart);
      unsigned char S1[Piece], S2[Piece];
      std::uint64_t AfterChanged = 0, AfterBits = 0;
      for (std::uint64_t J = Extra; J < In; J += Piece) {
        const auto Part =
            static_cast<std::size_t>(std::min<std::uint64_t>(Piece, In - J));
        FStream.Fill(P2 + J, S2, Part);
        for (std::size_t K = 0; K < Part; ++K)
          Differ(X[J + K], S2[K], AfterChanged, AfterBits);
      }
      std::uint64_t BeforeChanged = 0, BeforeBits = 0;
      std::uint64_t BestChanged = AfterChanged, BestBits = AfterBits;
      for (std::uint64_t S = 0; S < Last; S += Piece) {
        const auto Part =
            static_cast<std::size_t>(std::min<std::uint64_t>(Piece, Last - S));
        FStream.Fill(P1 + S, S1, Part);
        FStream.Fill(P2 + S + Extra, S2, Part);
        for (std::size_t K = 0; K < Part; ++K) {
          Differ(X[S + K], S1[K], BeforeChanged, BeforeBits);
          std::uint64_t C = 0, B = 0;
          Differ(X[S + K + Extra], S2[K], C, B);
          AfterChanged -= C;
          AfterBits -= B;
          if (BeforeChanged + AfterChanged < BestChanged) {
            BestChanged = BeforeChanged + AfterChanged;
            BestBits = BeforeBits + AfterBits;
          }
        }
      }
      Place.Changed = BestChanged;
      Place.Bits = BestBits;
    }
  }
  Report(Place, In, E, false);

  // Back in step at Back; the bytes read past it are fed again.
  FReplay.assign(At(Back), At(FEnd));
  FEnd = Back;
  FPos = FP + static_cast<std::uint64_t>(E);
  FInPlace = false;
  FBuffer.clear();
}

void TNumberedTracker::Finish() {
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
  const std::uint64_t Length = FEnd - FStart;
  Report(Place, Length, static_cast<std::int64_t>(Length), true);
  FInPlace = false;
  FBuffer.clear();
}

void TNumberedTracker::Report(const TPlace &Place, std::uint64_t Length,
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
  View.Numbered = &FStream;
  View.Position = FP;
  OnPlace(Place, View);
}

} // namespace Seqchk
