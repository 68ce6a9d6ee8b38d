// The stream of numbered blocks: block k of Count bytes is k, as 8 bytes
// least significant first, then the master XOR the 8 bytes of a word that
// only block k has, over and over. Every block differs from every other,
// so a loss or a repeat of any size shows, and yet a check is one XOR and
// compare per 8 bytes against a master held in memory.
#ifndef SEQCHK_MASTERS_NUMBEREDSTREAM_H
#define SEQCHK_MASTERS_NUMBEREDSTREAM_H

#include "masters/ExpectedStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Masters {

class TNumberedStream final : public TExpectedStream {
public:
  static constexpr std::size_t NumberBytes = 8;
  // The shortest block: its number, and at least 8 bytes of master.
  static constexpr std::size_t LeastCount = 16;

  // Count >= LeastCount. Key is the seed, or 0 for a master from a file.
  TNumberedStream(std::size_t Count, std::uint64_t Key);

  // The Count - 8 bytes of the master, to be filled in.
  unsigned char *Master() noexcept { return FMaster.data(); }
  const unsigned char *Master() const noexcept { return FMaster.data(); }
  std::size_t MasterLength() const noexcept { return FCount - NumberBytes; }
  std::size_t Count() const noexcept { return FCount; }

  // The word of block Block: SplitMix64's output function of
  // Key XOR (Block + 1) x 0x9E3779B97F4A7C15.
  std::uint64_t Word(std::uint64_t Block) const noexcept;
  // Size bytes of the stream from Position on.
  void Fill(std::uint64_t Position, unsigned char *Out,
            std::size_t Size) const noexcept override;
  // How many of the Size bytes at Bytes equal the stream from Position on.
  std::size_t Match(const unsigned char *Bytes, std::size_t Size,
                    std::uint64_t Position) const noexcept override;
  unsigned char Byte(std::uint64_t Position) const noexcept override;

private:
  std::size_t FCount;
  std::uint64_t FKey;
  std::vector<unsigned char> FMaster;
};

} // namespace Masters

#endif
