// A chunk's errored bytes, found where it was read, shared out over the
// lock's windows just as judging its bits one by one would meet them:
// the checker's thread then does a little work for each errored byte
// and none for the clean ones.
#include "seqchk/prbs/PrbsLock.h"

#include <algorithm>
#include <bit>

namespace Seqchk {

namespace {
// The bits set in a byte, in a few operations: std::popcount is a call
// into the runtime on a processor that is not known to count them.
inline unsigned BitsIn(unsigned Byte) noexcept {
  Byte -= Byte >> 1 & 0x55u;
  Byte = (Byte & 0x33u) + (Byte >> 2 & 0x33u);
  return (Byte + (Byte >> 4)) & 0x0Fu;
}
} // namespace

std::uint64_t TPrbsLock::ShareEnd(const TPrbsChunkErrors &Errors,
                                  std::uint64_t Reach) const {
  const std::uint64_t Start = FBits;
  // Windows counted from the open one, which began before the chunk.
  const std::uint64_t First = Start - FWindowBits;
  std::uint64_t Open = 0, Count = FWindowErrors;
  // A window that is to be lost is left to the judgement bit by bit, from
  // the byte its first bit lies in: nothing taken here is taken back.
  const auto LostFrom = [&] {
    const std::uint64_t Begins = (First + Open * Window) / 8 * 8;
    return std::max(Start, Begins);
  };
  const auto Add = [&](std::uint64_t Index, unsigned Bits) {
    if (Bits == 0)
      return false;
    if (Index != Open) {
      if (Count * 5 >= Window)
        return true;
      Open = Index;
      Count = 0;
    }
    Count += BitsIn(Bits);
    return false;
  };
  for (const TPrbsChunkErrors::TByte &B : Errors.Bytes) {
    if (B.At >= Reach)
      break;
    const std::uint64_t Into = Start + 8 * std::uint64_t{B.At} - First;
    const std::uint64_t Index = Into / Window;
    // The byte's bits from Cut on lie in the next window.
    const std::uint64_t Cut =
        std::min<std::uint64_t>(8, Window - Into % Window);
    const unsigned Low = B.Wrong & ((1u << Cut) - 1);
    if (Add(Index, Low) || Add(Index + 1, B.Wrong & ~((1u << Cut) - 1)))
      return LostFrom();
  }
  return Count * 5 >= Window ? LostFrom() : Start + 8 * Reach;
}

std::size_t TPrbsLock::Share(const unsigned char *Bytes, std::size_t Size,
                             const TPrbsChunkErrors &Errors) {
  const Masters::TPrbsVariant &V = FFigures.Found;
  // The chunk's sequence is the lock's where its first word is.
  if (Size < 8 || Masters::PrbsCleanBytes(Bytes, 8, V, FSequence, false) != 8)
    return 0;
  const std::uint64_t Start = FBits;
  const std::uint64_t End = ShareEnd(Errors, std::min(Size, Errors.Through));
  const auto Taken = static_cast<std::size_t>((End - Start) / 8);
  if (Taken == 0)
    return 0;
  // No window that ends inside the range is lost (ShareEnd saw to it), so
  // its errored bytes are final and committed at once, in input order, as
  // settling it would commit them; only the window still open at End
  // keeps its errors pending.
  const std::uint64_t First = Start - FWindowBits;
  const std::uint64_t Open = First + (End - First) / Window * Window;
  if (Open > First) {
    FFigures.BitErrors += FWindowErrors;
    for (const TBitErrors &E : FPending)
      Commit(E);
    FPending.clear();
    FWindowErrors = 0;
  }
  const auto Add = [&](std::uint64_t Offset, unsigned Wrong, bool Final) {
    if (Wrong == 0)
      return;
    const std::uint32_t Count = BitsIn(Wrong);
    FWrong += Count;
    // The bits in the byte as it came.
    const auto Bits = static_cast<unsigned char>(Wrong);
    const TBitErrors E{Offset, V.LsbFirst ? Bits
                                          : Masters::PrbsWireByte(
                                                Bits, {V.Index, false, false})};
    if (Final) {
      FFigures.BitErrors += Count;
      Commit(E);
    } else {
      FWindowErrors += Count;
      FPending.push_back(E);
    }
  };
  // The wrong bits among the latest 64 once the bytes are taken, for the
  // sequence's own bits; and the latest wrong bit.
  std::uint64_t Wrongs =
      Taken < 8 ? (FInput ^ FSequence) >> (8 * Taken) : std::uint64_t{0};
  std::optional<std::uint64_t> Latest;
  for (const TPrbsChunkErrors::TByte &B : Errors.Bytes) {
    if (B.At >= Taken)
      break;
    const std::uint64_t Bit = Start + 8 * std::uint64_t{B.At};
    const std::uint64_t Offset = Start / 8 + B.At;
    // The byte's bits from Cut on lie in the next window.
    const std::uint64_t Into = (Bit - First) % Window;
    const std::uint64_t Cut = std::min<std::uint64_t>(8, Window - Into);
    const unsigned Low = B.Wrong & ((1u << Cut) - 1);
    Add(Offset, Low, Bit < Open);
    Add(Offset, B.Wrong & ~Low, Bit + Cut < Open);
    if (B.At + 8 >= Taken)
      Wrongs |= std::uint64_t{B.Wrong} << (8 * (B.At + 8 - Taken));
    Latest = Bit + static_cast<std::uint64_t>(std::bit_width(B.Wrong) - 1);
  }
  // A byte wholly before the last window's end is told now, as settling
  // that window would have told it.
  if (FHeld && FHeld->Offset < Open / 8)
    Flush();
  FWindowBits = static_cast<std::uint32_t>(End - Open);
  FBits = End;
  FInput = Masters::PrbsBitsAfter(FInput, Bytes, Taken, V);
  FSequence = FInput ^ Wrongs;
  FRight = Latest ? End - *Latest - 1 : FRight + (End - Start);
  return Taken;
}

} // namespace Seqchk
