// Small byte helpers that the damage units share.
#ifndef SEQCHK_SEQCHK_KEEP_BYTES_H
#define SEQCHK_SEQCHK_KEEP_BYTES_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Seqchk {

inline std::uint64_t Load64(const unsigned char *P) noexcept {
  std::uint64_t V;
  std::memcpy(&V, P, sizeof V);
  return V;
}

inline std::uint64_t MixBits(std::uint64_t H) noexcept {
  H ^= H >> 32;
  H *= 0x9E3779B97F4A7C15u;
  H ^= H >> 29;
  return H;
}

// Eight bytes as the number they spell least significant first, on every
// host: the word a numbered block carries.
inline std::uint64_t LittleEndian64(const unsigned char *P) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    return Load64(P);
  } else {
    std::uint64_t V = 0;
    for (int J = 7; J >= 0; --J)
      V = V << 8 | P[J];
    return V;
  }
}

// MurmurHash3's finaliser: every bit of H moves every bit of the result,
// for the windows an index files by their hash.
inline std::uint64_t HashMix64(std::uint64_t H) noexcept {
  H ^= H >> 33;
  H *= 0xFF51AFD7ED558CCDu;
  H ^= H >> 33;
  H *= 0xC4CEB9FE1A85EC53u;
  return H ^ (H >> 33);
}

// The set bits of V, for the words of a run: where the processor's own
// instruction may not be assumed, std::popcount is a library call, which
// only the few bytes past a run's last whole word can afford.
inline std::uint64_t BitCount(std::uint64_t V) noexcept {
  V = V - ((V >> 1) & 0x5555555555555555u);
  V = (V & 0x3333333333333333u) + ((V >> 2) & 0x3333333333333333u);
  V = (V + (V >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return (V * 0x0101010101010101u) >> 56;
}

// Differing bytes and differing bits between two runs of Size bytes.
inline void CountDifferences(const unsigned char *A, const unsigned char *B,
                             std::size_t Size, std::uint64_t &Changed,
                             std::uint64_t &Bits) noexcept {
  std::size_t I = 0;
  for (; I + 8 <= Size; I += 8) {
    const std::uint64_t D = Load64(A + I) ^ Load64(B + I);
    if (D == 0)
      continue;
    Bits += BitCount(D);
    // One bit per differing byte, then add them up.
    std::uint64_t T = D | (D >> 4);
    T |= T >> 2;
    T |= T >> 1;
    T &= 0x0101010101010101u;
    Changed += (T * 0x0101010101010101u) >> 56;
  }
  for (; I < Size; ++I) {
    const unsigned D = static_cast<unsigned>(A[I] ^ B[I]);
    Changed += D != 0;
    Bits += static_cast<std::uint64_t>(std::popcount(D));
  }
}

} // namespace Seqchk

#endif
