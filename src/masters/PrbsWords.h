// Words of eight bytes, as the PRBS units load and store them, and the
// bits of each byte turned round for sequences sent most significant bit
// first.
#ifndef SEQCHK_MASTERS_PRBSWORDS_H
#define SEQCHK_MASTERS_PRBSWORDS_H

#include "masters/Prbs.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace Masters {

// Eight bytes as one word, the first in the lowest bits, on every host.
inline std::uint64_t Load64(const unsigned char *P) noexcept {
  std::uint64_t W = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&W, P, sizeof W);
  } else {
    for (int I = 7; I >= 0; --I)
      W = W << 8 | P[I];
  }
  return W;
}

inline void Store64(unsigned char *P, std::uint64_t W) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(P, &W, sizeof W);
  } else {
    for (int I = 0; I < 8; ++I)
      P[I] = static_cast<unsigned char>(W >> (8 * I));
  }
}

// The bits of each byte of W in reverse order.
inline std::uint64_t ReverseEachByte(std::uint64_t W) noexcept {
  W = (W >> 1 & 0x5555555555555555ull) | (W & 0x5555555555555555ull) << 1;
  W = (W >> 2 & 0x3333333333333333ull) | (W & 0x3333333333333333ull) << 2;
  return (W >> 4 & 0x0F0F0F0F0F0F0F0Full) | (W & 0x0F0F0F0F0F0F0F0Full) << 4;
}

// A word of wire bytes as the sequence's bits (PrbsWireWord), inline for
// the loops that take one a word.
inline std::uint64_t WireWord(std::uint64_t Word,
                              const TPrbsVariant &V) noexcept {
  if (!V.LsbFirst)
    Word = ReverseEachByte(Word);
  return V.Inverted ? ~Word : Word;
}

} // namespace Masters

#endif
