// An index of the windows of the stream of numbered blocks round a damaged
// place: the blocks before, at and after where the input was. Every
// Sampling()-th position is indexed by its window of Width() bytes, and
// the input is looked up at every Stride()-th offset; Stride x Sampling <=
// 33 - Width and the two share no factor, so every agreement of 32 bytes
// holds, at some offset no more than Reach() bytes into it, a looked-up
// window that equals an indexed one.
#ifndef SEQCHK_SEQCHK_KEEP_NUMBEREDINDEX_H
#define SEQCHK_SEQCHK_KEEP_NUMBEREDINDEX_H

#include "masters/NumberedStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Seqchk {

class TNumberedIndex {
public:
  static constexpr std::size_t WindowSize = 32;

  // Indexes the stream's windows at the positions [Low, High).
  TNumberedIndex(const Masters::TNumberedStream &Stream, std::uint64_t Low,
                 std::uint64_t High);
  // Indexes [Low, High) afresh, in the memory of the index before.
  void Build(const Masters::TNumberedStream &Stream, std::uint64_t Low,
             std::uint64_t High);

  std::uint64_t Low() const noexcept { return FLow; }
  std::uint64_t High() const noexcept { return FHigh; }
  std::size_t Width() const noexcept { return FWidth; }
  std::size_t Stride() const noexcept { return FStride; }
  std::size_t Reach() const noexcept { return WindowSize - FWidth; }

  std::uint64_t HashOf(const unsigned char *Window) const noexcept;
  bool MayHold(std::uint64_t H) const noexcept {
    const std::uint64_t Bit = H >> FFilterShift;
    return (FFilter[static_cast<std::size_t>(Bit >> 6)] >> (Bit & 63)) & 1;
  }
  void Prefetch(std::uint64_t H) const noexcept {
    __builtin_prefetch(FFilter.data() + (H >> FFilterShift >> 6));
  }
  // Calls Visit(Position) for each indexed position whose window may hash
  // to H (a bucket's, so each must be checked).
  template <class TVisit> void ForEach(std::uint64_t H, TVisit &&Visit) const {
    const std::size_t B = Bucket(H);
    for (std::uint32_t I = FStart[B + 1]; I < FStart[B + 2]; ++I)
      Visit(FLow + FEntries[I]);
  }

  // The same: the window itself tells this index nothing more.
  template <class TVisit>
  void ForEach(std::uint64_t H, const unsigned char *, TVisit &&Visit) const {
    ForEach(H, Visit);
  }

private:
  std::size_t Bucket(std::uint64_t H) const noexcept {
    return static_cast<std::size_t>(H >> 7) & FMask;
  }

  // The most windows whose buckets are kept between the two passes of a
  // build: those of the few blocks round a place, well past 4 KiB blocks.
  static constexpr std::size_t KeptBuckets = 1u << 20;

  std::uint64_t FLow = 0, FHigh = 0;
  std::size_t FWidth = 17, FStride = 16, FSampling = 1;
  std::size_t FMask = 0;
  unsigned FFilterShift = 40;
  std::vector<std::uint64_t> FFilter;
  // Bucket B's entries are FEntries[FStart[B + 1], FStart[B + 2]).
  std::vector<std::uint32_t> FStart;
  std::vector<std::uint32_t> FEntries; // positions less FLow
  // Kept between builds for their memory.
  std::vector<std::uint32_t> FKept; // each window's bucket
  std::vector<unsigned char> FBytes;
};

} // namespace Seqchk

#endif
