// The errored bytes of one chunk as a reading thread found them: against
// the sequence that the chunk's first 8 bytes fix, where those obey the
// recurrence on their own. Where the check stands right before the chunk
// and that sequence is its own, these are the very bytes it would find,
// so it need only share them out over its windows.
#ifndef SEQCHK_SEQCHK_PRBS_PRBSCHUNKERRORS_H
#define SEQCHK_SEQCHK_PRBS_PRBSCHUNKERRORS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Seqchk {

struct TPrbsChunkErrors {
  struct TByte {
    std::uint32_t At = 0;    // offset in the chunk
    unsigned char Wrong = 0; // bit K: the byte's K-th bit sent is wrong
  };
  std::vector<TByte> Bytes; // in order
  // Every errored byte before this offset of the chunk is in Bytes; the
  // check judges those after it itself.
  std::size_t Through = 0;
};

} // namespace Seqchk

#endif
