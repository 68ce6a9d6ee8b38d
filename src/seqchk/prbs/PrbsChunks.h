// The reading threads' judgement of a chunk of a PRBS: its bytes from its
// own first n bits on, by the recurrence alone, so that a clean chunk is
// judged where it was read and the checker's thread only looks at its
// first bytes. Where the form of the sequence is not known yet (auto), the
// chunks read before the lock are left to the checker.
#ifndef SEQCHK_SEQCHK_PRBS_PRBSCHUNKS_H
#define SEQCHK_SEQCHK_PRBS_PRBSCHUNKS_H

#include "masters/Prbs.h"
#include "seqchk/check/ChunkChecker.h"

#include <atomic>

namespace Seqchk {

class TPrbsChunks final : public TChunkChecker {
public:
  explicit TPrbsChunks(const Masters::TPrbsChoice &Choice) noexcept {
    if (!Choice.AnyForm)
      Found(Choice.Variant);
  }
  // The check has locked onto V: chunks read from now on are judged.
  void Found(const Masters::TPrbsVariant &V) noexcept {
    FVariant.store(static_cast<unsigned>(V.Index) << 2 |
                       (V.Inverted ? 2u : 0u) | (V.LsbFirst ? 1u : 0u) | Set,
                   std::memory_order_release);
  }
  void Check(TPiece &Piece, std::uint64_t) const override {
    const unsigned Code = FVariant.load(std::memory_order_acquire);
    if (!(Code & Set))
      return;
    const Masters::TPrbsVariant V{(Code & ~Set) >> 2, (Code & 2u) != 0,
                                  (Code & 1u) != 0};
    Piece.Same = Masters::PrbsCleanBytes(Piece.Bytes, Piece.Count, V, 0, true);
  }

private:
  static constexpr unsigned Set = 1u << 16;
  std::atomic<unsigned> FVariant{0};
};

} // namespace Seqchk

#endif
