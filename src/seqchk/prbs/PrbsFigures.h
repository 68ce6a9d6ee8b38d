// What a check of a PRBS found: the figures of its end result, each one
// row of the lines, the end event and the metrics.
#ifndef SEQCHK_SEQCHK_PRBS_PRBSFIGURES_H
#define SEQCHK_SEQCHK_PRBS_PRBSFIGURES_H

#include "masters/Prbs.h"

#include <cstdint>

namespace Seqchk {

struct TPrbsFigures {
  // The sequence found (until a lock, the one asked for), and whether the
  // check ever locked onto it.
  Masters::TPrbsVariant Found;
  bool Locked = false;
  std::uint64_t BitErrors = 0;    // E: bits that differ while locked
  std::uint64_t ErroredBytes = 0; // F: bytes with at least one of them
  std::uint64_t SyncLosses = 0;   // S
  std::uint64_t UnlockedBits = 0; // U: bits not judged (all, without a lock)
  std::uint64_t Judged = 0;       // 8 T - U - n - 64: the bits judged
};

// One byte that holds bit errors: at input offset Offset, Bits (the bits
// that differ from the sequence) set.
struct TBitErrors {
  std::uint64_t Offset = 0;
  unsigned char Bits = 0;
};

} // namespace Seqchk

#endif
