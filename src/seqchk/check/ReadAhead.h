// Reading a disk file ahead on several threads. Each thread reads its own
// chunks at their offsets and compares them with the master where they
// stand in step, so the bytes are read and compared on the core whose
// cache they are in; the checker takes the chunks in order, with what the
// comparison found. A file read like this is read at the speed of the
// machine's memory, not of one core's copy loop.
#ifndef SEQCHK_SEQCHK_CHECK_READAHEAD_H
#define SEQCHK_SEQCHK_CHECK_READAHEAD_H

#include "masters/ExpectedStream.h"
#include "platform/PageBuffer.h"
#include "platform/Stream.h"
#include "seqchk/check/ChunkChecker.h"
#include "seqchk/check/Piece.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Seqchk {

class TReadAhead {
public:
  static constexpr std::size_t ChunkSize = 512 * 1024;

  struct TChunk {
    TPiece Piece; // with what the comparison found
    std::int32_t Error = 0;
    bool Short = false; // fewer bytes than asked for: the file ends here
  };

  // Reads Stream from file offset From on, where input offset Done
  // stands, up to input offset Limit (if any); compares with Expected,
  // or lets Chunks judge each chunk where it is given.
  TReadAhead(Rtl::TStream &Stream, std::uint64_t From, std::uint64_t Done,
             std::optional<std::uint64_t> Limit,
             const Masters::TExpectedStream &Expected,
             const TChunkChecker *Chunks = nullptr);
  ~TReadAhead();
  TReadAhead(const TReadAhead &) = delete;
  TReadAhead &operator=(const TReadAhead &) = delete;

  // The next chunk in order (Count 0 and no error: the limit is reached).
  // Its bytes stay until the next call.
  TChunk Take();

  // The number of threads for this machine.
  static unsigned Threads();

  // From now on the chunks are compared with the stream Shift on from
  // their offset (the input slipped by that much at damaged places); those
  // under way keep the shift they began with.
  void SetShift(std::uint64_t Shift) noexcept {
    FShift.store(Shift, std::memory_order_relaxed);
  }

private:
  struct TSlot {
    Rtl::TPageBuffer Buffer{ChunkSize};
    TChunk Got;
  };
  void Work(unsigned Worker);
  // Compares the chunk read at input offset At with the stream.
  void Compare(TPiece &Piece, std::uint64_t At) const;
  // A shift near Shift at which the 32 bytes read at input offset At are
  // in step.
  std::optional<std::uint64_t> NearShift(const unsigned char *Bytes,
                                         std::uint64_t At,
                                         std::uint64_t Shift) const;
  // Where the bytes from Low on are in step, at stream position At for
  // the piece's first byte, to the end: the clean tail.
  std::size_t CleanTail(const TPiece &Got, std::size_t Low,
                        std::uint64_t At) const;
  TSlot &SlotOf(std::uint64_t K) noexcept;

  Rtl::TStream &FStream;
  std::uint64_t FFrom, FDone;
  std::optional<std::uint64_t> FLimit;
  const Masters::TExpectedStream &FExpected;
  const TChunkChecker *FChunks;
  unsigned FWorkers;
  std::vector<TSlot> FSlots; // two a worker
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::vector<bool> FReady;    // by slot: its chunk is in
  std::uint64_t FNext = 0;     // the chunk the checker takes next
  std::uint64_t FLast = ~0ull; // no chunk past a short one is read
  bool FStop = false;
  std::atomic<std::uint64_t> FShift{0};
  std::vector<std::thread> FThreads;
};

} // namespace Seqchk

#endif
