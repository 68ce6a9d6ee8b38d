/*
 * Turns a 64-bit seed into a repeatable run of bytes, with SplitMix64 spreading the seed over the
 * generator's state.
 */
#include "masters/Generator.h"

#include <algorithm>
#include <bit>

namespace Masters {

namespace {
std::uint64_t SplitMix64(std::uint64_t &State) noexcept {
  std::uint64_t Z = (State += 0x9E3779B97F4A7C15u);
  Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9u;
  Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBu;
  return Z ^ (Z >> 31);
}
} // namespace

TXoshiro256StarStar::TXoshiro256StarStar(std::uint64_t Seed) {
  // SplitMix64 advances the local Seed on each turn, so the four words differ.
  for (std::uint64_t &Word : FState)
    Word = SplitMix64(Seed);
}

std::uint64_t TXoshiro256StarStar::Next() noexcept {
  const std::uint64_t Result = std::rotl(FState[1] * 5, 7) * 9;
  // Taken before FState[1] changes; the updates below feed one another, so their order fixes the
  // sequence.
  const std::uint64_t T = FState[1] << 17;
  FState[2] ^= FState[0];
  FState[3] ^= FState[1];
  FState[1] ^= FState[2];
  FState[0] ^= FState[3];
  FState[2] ^= T;
  FState[3] = std::rotl(FState[3], 45);
  return Result;
}

void FillSeeded(unsigned char *Out, std::size_t N, std::uint64_t Seed) {
  TXoshiro256StarStar Generator(Seed);
  for (std::size_t I = 0; I < N; I += 8) {
    std::uint64_t Word = Generator.Next();
    // Shifting gives the same bytes on any byte order; with N = 10 the second word fills only two.
    for (std::size_t J = I; J < std::min(N, I + 8); ++J, Word >>= 8)
      Out[J] = static_cast<unsigned char>(Word & 0xFF);
  }
}

} // namespace Masters
