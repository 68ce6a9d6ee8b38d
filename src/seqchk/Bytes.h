// Small byte helpers that the damage units share.
#ifndef SEQCHK_SEQCHK_BYTES_H
#define SEQCHK_SEQCHK_BYTES_H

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

} // namespace Seqchk

#endif
