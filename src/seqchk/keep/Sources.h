// Where bytes that came in out of their place belong: a datagram from
// elsewhere in the stream of numbered blocks (delayed, repeated, stray)
// is the stream's bytes from some position, whole blocks or pieces of
// them. A block's number tells its position at once; a piece without one
// is found by its bytes, since two bytes 8 apart in one block differ as
// the master's do, whatever the block's word.
#ifndef SEQCHK_SEQCHK_KEEP_SOURCES_H
#define SEQCHK_SEQCHK_KEEP_SOURCES_H

#include "masters/NumberedStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Seqchk {

class TSources {
public:
  // The fewest bytes taken for a piece of the stream.
  static constexpr std::size_t LeastRun = 16;
  // Pieces without a block number are looked for in masters up to this
  // long (the search goes through the master).
  static constexpr std::size_t MostSearched = std::size_t{1} << 20;

  explicit TSources(const Masters::TNumberedStream &Stream);

  struct TRun {
    std::uint64_t Position = 0;
    std::size_t Size = 0;
  };
  // The longest run of the stream that the bytes begin with, if it is at
  // least LeastRun long (or all of them).
  std::optional<TRun> Find(const unsigned char *Bytes, std::size_t Size) const;
  // Splits the bytes, from their first on, into such runs, in order, for
  // as long as one is found; returns how many bytes they cover.
  std::size_t Cover(const unsigned char *Bytes, std::size_t Size,
                    const std::function<void(const TRun &)> &Visit) const;

private:
  std::optional<TRun> ByNumber(const unsigned char *Bytes,
                               std::size_t Size) const;
  std::optional<TRun> ByMaster(const unsigned char *Bytes,
                               std::size_t Size) const;
  std::optional<TRun> Try(const unsigned char *Bytes, std::size_t Size,
                          std::uint64_t Block, std::uint64_t Phase,
                          std::size_t Skip) const;
  void MakeMaster() const;

  const Masters::TNumberedStream &FStream;
  std::uint64_t FCount;
  std::uint64_t FMostBlock;
  std::uint64_t FKey;
  // The master, made from block 0 when a piece is first looked for.
  mutable std::vector<unsigned char> FMaster;
  mutable std::vector<unsigned char> FDiffers;
};

} // namespace Seqchk

#endif
