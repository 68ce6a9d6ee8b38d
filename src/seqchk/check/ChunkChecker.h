// How the reading threads judge a chunk where they read it, for an
// expected stream that is not compared byte for byte with its position:
// each kind of stream that checks its chunks on its own has one.
#ifndef SEQCHK_SEQCHK_CHECK_CHUNKCHECKER_H
#define SEQCHK_SEQCHK_CHECK_CHUNKCHECKER_H

#include "seqchk/check/Piece.h"

#include <cstdint>

namespace Seqchk {

class TChunkChecker {
public:
  virtual ~TChunkChecker() = default;
  // Says in Piece what is known of its bytes, read at input offset At.
  // Called on the reading threads, at once for several chunks.
  virtual void Check(TPiece &Piece, std::uint64_t At) const = 0;
};

} // namespace Seqchk

#endif
