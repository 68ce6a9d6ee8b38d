// An index of the windows of the stream of numbered blocks that serves
// every place of a run. Inside a block, past its number, byte I is the
// master's byte I XOR a byte of the block's word, and byte I + 8 the
// master's byte I + 8 XOR the same byte of the word: a window of each
// byte XOR the byte 8 further on is the same in every block. So one table,
// built once over the offsets of one block, holds the windows of every
// block; a window found there stands for that offset in each of the
// blocks round the place. The few windows that reach into a number or
// into the next block depend on the block, and are indexed afresh for
// each place, position by position.
//
// Looked up as TNumberedIndex is: Width() bytes of input a window, every
// Stride()-th offset, Stride x Sampling <= 33 - Width, the two coprime.
#ifndef SEQCHK_SEQCHK_KEEP_BLOCKINDEX_H
#define SEQCHK_SEQCHK_KEEP_BLOCKINDEX_H

#include "Bytes.h"
#include "masters/NumberedStream.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace Seqchk {

class TBlockIndex {
public:
  static constexpr std::size_t WindowSize = 32;

  // Indexes the offsets of a block; no place's positions yet.
  explicit TBlockIndex(const Masters::TNumberedStream &Stream);
  // Indexes the positions [Low, High) (Low the start of a block): the
  // offsets of the table in each of their blocks, and the windows that
  // depend on the block.
  void Build(const Masters::TNumberedStream &Stream, std::uint64_t Low,
             std::uint64_t High);
  // So many offsets of a block share their windows (a master of little
  // variety) that a lookup would visit most of them in every block round
  // a place: an index of the place's own positions serves better.
  bool Crowded() const noexcept { return FCrowded; }

  std::uint64_t Low() const noexcept { return FLow; }
  std::uint64_t High() const noexcept { return FHigh; }
  std::size_t Width() const noexcept { return FWidth; }
  std::size_t Stride() const noexcept { return FStride; }
  std::size_t Reach() const noexcept { return WindowSize - FWidth; }

  std::uint64_t HashOf(const unsigned char *Window) const noexcept;
  bool MayHold(std::uint64_t H) const noexcept {
    const std::uint64_t Bit = H >> FFilterShift;
    return ((FFilter[static_cast<std::size_t>(Bit >> 6)] >> (Bit & 63)) & 1) ||
           ((FEdgeFilter[(H >> 6) & (EdgeWords - 1)] >> (H & 63)) & 1);
  }
  void Prefetch(std::uint64_t H) const noexcept {
    __builtin_prefetch(FFilter.data() + (H >> FFilterShift >> 6));
  }
  // Calls Visit(Position) for each indexed position whose window may hash
  // to H and be the Window of input (each must be checked). An offset of
  // the table stands in every block round the place, but the input's first
  // 8 bytes XOR the master's tell the word, and so the one block, it may
  // be in: input of another block visits none, and Stray(Offset, Word)
  // hears of the word it would have had there.
  template <class TVisit, class TStray>
  void ForEach(std::uint64_t H, const unsigned char *Window, TVisit &&Visit,
               TStray &&Stray) const {
    const std::size_t B = static_cast<std::size_t>(H >> 7) & FMask;
    const std::uint64_t In = LittleEndian64(Window);
    for (std::uint32_t I = FStart[B]; I < FStart[B + 1]; ++I) {
      const std::uint32_t Offset = FEntries[I];
      const std::uint64_t Word =
          std::rotl(In ^ LittleEndian64(FMaster + (Offset - 8)),
                    static_cast<int>(8 * (Offset % 8)));
      std::uint64_t Q = FLow + Offset;
      bool Ours = false;
      for (std::size_t K = 0; K < FWords.size(); ++K, Q += FCount)
        if (Word == FWords[K] && Q < FHigh) {
          Ours = true;
          Visit(Q);
        }
      if (!Ours)
        Stray(Offset, Word);
    }
    ForEachEdge(H, Visit);
  }
  template <class TVisit>
  void ForEach(std::uint64_t H, const unsigned char *Window,
               TVisit &&Visit) const {
    ForEach(H, Window, Visit, [](std::uint32_t, std::uint64_t) {});
  }
  // The windows that depend on the block alone.
  template <class TVisit>
  void ForEachEdge(std::uint64_t H, TVisit &&Visit) const {
    if (!((FEdgeFilter[(H >> 6) & (EdgeWords - 1)] >> (H & 63)) & 1))
      return;
    for (const TEdge &E : FEdges)
      if (E.first == H)
        Visit(E.second);
  }

  // Every offset of a block is in the table, each with a window of its
  // own: input that is some block's from an offset on, read where no block
  // round the place has that word, agrees with none of them in any window
  // of the table, and only the edges need be looked up there.
  bool Distinct() const noexcept { return FDistinct; }
  // How many of the Size bytes from Bytes are those of the block with the
  // given Word from Offset on (no further than the block's end).
  std::size_t Foreign(const unsigned char *Bytes, std::size_t Size,
                      std::uint32_t Offset, std::uint64_t Word) const noexcept;

private:
  bool EveryWindowDiffers() const;

  using TEdge = std::pair<std::uint64_t, std::uint64_t>; // hash, position
  // Whether the window at offset I of a block is the same in every block.
  bool InTable(std::uint64_t I) const noexcept {
    return I >= Masters::TNumberedStream::NumberBytes && I + FWidth <= FCount;
  }

  static constexpr std::size_t EdgeWords = 32;
  // 8 differences: the master's bytes I to I + 15.
  static constexpr std::size_t FWidth = 16;

  std::uint64_t FCount;
  const unsigned char *FMaster;
  // The words of the blocks from Low on, one a block up to High.
  std::vector<std::uint64_t> FWords;
  std::uint64_t FLow = 0, FHigh = 0;
  std::size_t FStride = 17, FSampling = 1;
  bool FCrowded = false;
  bool FDistinct = false;
  // The table: bucket B's offsets are FEntries[FStart[B], FStart[B + 1]).
  std::size_t FMask = 0;
  unsigned FFilterShift = 40;
  std::vector<std::uint64_t> FFilter;
  std::vector<std::uint32_t> FStart;
  std::vector<std::uint32_t> FEntries;
  // The place's windows that depend on the block (a few dozen).
  std::uint64_t FEdgeFilter[EdgeWords] = {};
  std::vector<TEdge> FEdges;
  std::vector<unsigned char> FBytes;
};

} // namespace Seqchk

#endif
