// The smallest edit that makes a damaged place's input bytes from the
// stream's bytes it stands for: each edit one changed, one missing or one
// extra byte. Two slips a few bytes apart are two edits, not one run and
// the changed bytes between them that never changed.
#ifndef SEQCHK_SEQCHK_KEEP_SMALLESTEDIT_H
#define SEQCHK_SEQCHK_KEEP_SMALLESTEDIT_H

#include "masters/ExpectedStream.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Seqchk {

struct TEditCounts {
  std::uint64_t Changed = 0, Bits = 0, Missing = 0, Extra = 0;
};

class TSmallestEdit {
public:
  // Above this many edits a place is counted as one run instead: noise
  // that long says nothing more edit by edit, and the search for it costs
  // about the square of the edits.
  static constexpr std::size_t MaxEdits = 256;

  // The fewest edits that make the N bytes at Input from the M stream
  // bytes from Position on; of those, the fewest missing plus extra, and
  // of those the fewest changed bits. None when it takes over MaxEdits.
  std::optional<TEditCounts> Find(const unsigned char *Input, std::size_t N,
                                  const Masters::TExpectedStream &Stream,
                                  std::uint64_t Position, std::size_t M);

private:
  // How many edits it takes at the fewest, where that is at most MaxEdits.
  std::optional<std::size_t> Distance();
  // The same by Landau and Vishkin's diagonal transitions, trying up to
  // Most edits: the work grows with the square of the edits and not
  // with the place.
  std::optional<std::size_t> Diagonals(std::size_t Most);
  // The same by Myers' bit-vector algorithm, for any number of edits: the
  // work grows with the place's length times the stream's in words.
  std::size_t BitParallelDistance();
  // A bound below the edits that costs one pass: each edit spoils at most
  // two of the input's pairs of adjacent bytes, so the pairs the stream's
  // bytes lack need half as many edits.
  std::size_t FewestEdits();
  // The counts of the best edit of D edits.
  std::optional<TEditCounts> Counts(std::size_t D);
  // The best edit's cost within Spare diagonals of those between 0 and
  // M - N.
  std::uint64_t Band(std::size_t D, std::int64_t Spare);
  static TEditCounts Decode(std::uint64_t Best, std::int64_t Goal);
  // The stream's bytes [0, Upto) of the place, made as the search reaches
  // them.
  const unsigned char *Stream(std::size_t Upto);

  const unsigned char *FInput = nullptr;
  std::size_t FN = 0, FM = 0;
  const Masters::TExpectedStream *FSource = nullptr;
  std::uint64_t FPosition = 0;
  const unsigned char *FHeld = nullptr;
  std::vector<unsigned char> FMade;
  std::vector<std::int64_t> FFront, FNext;
  std::vector<std::uint64_t> FRow, FPrevious;
  std::vector<std::uint64_t> FMatches, FPlus, FMinus;
  std::vector<std::int32_t> FPairs;
};

} // namespace Seqchk

#endif
