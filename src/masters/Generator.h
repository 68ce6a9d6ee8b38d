// The seeded master: pseudorandom bytes that anyone can make again from
// the seed alone.
#ifndef SEQCHK_MASTERS_GENERATOR_H
#define SEQCHK_MASTERS_GENERATOR_H

#include <cstddef>
#include <cstdint>

namespace Masters {

// xoshiro256** (Blackman and Vigna), its state seeded with four outputs of
// SplitMix64 started at the seed. Fixed forever: a master must be the same
// on every system, build and version.
class TXoshiro256StarStar {
public:
  explicit TXoshiro256StarStar(std::uint64_t Seed);
  std::uint64_t Next() noexcept;

private:
  std::uint64_t FState[4];
};

// The N bytes of the master for Seed: each 64-bit output as 8 bytes, least
// significant first; the last output is cut short when N is not a
// multiple of 8.
void FillSeeded(unsigned char *Out, std::size_t N, std::uint64_t Seed);

} // namespace Masters

#endif
