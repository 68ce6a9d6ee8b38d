// Bytes judged against the recurrence alone: the syndrome
// e[t] = b[t] ^ b[t-n] ^ b[t-m] of 64 bits at a time is zero wherever the
// input obeys it, which is how the reading threads judge a chunk from its
// own first bits and the checker a run of bytes from those before it.
#include "masters/Prbs.h"

#include "PrbsWords.h"

#include <algorithm>
#include <bit>

namespace Masters {

namespace {
// The taps of a sequence fixed when the scan is made, so that its shifts
// are by constants (a shift by a count held in a register costs several
// instructions a word on common processors), or known only as it runs.
template <unsigned TN, unsigned TM> struct TFixedTaps {
  static constexpr unsigned N = TN, M = TM;
};
struct TTaps {
  unsigned N, M;
};

// Blocks of 64 bytes that all obey the recurrence, the 8 bytes before
// Bytes included in the judgement: every word and the one before it come
// from memory, so that the words are judged side by side, one branch a
// block.
template <bool LsbFirst, class TTapsOf>
std::size_t CleanBlocksOf(const unsigned char *Bytes, std::size_t Size,
                          TTapsOf Taps, std::uint64_t Inverse) {
  constexpr std::size_t Block = 64;
  const unsigned N = Taps.N, M = Taps.M;
  std::size_t Done = 0;
  for (; Size - Done >= Block; Done += Block) {
    std::uint64_t Any = 0;
    for (std::size_t J = 0; J < Block; J += 8) {
      std::uint64_t W = Load64(Bytes + Done + J);
      std::uint64_t P = Load64(Bytes + Done + J - 8);
      if constexpr (!LsbFirst) {
        W = ReverseEachByte(W);
        P = ReverseEachByte(P);
      }
      // Each of three inverted terms inverts the sum once.
      Any |= W ^ (W << N | P >> (64 - N)) ^ (W << M | P >> (64 - M)) ^ Inverse;
    }
    if (Any != 0)
      break;
  }
  return Done;
}

using TScan = std::size_t (*)(const unsigned char *, std::size_t,
                              std::uint64_t);
template <unsigned N, unsigned M, bool LsbFirst>
std::size_t ScanFixed(const unsigned char *Bytes, std::size_t Size,
                      std::uint64_t Inverse) {
  return CleanBlocksOf<LsbFirst>(Bytes, Size, TFixedTaps<N, M>{}, Inverse);
}
struct TScanRow {
  unsigned N, M;
  TScan Lsb, Msb;
};
template <unsigned N, unsigned M>
constexpr TScanRow Row{N, M, &ScanFixed<N, M, true>, &ScanFixed<N, M, false>};
// The sequences' taps in the order of their table.
constexpr TScanRow Scans[] = {Row<7, 6>,   Row<9, 5>,  Row<11, 9>,
                              Row<15, 14>, Row<20, 3>, Row<23, 18>,
                              Row<29, 27>, Row<31, 28>};

std::size_t CleanBlocks(const unsigned char *Bytes, std::size_t Size,
                        const TPrbsVariant &V) {
  const auto N = static_cast<unsigned>(V.Sequence().Length);
  const auto M = static_cast<unsigned>(V.Sequence().Tap);
  const std::uint64_t Inverse = V.Inverted ? ~0ull : 0;
  if (V.Index < std::size(Scans) && Scans[V.Index].N == N &&
      Scans[V.Index].M == M) {
    const TScanRow &R = Scans[V.Index];
    return (V.LsbFirst ? R.Lsb : R.Msb)(Bytes, Size, Inverse);
  }
  return V.LsbFirst ? CleanBlocksOf<true>(Bytes, Size, TTaps{N, M}, Inverse)
                    : CleanBlocksOf<false>(Bytes, Size, TTaps{N, M}, Inverse);
}
} // namespace

std::size_t PrbsCleanBytes(const unsigned char *Bytes, std::size_t Size,
                           const TPrbsVariant &V, std::uint64_t Before,
                           bool Own) noexcept {
  const unsigned N = static_cast<unsigned>(V.Sequence().Length);
  const unsigned M = static_cast<unsigned>(V.Sequence().Tap);
  std::uint64_t Skip = Own ? (1ull << N) - 1 : 0;
  if (Own && Size >= 8) {
    // The first word holds the register: judged on its own, then the rest
    // from it.
    const std::uint64_t W = WireWord(Load64(Bytes), V);
    const std::uint64_t E = (W ^ W << N ^ W << M) & ~Skip;
    if (E != 0)
      return static_cast<std::size_t>(std::countr_zero(E)) / 8;
    return 8 + PrbsCleanBytes(Bytes + 8, Size - 8, V, W, false);
  }
  std::uint64_t Prev = Before;
  // e[t] = b[t] ^ b[t-n] ^ b[t-m] is zero wherever the recurrence holds:
  // 64 bits of it in a few shifts.
  const auto Syndrome = [&](std::uint64_t W) {
    const std::uint64_t E =
        W ^ (W << N | Prev >> (64 - N)) ^ (W << M | Prev >> (64 - M));
    return E & ~Skip;
  };
  std::size_t Done = 0;
  if (!Own && Size >= 8) {
    const std::uint64_t W = WireWord(Load64(Bytes), V);
    if (const std::uint64_t E = Syndrome(W))
      return static_cast<std::size_t>(std::countr_zero(E)) / 8;
    Prev = W;
    Done = 8 + CleanBlocks(Bytes + 8, Size - 8, V);
    if (Done > 8)
      Prev = WireWord(Load64(Bytes + Done - 8), V);
  }
  for (; Size - Done >= 8; Done += 8) {
    const std::uint64_t W = WireWord(Load64(Bytes + Done), V);
    if (const std::uint64_t E = Syndrome(W))
      return Done + static_cast<std::size_t>(std::countr_zero(E)) / 8;
    Skip = 0;
    Prev = W;
  }
  if (Done == Size)
    return Size;
  unsigned char Tail[8] = {};
  std::copy(Bytes + Done, Bytes + Size, Tail);
  const std::uint64_t W = WireWord(Load64(Tail), V);
  const std::uint64_t Valid = (1ull << (8 * (Size - Done))) - 1;
  if (const std::uint64_t E = Syndrome(W) & Valid)
    return Done + static_cast<std::size_t>(std::countr_zero(E)) / 8;
  return Size;
}

std::uint64_t PrbsBitsAfter(std::uint64_t Before, const unsigned char *Bytes,
                            std::size_t Count, const TPrbsVariant &V) noexcept {
  if (Count >= 8)
    return WireWord(Load64(Bytes + Count - 8), V);
  if (Count == 0)
    return Before;
  unsigned char Tail[8] = {};
  std::copy(Bytes, Bytes + Count, Tail);
  // The bytes past Count (inverted, where the variant is) fall off the top.
  const auto Shift = static_cast<unsigned>(8 * Count);
  return Before >> Shift | WireWord(Load64(Tail), V) << (64 - Shift);
}

} // namespace Masters
