#include "ReadAhead.h"

#include <algorithm>

namespace Seqchk {

namespace {
constexpr unsigned SlotsPerWorker = 2;
} // namespace

TReadAhead::TReadAhead(Rtl::TStream &Stream, std::uint64_t From,
                       std::uint64_t Done, std::optional<std::uint64_t> Limit,
                       const TChunkCompare &Compare, unsigned Threads)
    : FStream(Stream), FFrom(From), FDone(Done), FLimit(Limit),
      FCompare(Compare),
      FWorkers(Threads > 0 ? Threads : Rtl::System().PositionalReaders()),
      FBuffers(FWorkers * SlotsPerWorker * ChunkSize),
      FSlots(std::make_unique<TSlot[]>(FWorkers * SlotsPerWorker)),
      FSlotCount(FWorkers * SlotsPerWorker),
      FFreed(std::make_unique<TSignal[]>(FWorkers)) {
  // Large pages: a fault for every 4 KiB of the slots is system time that
  // a plain reader of the file would not spend twice over.
  Rtl::System().AdviseRandomAccess(FBuffers.Data(), FBuffers.Size());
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

void TReadAhead::TSignal::Set(std::uint64_t To) noexcept {
  Value.store(To);
  if (Sleepers.load() > 0) {
    // Under the lock, so that a thread between its last look and its
    // sleep is not woken before it sleeps. One thread waits on each.
    const std::lock_guard<std::mutex> Lock(Mutex);
    Woken.notify_one();
  }
}

TReadAhead::TSlot &TReadAhead::SlotOf(std::uint64_t K) noexcept {
  // Worker K mod W, and its slots in turn.
  return FSlots[static_cast<std::size_t>(K % FWorkers * SlotsPerWorker +
                                         K / FWorkers % SlotsPerWorker)];
}

unsigned char *TReadAhead::BufferOf(const TSlot &Slot) const noexcept {
  return FBuffers.Data() +
         static_cast<std::size_t>(&Slot - FSlots.get()) * ChunkSize;
}

TReadAhead::TChunk TReadAhead::Take() {
  if (FNext > 0) {
    // The chunk handed out last is done with: its slot is free again.
    FFreed[static_cast<std::size_t>((FNext - 1) % FWorkers)].Set(FNext);
  }
  TSlot &Slot = SlotOf(FNext);
  Slot.Holds.WaitFor([&](std::uint64_t Holds) { return Holds == FNext + 1; });
  ++FNext;
  return Slot.Got;
}

void TReadAhead::Work(unsigned Worker) {
  for (std::uint64_t K = Worker;; K += FWorkers) {
    // The slot is free once the checker has gone past its last chunk.
    FFreed[Worker].WaitFor(
        [&](std::uint64_t Below) { return Below + FSlotCount > K; });
    if (FStop.load() || K > FLast.load())
      return;
    TSlot &Slot = SlotOf(K);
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
    Slot.Got = Got;
    Slot.Holds.Set(K + 1);
    if (Ends)
      return;
  }
}

} // namespace Seqchk
