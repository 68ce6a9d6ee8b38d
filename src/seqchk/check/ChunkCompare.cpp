#include "ChunkCompare.h"

#include <algorithm>

namespace Seqchk {

void TStreamCompare::Compare(TPiece &Piece, std::uint64_t At,
                             std::uint64_t Shift) const noexcept {
  // The chunk is compared at the shift last told, and where its first or
  // last bytes are out of step there (the input slipped in the chunk, or
  // before it after the shift was told), at a nearby shift that fits
  // them: so that a slip costs the checker no more than a flipped byte
  // does. A wrong guess costs nothing but the guess, for the checker only
  // takes what was compared at the shift where it is.
  constexpr std::size_t Ends = 32;
  Piece.Shift = Shift;
  Piece.Same = FExpected.Match(Piece.Bytes, Piece.Count, At + Piece.Shift);
  if (Piece.Same == Piece.Count) {
    // Clean from its first byte: a checker that comes to it inside a
    // place, and is back in step at this shift a few bytes in, takes the
    // rest as it is instead of comparing it again.
    Piece.CleanFrom = 0;
    Piece.CleanShift = Piece.Shift;
    return;
  }
  if (Piece.Same < Ends && Piece.Count >= 2 * Ends)
    if (const auto Head = NearShift(Piece.Bytes, At, Piece.Shift)) {
      Piece.Shift = *Head;
      Piece.Same = FExpected.Match(Piece.Bytes, Piece.Count, At + *Head);
    }
  Piece.CleanShift = Piece.Shift;
  Piece.CleanFrom = CleanTail(Piece, Piece.Same, At + Piece.Shift);
  if (Piece.CleanFrom < Piece.Count || Piece.Count < 2 * Ends)
    return;
  const std::size_t Last = Piece.Count - Ends;
  if (const auto Tail = NearShift(Piece.Bytes + Last, At + Last, Piece.Shift)) {
    Piece.CleanShift = *Tail;
    Piece.CleanFrom = CleanTail(Piece, 0, At + *Tail);
  }
}

std::optional<std::uint64_t>
TStreamCompare::NearShift(const unsigned char *Bytes, std::uint64_t At,
                          std::uint64_t Shift) const noexcept {
  // Slips of up to this many bytes either way, the smallest first.
  constexpr std::size_t Size = 32;
  constexpr std::uint64_t Reach = 256;
  for (std::uint64_t D = 1; D <= Reach; ++D) {
    if (FExpected.Match(Bytes, Size, At + Shift - D) == Size)
      return Shift - D;
    if (FExpected.Match(Bytes, Size, At + Shift + D) == Size)
      return Shift + D;
  }
  return std::nullopt;
}

std::size_t TStreamCompare::CleanTail(const TPiece &Got, std::size_t Low,
                                      std::uint64_t At) const noexcept {
  // Back from the end, a block at a time, to the last difference: a
  // damaged place seldom takes a whole chunk, and the checker need not
  // compare what follows it again.
  constexpr std::size_t Block = 4096;
  for (std::size_t End = Got.Count; End > Low;) {
    const std::size_t From = std::max(Low, End - std::min(End, Block));
    if (FExpected.Match(Got.Bytes + From, End - From, At + From) ==
        End - From) {
      End = From;
      continue;
    }
    for (std::size_t I = End; I-- > From;)
      if (FExpected.Match(Got.Bytes + I, 1, At + I) == 0)
        return I + 1;
  }
  return Low;
}

} // namespace Seqchk
