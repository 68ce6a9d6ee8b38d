// The master sequence repeated in memory, so that a stream is compared
// with, or written from, the expected bytes at any phase in long pieces.
#ifndef SEQCHK_MASTERS_REPEATEDMASTER_H
#define SEQCHK_MASTERS_REPEATEDMASTER_H

#include "platform/PageBuffer.h"

#include <cstddef>

namespace Masters {

class TRepeatedMaster {
public:
  // The least length of the repeated master that a piece is compared
  // with: small enough to stay in the first-level cache, large enough
  // that the pieces are long.
  static constexpr std::size_t MinimumSpan = 16 * 1024;

  // Room for a master of MasterLength bytes and, after any phase, Follow
  // bytes more of it without wrapping. Raises EOutOfMemory.
  explicit TRepeatedMaster(std::size_t MasterLength, std::size_t Follow = 64);

  // The master sequence goes here, at the start.
  unsigned char *Data() const noexcept { return FBuffer.Data(); }
  std::size_t Length() const noexcept { return FLength; }
  // A multiple of the length: phase P may be read up to Span() + Follow.
  std::size_t Span() const noexcept { return FSpan; }
  // The bytes held: the span and what follows it.
  std::size_t Held() const noexcept { return FBuffer.Size(); }

  // Copies the master sequence over the rest of the buffer.
  void Repeat() noexcept;

  // Compares Size bytes with the master from Phase on and moves Phase on,
  // up to the first difference. Returns the index of that difference, or
  // Size.
  std::size_t Match(const unsigned char *Bytes, std::size_t Size,
                    std::size_t &Phase) const noexcept;

private:
  std::size_t FLength;
  std::size_t FSpan;
  Rtl::TPageBuffer FBuffer;
};

} // namespace Masters

#endif
