// Reading a disk file ahead on several threads. Each thread takes the next
// chunk no one has taken, reads it into a slot of its own at its offset
// and compares it with what the input should be where it stands in step
// (ChunkCompare.h), so the bytes are read and
// compared on the core whose cache they are in; the checker takes the
// chunks in order, with what the comparison found. A file read like this is
// read at the speed of the machine's memory, not of one core's copy loop.
#ifndef SEQCHK_SEQCHK_CHECK_READAHEAD_H
#define SEQCHK_SEQCHK_CHECK_READAHEAD_H

#include "platform/PageBuffer.h"
#include "platform/Stream.h"
#include "seqchk/check/ChunkCompare.h"
#include "seqchk/contract/Piece.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Seqchk {

class TReadAhead {
public:
  static constexpr std::size_t ChunkSize = 256 * 1024;

  struct TChunk {
    TPiece Piece; // with what the comparison found
    std::int32_t Error = 0;
    bool Short = false; // fewer bytes than asked for: the file ends here
  };

  // Reads Stream from file offset From on, where input offset Done
  // stands, up to input offset Limit (if any), on Threads threads (0: as
  // many as the system says gain); Compare compares each chunk there.
  TReadAhead(Rtl::TStream &Stream, std::uint64_t From, std::uint64_t Done,
             std::optional<std::uint64_t> Limit, const TChunkCompare &Compare,
             unsigned Threads = 0);
  ~TReadAhead();
  TReadAhead(const TReadAhead &) = delete;
  TReadAhead &operator=(const TReadAhead &) = delete;

  // The next chunk in order (Count 0 and no error: the limit is reached).
  // Its bytes stay until the next call.
  TChunk Take();

  // From now on the chunks are compared with the stream Shift on from
  // their offset (the input slipped by that much at damaged places); those
  // under way keep the shift they began with.
  void SetShift(std::uint64_t Shift) noexcept {
    FShift.store(Shift, std::memory_order_relaxed);
  }

private:
  // What one thread waits on and another changes. Each has its own lock,
  // taken only by a thread that is to sleep and by the one that wakes
  // it: a lock that all took twice a chunk, or the library's wait on an
  // atomic (which yields the processor over and over before it sleeps),
  // cost more system time than the reads.
  struct alignas(64) TSignal {
    static constexpr int SpinLooks = 1 << 12;
    std::atomic<std::uint64_t> Value{0};
    std::atomic<int> Sleepers{0};
    std::atomic<std::uint64_t> WakeAt{0}; // what a sleeper waits for
    std::mutex Mutex;
    std::condition_variable Woken;
    // Sets Value and wakes a sleeper it is enough for.
    void Set(std::uint64_t To) noexcept {
      Store(To);
      WakeIfDue();
    }
    // Sets Value and leaves the waking to WakeIfDue, which any thread may
    // call later.
    void Store(std::uint64_t To) noexcept { Value.store(To); }
    void WakeIfDue() noexcept;
    // Whether Value reaches Least within Looks looks.
    bool Spin(std::uint64_t Least, int Looks = SpinLooks) const noexcept {
      for (int Spin = 0; Spin < Looks; ++Spin)
        if (Value.load(std::memory_order_acquire) >= Least)
          return true;
      return false;
    }
    // Sleeps until Value is at least Least. Once asleep, it sleeps until
    // Value is at least Until, so that one waking brings more than one
    // step of work.
    void Sleep(std::uint64_t Least, std::uint64_t Until) {
      std::unique_lock<std::mutex> Lock(Mutex);
      WakeAt.store(Until);
      Sleepers.fetch_add(1); // before the last look: Set sees one or other
      while (Value.load() < Least)
        Woken.wait(Lock, [&] { return Value.load() >= Until; });
      Sleepers.fetch_sub(1);
    }
    // Waits until Value is at least Least; tells whether it slept. The
    // next chunk or slot is seldom more than microseconds away, so the
    // wait looks Looks times before it sleeps.
    bool WaitFor(std::uint64_t Least, std::uint64_t Until,
                 int Looks = SpinLooks) {
      if (Spin(Least, Looks))
        return false;
      Sleep(Least, Until);
      return true;
    }
  };
  // Where the checker finds a chunk: chunk K at entry K mod the slots.
  struct TEntry {
    // The number of the chunk that is in, plus 1; 0 before the first.
    TSignal Holds;
    std::size_t Slot = 0; // which slot holds it, once it is in
  };
  void Work(unsigned Worker);
  // A worker's wait for a free slot, and its leaving: either way it wakes
  // those the checker left for it to wake.
  void WaitForSlot(unsigned Worker, std::uint64_t Least, std::uint64_t Until);
  void Leave(unsigned Worker);
  void WakeOthers(unsigned Worker);
  unsigned char *BufferOf(std::size_t Slot) const noexcept;

  Rtl::TStream &FStream;
  std::uint64_t FFrom, FDone;
  std::optional<std::uint64_t> FLimit;
  const TChunkCompare &FCompare;
  unsigned FWorkers;
  // Two slots a worker, their buffers in one block, each worker filling
  // its own in turn: they stay in its core's cache, where the read copies
  // the bytes and the comparison looks at them.
  Rtl::TPageBuffer FBuffers;
  std::unique_ptr<TChunk[]> FSlots;
  std::size_t FSlotCount;
  std::unique_ptr<TEntry[]> FEntries;
  // The next chunk no worker has taken. A worker with a free slot takes
  // the next one, so a chunk that is slow to come (its thread preempted,
  // its pages far) holds up no other thread's reads, only the checker,
  // which finds the chunks after it ready. At most a chunk a slot is
  // taken and not done with, so the entries are enough.
  std::atomic<std::uint64_t> FTaken{0};
  // By worker: how many of its chunks the checker is done with, so that
  // many of its fills are free again. One apiece, so that a slot freed
  // wakes only the worker that waits for it; the checker's own count.
  std::unique_ptr<TSignal[]> FFreed;
  std::unique_ptr<std::uint64_t[]> FDoneWith;
  // Workers not asleep in WaitForSlot. A waking is a system call that
  // costs the caller microseconds, and the checker's thread is the one
  // that every worker waits for once the slots are full: while a worker
  // is awake, it wakes the others whose slots the checker freed, and the
  // checker only wakes a worker itself when none is.
  std::atomic<unsigned> FAwake{0};
  std::uint64_t FNext = 0; // the chunk the checker takes next
  // The checker's last wait ended without a sleep: the chunks come fast,
  // and the next wait looks long before it sleeps. Every worker waits for
  // the checker once the slots are full, so the moments it loses waking
  // up are lost by all; where the chunks come slowly (a file not in
  // memory) it sleeps at once, and a core is not spent looking.
  bool FFast = true;
  std::atomic<std::uint64_t> FLast{~0ull}; // no chunk past a short one is read
  std::atomic<bool> FStop{false};
  std::atomic<std::uint64_t> FShift{0};
  std::vector<std::thread> FThreads;
};

} // namespace Seqchk

#endif
