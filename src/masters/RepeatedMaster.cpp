#include "masters/RepeatedMaster.h"

#include <algorithm>
#include <cstring>

namespace Masters {

namespace {
// Enough repetitions that, at any phase, at least MinimumSpan bytes
// follow; a longer master is used as it is.
std::size_t SpanFor(std::size_t Length) noexcept {
  constexpr std::size_t Least = TRepeatedMaster::MinimumSpan;
  if (Length >= Least)
    return Length;
  return (Least + Length - 1 + Length - 1) / Length * Length;
}
} // namespace

TRepeatedMaster::TRepeatedMaster(std::size_t MasterLength, std::size_t Follow)
    : FLength(MasterLength), FSpan(SpanFor(MasterLength)),
      FBuffer(FSpan + Follow) {}

void TRepeatedMaster::Repeat() noexcept {
  for (std::size_t Filled = FLength; Filled < FBuffer.Size();) {
    const std::size_t Part = std::min(Filled, FBuffer.Size() - Filled);
    std::memcpy(Data() + Filled, Data(), Part);
    Filled += Part;
  }
}

std::size_t TRepeatedMaster::Match(const unsigned char *Bytes, std::size_t Size,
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

} // namespace Masters
