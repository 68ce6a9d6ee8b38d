// The two quick answers the smallest edit asks first: a bound below the
// edits, and the edits themselves a word at a time.
#include "SmallestEdit.h"

#include <algorithm>

namespace Seqchk {

std::size_t TSmallestEdit::FewestEdits() {
  // Pairs are counted in buckets: a bucket adds up the pairs it holds, so
  // its count falls short of theirs, and the bound stays a bound.
  constexpr std::size_t Buckets = 4096;
  FPairs.assign(Buckets, 0);
  const auto Bucket = [](unsigned char A, unsigned char B) {
    const unsigned Pair = static_cast<unsigned>(A) << 8 | B;
    return static_cast<std::size_t>((Pair * 40503u) >> 4) % Buckets;
  };
  const unsigned char *Y = Stream(FM);
  for (std::size_t I = 1; I < FN; ++I)
    ++FPairs[Bucket(FInput[I - 1], FInput[I])];
  for (std::size_t J = 1; J < FM; ++J)
    --FPairs[Bucket(Y[J - 1], Y[J])];
  std::size_t Lacking = 0;
  for (const std::int32_t Count : FPairs)
    Lacking += static_cast<std::size_t>(std::max(Count, 0));
  return (Lacking + 1) / 2;
}

std::size_t TSmallestEdit::BitParallelDistance() {
  // Column by column of the input, the differences between neighbouring
  // cells of the dynamic program down a column, as bit vectors over the
  // stream's bytes (Myers, 1999): down the first column every cell is one
  // more than the one above, and along the top row too.
  if (FM == 0)
    return FN;
  const std::size_t Words = (FM + 63) / 64;
  const unsigned char *Y = Stream(FM);
  FMatches.assign(256 * Words, 0);
  for (std::size_t J = 0; J < FM; ++J)
    FMatches[Y[J] * Words + J / 64] |= std::uint64_t{1} << (J % 64);
  FPlus.assign(Words, ~std::uint64_t{0});
  FMinus.assign(Words, 0);
  const std::uint64_t Last = std::uint64_t{1} << ((FM - 1) % 64);
  std::size_t Score = FM;
  for (std::size_t I = 0; I < FN; ++I) {
    const std::uint64_t *Eqs = &FMatches[FInput[I] * Words];
    int In = 1; // the step along the top row
    for (std::size_t W = 0; W < Words; ++W) {
      std::uint64_t Pv = FPlus[W], Mv = FMinus[W], Eq = Eqs[W];
      const std::uint64_t Xv = Eq | Mv;
      if (In < 0)
        Eq |= 1;
      const std::uint64_t Xh = (((Eq & Pv) + Pv) ^ Pv) | Eq;
      std::uint64_t Ph = Mv | ~(Xh | Pv);
      std::uint64_t Mh = Pv & Xh;
      const std::uint64_t High = W + 1 == Words ? Last : std::uint64_t{1} << 63;
      const int Out = (Ph & High) ? 1 : (Mh & High) ? -1 : 0;
      Ph <<= 1;
      Mh <<= 1;
      if (In < 0)
        Mh |= 1;
      else if (In > 0)
        Ph |= 1;
      FPlus[W] = Mh | ~(Xv | Ph);
      FMinus[W] = Ph & Xv;
      In = Out;
    }
    Score = static_cast<std::size_t>(static_cast<std::int64_t>(Score) + In);
  }
  return Score;
}

} // namespace Seqchk
