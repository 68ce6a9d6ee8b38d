// The master sequence repeated in memory, so that input is compared with
// the expected bytes at any phase in long memcmp pieces.
#ifndef SEQCHK_SEQCHK_PATTERN_H
#define SEQCHK_SEQCHK_PATTERN_H

#include "platform/PageBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace Seqchk {

class TPattern {
public:
  // The least length of the repeated master that a delivery is compared
  // with, piece by piece: small enough to stay in the first-level cache,
  // large enough that the pieces are long.
  static constexpr std::size_t MinimumSpan = 16 * 1024;
  // Bytes after the span that repeat its start, so that a window of this
  // many bytes can be read at any phase without wrapping.
  static constexpr std::size_t Tail = 64;

  explicit TPattern(std::size_t MasterLength)
      : FLength(MasterLength), FSpan(MasterLength * RepeatsFor(MasterLength)),
        FBuffer(FSpan + Tail) {}

  // The master sequence goes here, at the start.
  unsigned char *Data() const noexcept { return FBuffer.Data(); }
  std::size_t Length() const noexcept { return FLength; }

  // Copies the master sequence over the rest of the buffer. The span is a
  // multiple of the master's length, so any phase within the master is
  // followed by the expected bytes up to the end of the span, and by
  // Tail more.
  void Repeat() noexcept {
    for (std::size_t Filled = FLength; Filled < FBuffer.Size();) {
      const std::size_t Part = std::min(Filled, FBuffer.Size() - Filled);
      std::memcpy(Data() + Filled, Data(), Part);
      Filled += Part;
    }
  }

  // Compares Size bytes with the pattern from Phase on and moves Phase on,
  // up to the first difference. Returns the index of that difference, or
  // Size.
  std::size_t Match(const unsigned char *Bytes, std::size_t Size,
                    std::size_t &Phase) const noexcept {
    std::size_t Done = 0;
    while (Done < Size) {
      const std::size_t Part = std::min(Size - Done, FSpan - Phase);
      const unsigned char *Expected = Data() + Phase;
      if (std::memcmp(Bytes + Done, Expected, Part) != 0) {
        // Only now look for the byte: equal pieces cost one memcmp.
        const std::size_t From = Done;
        while (Bytes[Done] == *Expected++)
          ++Done;
        Phase = (Phase + (Done - From)) % FLength;
        return Done;
      }
      Done += Part;
      Phase = (Phase + Part) % FLength;
    }
    return Size;
  }

  // The span: phase P may be read up to Span() + Tail.
  std::size_t Span() const noexcept { return FSpan; }

private:
  // Enough repetitions that, at any phase, at least MinimumSpan bytes
  // follow; a longer master is used as it is.
  static std::size_t RepeatsFor(std::size_t MasterLength) noexcept {
    if (MasterLength >= MinimumSpan)
      return 1;
    return (MinimumSpan + MasterLength - 1 + MasterLength - 1) / MasterLength;
  }

  std::size_t FLength;
  std::size_t FSpan;
  Rtl::TPageBuffer FBuffer;
};

} // namespace Seqchk

#endif
