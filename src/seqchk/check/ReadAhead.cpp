#include "ReadAhead.h"

#include <algorithm>

namespace Seqchk {

namespace {
constexpr unsigned SlotsPerWorker = 2;
// How often the checker looks for its next chunk before it sleeps, while
// the chunks come fast: a fraction of a millisecond, less than a chunk's
// read takes.
constexpr int FastLooks = 1 << 18;
} // namespace

TReadAhead::TReadAhead(Rtl::TStream &Stream, std::uint64_t From,
                       std::uint64_t Done, std::optional<std::uint64_t> Limit,
                       const TChunkCompare &Compare, unsigned Threads)
    : FStream(Stream), FFrom(From), FDone(Done), FLimit(Limit),
      FCompare(Compare),
      FWorkers(Threads > 0 ? Threads : Rtl::System().PositionalReaders()),
      FBuffers(FWorkers * SlotsPerWorker * ChunkSize),
      FSlots(std::make_unique<TChunk[]>(FWorkers * SlotsPerWorker)),
      FSlotCount(FWorkers * SlotsPerWorker),
      FEntries(std::make_unique<TEntry[]>(FSlotCount)),
      FFreed(std::make_unique<TSignal[]>(FWorkers)),
      FDoneWith(std::make_unique<std::uint64_t[]>(FWorkers)), FAwake(FWorkers) {
  // The slots stay in small pages: a large page is cleared by whichever
  // worker touches it first while the others that share it wait, which
  // cost more than the small faults it saves.
  for (unsigned W = 0; W < FWorkers; ++W)
    FThreads.emplace_back([this, W] { Work(W); });
}

TReadAhead::~TReadAhead() {
  FStop.store(true);
  // Past every chunk: whoever waits for a slot looks up and sees the stop.
  for (unsigned W = 0; W < FWorkers; ++W)
    FFreed[W].Set(~0ull / 2);
  for (std::thread &T : FThreads)
    T.join();
}

void TReadAhead::TSignal::WakeIfDue() noexcept {
  if (Sleepers.load() > 0 && Value.load() >= WakeAt.load()) {
    // A thread between its last look and its sleep holds the lock: taken
    // and let go, it is asleep, and the waking finds it. Woken after the
    // lock is let go, it does not wake only to wait for the lock.
    { const std::lock_guard<std::mutex> Lock(Mutex); }
    Woken.notify_one();
  }
}

unsigned char *TReadAhead::BufferOf(std::size_t Slot) const noexcept {
  return FBuffers.Data() + Slot * ChunkSize;
}

TReadAhead::TChunk TReadAhead::Take() {
  if (FNext > 0) {
    // The chunk handed out last is done with: its slot is free again.
    const std::size_t Worker =
        FEntries[static_cast<std::size_t>((FNext - 1) % FSlotCount)].Slot /
        SlotsPerWorker;
    FFreed[Worker].Store(++FDoneWith[Worker]);
    // After the store: a worker that goes to sleep after this look wakes
    // the others after it stopped counting itself awake, and sees it.
    if (FAwake.load() == 0)
      FFreed[Worker].WakeIfDue();
  }
  TEntry &Entry = FEntries[static_cast<std::size_t>(FNext % FSlotCount)];
  // Nothing is in the entry past this chunk before it is done with.
  FFast = !Entry.Holds.WaitFor(FNext + 1, FNext + 1,
                               FFast ? FastLooks : TSignal::SpinLooks);
  ++FNext;
  return FSlots[Entry.Slot];
}

void TReadAhead::WakeOthers(unsigned Worker) {
  for (unsigned W = 0; W < FWorkers; ++W)
    if (W != Worker)
      FFreed[W].WakeIfDue();
}

void TReadAhead::WaitForSlot(unsigned Worker, std::uint64_t Least,
                             std::uint64_t Until) {
  TSignal &Freed = FFreed[Worker];
  if (Freed.Spin(Least))
    return;
  // Not awake from here on: whatever the checker freed before it looked
  // at the count is woken here, and what it frees after, by itself.
  FAwake.fetch_sub(1);
  WakeOthers(Worker);
  Freed.Sleep(Least, Until);
  FAwake.fetch_add(1);
  WakeOthers(Worker);
}

void TReadAhead::Leave(unsigned Worker) {
  FAwake.fetch_sub(1);
  WakeOthers(Worker);
}

void TReadAhead::Work(unsigned Worker) {
  for (std::uint64_t Fill = 0;; ++Fill) {
    // The slot is free once the checker is done with what it held.
    // A worker that has to sleep for it sleeps until all its slots are
    // free: a waking costs the checker a system call.
    WaitForSlot(Worker, Fill >= SlotsPerWorker ? Fill + 1 - SlotsPerWorker : 0,
                Fill);
    if (FStop.load())
      return Leave(Worker);
    const std::uint64_t K = FTaken.fetch_add(1);
    if (K > FLast.load())
      return Leave(Worker);
    const std::size_t Slot = Worker * SlotsPerWorker + Fill % SlotsPerWorker;
    const std::uint64_t At = FDone + K * ChunkSize;
    std::size_t Want = ChunkSize;
    if (FLimit)
      Want = static_cast<std::size_t>(
          std::min<std::uint64_t>(Want, *FLimit > At ? *FLimit - At : 0));
    TChunk Got;
    TPiece &Piece = Got.Piece;
    Piece.Bytes = BufferOf(Slot);
    if (Want > 0) {
      const Rtl::TReadResult Read =
          FStream.ReadAt(BufferOf(Slot), Want, FFrom + K * ChunkSize);
      Piece.Count = Read.Count;
      Got.Error = Read.Error;
      Got.Short = !Read.Error && Read.Count < Want;
      FCompare.Compare(Piece, At, FShift.load(std::memory_order_relaxed));
    }
    const bool Ends = Want == 0 || Got.Error || Got.Short;
    if (Ends)
      for (std::uint64_t Last = FLast.load();
           K < Last && !FLast.compare_exchange_weak(Last, K);)
        ;
    FSlots[Slot] = Got;
    TEntry &Entry = FEntries[static_cast<std::size_t>(K % FSlotCount)];
    Entry.Slot = Slot;
    Entry.Holds.Set(K + 1);
    if (Ends)
      return Leave(Worker);
    WakeOthers(Worker);
  }
}

} // namespace Seqchk
