// Master sequences known in advance: the generator's pseudorandom bytes
// for a seed, or the start of a file. seqgen sends them; seqchk can check
// against them from the first byte on.
#ifndef SEQCHK_MASTERS_MASTERS_H
#define SEQCHK_MASTERS_MASTERS_H

#include "platform/Error.h"

#include <cstddef>
#include <cstdint>
#include <string>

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

// A master file that cannot be opened or read, or is too short; the
// message is the text for the user.
class EMasterFile : public Rtl::Exception {
public:
  using Exception::Exception;
  const char *ClassName() const noexcept override { return "EMasterFile"; }
};

// Reads the first N bytes of the file Name into Out. Raises EMasterFile.
void ReadMasterFile(const std::string &Name, unsigned char *Out, std::size_t N);

// The text for a file that cannot be opened: "Cannot open NAME - reason".
std::string CannotOpenText(const std::string &Name, std::int32_t ErrorCode);

// Where the master comes from, as the switches -seed and -master say.
struct TMasterSource {
  bool HasSeed = false;
  std::uint64_t Seed = 1;
  bool HasFile = false;
  std::string File;
};

// Looks up -seed and -master. Returns null when they are fine, else the
// complaint to show with the usage line.
const char *FindMasterSwitches(TMasterSource &Source);

} // namespace Masters

#endif
