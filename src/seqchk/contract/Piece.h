// A piece of input, and how far it was compared already: the one shape in
// which bytes go from the reading threads through the reader to the check
// and the tracker.
#ifndef SEQCHK_SEQCHK_CONTRACT_PIECE_H
#define SEQCHK_SEQCHK_CONTRACT_PIECE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Seqchk {

struct TPiece {
  const unsigned char *Bytes = nullptr;
  std::size_t Count = 0;
  // The first Same bytes are known to equal the expected stream at their
  // input offset plus Shift, and those from CleanFrom on at their offset
  // plus CleanShift: they were compared where they were read, which saves
  // comparing them again while the input is in step there. The two
  // differ where the input slipped inside the piece, or before it but
  // after its comparison began.
  std::size_t Same = 0;
  std::size_t CleanFrom = SIZE_MAX;
  std::uint64_t Shift = 0;
  std::uint64_t CleanShift = 0;

  // The first N bytes (N <= Count), with what is known of them.
  TPiece Front(std::size_t N) const noexcept {
    return {Bytes, N,         std::min(Same, N), std::min(CleanFrom, N),
            Shift, CleanShift};
  }
  // What is left after the first N bytes.
  TPiece After(std::size_t N) const noexcept {
    return {Bytes + N,
            Count - N,
            Same > N ? Same - N : 0,
            CleanFrom == SIZE_MAX ? SIZE_MAX
                                  : CleanFrom - std::min(CleanFrom, N),
            Shift,
            CleanShift};
  }
};

} // namespace Seqchk

#endif
