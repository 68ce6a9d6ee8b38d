// How the threads that read a disk file ahead compare a chunk: the one
// thing the read-ahead knows of what the input should be. A kind of
// expected stream that is compared its own way brings its own.
#ifndef SEQCHK_SEQCHK_CHECK_CHUNKCOMPARE_H
#define SEQCHK_SEQCHK_CHECK_CHUNKCOMPARE_H

#include "masters/ExpectedStream.h"
#include "seqchk/contract/Piece.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Seqchk {

class TChunkCompare {
public:
  virtual ~TChunkCompare() = default;
  // Compares the Piece.Count bytes at Piece.Bytes, read at input offset
  // At, where the checker last said the input stands Shift positions on
  // from its offset, and tells in Piece what it found (Same, Shift,
  // CleanFrom, CleanShift). Called by several threads at once.
  virtual void Compare(TPiece &Piece, std::uint64_t At,
                       std::uint64_t Shift) const = 0;
};

// Against a stream that has a position for every byte (a master repeated,
// the numbered blocks): at the shift told, or at a nearby one that fits
// the chunk's first or last bytes where those are out of step there.
class TStreamCompare final : public TChunkCompare {
public:
  // Expected must outlive the comparison.
  explicit TStreamCompare(const Masters::TExpectedStream &Expected) noexcept
      : FExpected(Expected) {}
  void Compare(TPiece &Piece, std::uint64_t At,
               std::uint64_t Shift) const noexcept override;

private:
  // A shift near Shift at which the 32 bytes read at input offset At are
  // in step.
  std::optional<std::uint64_t> NearShift(const unsigned char *Bytes,
                                         std::uint64_t At,
                                         std::uint64_t Shift) const noexcept;
  // Where the bytes from Low on are in step, at stream position At for
  // the piece's first byte, to the end: the clean tail.
  std::size_t CleanTail(const TPiece &Got, std::size_t Low,
                        std::uint64_t At) const noexcept;

  const Masters::TExpectedStream &FExpected;
};

} // namespace Seqchk

#endif
