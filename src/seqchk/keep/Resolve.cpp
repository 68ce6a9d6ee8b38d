// Ending a damaged place: how many bytes were changed, missing or extra,
// and where a missing or extra run lies.
#include "seqchk/keep/Tracker.h"

#include "Candidates.h"
#include "SmallestEdit.h"

#include <algorithm>
#include <bit>

namespace Seqchk {

namespace {
unsigned Differ(unsigned char A, unsigned char B, std::uint64_t &Changed,
                std::uint64_t &Bits) noexcept {
  const auto D = static_cast<unsigned>(A ^ B);
  Changed += D != 0;
  Bits += static_cast<std::uint64_t>(std::popcount(D));
  return D;
}

// The changed bytes and bits that nibbles [From, To) of a ring of Slots
// (counted from Origin) hold.
void AddNibbles(const std::vector<unsigned char> &Ring, std::uint64_t Slots,
                std::uint64_t Origin, std::uint64_t From, std::uint64_t To,
                std::uint64_t &Changed, std::uint64_t &Bits) {
  for (std::uint64_t O = From; O < To; ++O) {
    const auto Slot = static_cast<std::size_t>((O - Origin) % Slots);
    const unsigned Nibble = (Ring[Slot / 2] >> (Slot % 2 * 4)) & 0x0F;
    Changed += Nibble != 0;
    Bits += Nibble;
  }
}
} // namespace

void TTracker::Resolve(std::uint64_t Back, std::int64_t E) {
  const std::uint64_t In = Back - FStart;
  const auto I = static_cast<std::int64_t>(In);
  TPlace Place;
  Place.Offset = FStart;
  if (E < 0) {
    // The input went back past where the place began: all of it is extra.
    Place.Extra = static_cast<std::uint64_t>(I - E);
  } else if (!Edit(Place, In, E)) {
    Run(Place, Back, E);
  }
  Report(Place, In, E, false);
  Account(Place, In, E);

  // Back in step at Back; the bytes read past it are fed again.
  FReplay.assign(At(Back), At(FEnd));
  FEnd = Back;
  FPos = FP + static_cast<std::uint64_t>(E);
  FInPlace = false;
  FBuffer.clear();
  FTail = {};
  FHead = {};
}

bool TTracker::Edit(TPlace &Place, std::uint64_t In, std::int64_t E) {
  // A place held whole: its smallest edit, where it has few enough edits.
  if (FLong || In > FLimits.HeadLimit)
    return false;
  const std::uint64_t Slip = static_cast<std::uint64_t>(E) > In
                                 ? static_cast<std::uint64_t>(E) - In
                                 : In - static_cast<std::uint64_t>(E);
  if (Slip > TSmallestEdit::MaxEdits)
    return false;
  if (!FEdit)
    FEdit = std::make_unique<TSmallestEdit>();
  const std::optional<TEditCounts> Counts =
      FEdit->Find(At(FStart), static_cast<std::size_t>(In), FStream, FP,
                  static_cast<std::size_t>(E));
  if (!Counts)
    return false;
  Place.Changed = Counts->Changed;
  Place.Bits = Counts->Bits;
  Place.Missing = Counts->Missing;
  Place.Extra = Counts->Extra;
  return true;
}

void TTracker::Run(TPlace &Place, std::uint64_t Back, std::int64_t E) {
  // One run of missing or extra bytes, and the rest changed in place.
  const std::uint64_t In = Back - FStart;
  const auto I = static_cast<std::int64_t>(In);
  if (E == I) {
    // Changed in place: the running counts, less what was read past Back.
    std::uint64_t AheadChanged = 0, AheadBits = 0;
    Count(Back, FEnd, AheadChanged, AheadBits);
    Place.Changed = FChanged - AheadChanged;
    Place.Bits = FBits - AheadBits;
  } else {
    const bool Missing = E > I;
    (Missing ? Place.Missing : Place.Extra) =
        static_cast<std::uint64_t>(Missing ? E - I : I - E);
    if (FLong || In > FLimits.HeadLimit)
      PlaceRunAtEnd(Place, Back, E);
    else
      PlaceRun(Place, Back, E);
  }
}

void TTracker::PlaceRun(TPlace &Place, std::uint64_t Back, std::int64_t E) {
  // Put the run where the fewest of the other bytes differ from what they
  // then stand for: before it, byte J stands for P + J; after it, for
  // P + J + E - I. The earliest such spot.
  const std::uint64_t In = Back - FStart;
  const bool Missing = Place.Missing > 0;
  const std::uint64_t Extra = Missing ? 0 : Place.Extra;
  const std::uint64_t Last = Missing ? In : static_cast<std::uint64_t>(E);
  const std::uint64_t P1 = FP;
  const std::uint64_t P2 = FP + static_cast<std::uint64_t>(E) - In;
  const unsigned char *X = At(FStart);
  const std::size_t Piece = FLimits.Chunk;
  unsigned char *S1 = FBefore.data();
  unsigned char *S2 = FExpected.data();
  std::uint64_t AfterChanged = 0, AfterBits = 0;
  for (std::uint64_t J = Extra; J < In; J += Piece) {
    const auto Part =
        static_cast<std::size_t>(std::min<std::uint64_t>(Piece, In - J));
    const unsigned char *After = Expected(P2 + J, Part, S2);
    for (std::size_t K = 0; K < Part; ++K)
      Differ(X[J + K], After[K], AfterChanged, AfterBits);
  }
  std::uint64_t BeforeChanged = 0, BeforeBits = 0;
  std::uint64_t BestChanged = AfterChanged, BestBits = AfterBits;
  for (std::uint64_t S = 0; S < Last; S += Piece) {
    const auto Part =
        static_cast<std::size_t>(std::min<std::uint64_t>(Piece, Last - S));
    const unsigned char *Before = Expected(P1 + S, Part, S1);
    const unsigned char *After = Expected(P2 + S + Extra, Part, S2);
    for (std::size_t K = 0; K < Part; ++K) {
      Differ(X[S + K], Before[K], BeforeChanged, BeforeBits);
      std::uint64_t C = 0, B = 0;
      Differ(X[S + K + Extra], After[K], C, B);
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

void TTracker::PlaceRunAtEnd(TPlace &Place, std::uint64_t Back,
                             std::int64_t E) {
  // A long place: the run is taken to be at its end, so its bytes before
  // the run stand for P on. That is the running count, less what was read
  // past Back and, for an extra run, less the run's own bytes.
  std::uint64_t OffChanged = 0, OffBits = 0;
  Count(Back, FEnd, OffChanged, OffBits);
  if (Place.Extra > 0) {
    const std::uint64_t From = Back - Place.Extra;
    if (From >= FBase) {
      Count(From, Back, OffChanged, OffBits);
    } else if (FEnd - From <= FTailSlots) {
      AddNibbles(FTail, FTailSlots, 0, From, Back, OffChanged, OffBits);
    } else if (static_cast<std::uint64_t>(E) <= FHeadSlots) {
      // What stands before the run is the head's first E bytes.
      Place.Changed = Place.Bits = 0;
      AddNibbles(FHead, FHeadSlots, FStart, FStart,
                 FStart + static_cast<std::uint64_t>(E), Place.Changed,
                 Place.Bits);
      return;
    } else {
      // Neither: the run comes off as far as its bytes are kept.
      Count(std::max(FBase, From), Back, OffChanged, OffBits);
    }
  }
  Place.Changed = FChanged - OffChanged;
  Place.Bits = FBits - OffBits;
}

} // namespace Seqchk
