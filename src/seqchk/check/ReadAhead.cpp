#include "ReadAhead.h"

#include <algorithm>

namespace Seqchk {

namespace {
constexpr unsigned SlotsPerWorker = 2;
} // namespace

TReadAhead::TReadAhead(Rtl::TStream &Stream, std::uint64_t From,
                       std::uint64_t Done, std::optional<std::uint64_t> Limit,
                       const Masters::TExpectedStream &Expected,
                       unsigned Threads)
    : FStream(Stream), FFrom(From), FDone(Done), FLimit(Limit),
      FExpected(Expected),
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
  Value.store(To, std::memory_order_release);
  Changes.fetch_add(1, std::memory_order_release);
  Changes.notify_one(); // one thread waits on each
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
    FFreed[(FNext - 1) % FWorkers].Set(FNext);
  }
  TSlot &Slot = SlotOf(FNext);
  Slot.Holds.WaitFor([&](std::uint64_t Holds) { return Holds == FNext + 1; });
  ++FNext;
  return Slot.Got;
}

void TReadAhead::Compare(TPiece &Piece, std::uint64_t At) const {
  // The chunk is compared at the shift last told, and where its first or
  // last bytes are out of step there (the input slipped in the chunk, or
  // before it after the shift was told), at a nearby shift that fits
  // them: so that a slip costs the checker no more than a flipped byte
  // does. A wrong guess costs nothing but the guess, for the checker only
  // takes what was compared at the shift where it is.
  constexpr std::size_t Ends = 32;
  Piece.Shift = FShift.load(std::memory_order_relaxed);
  Piece.Same = FExpected.Match(Piece.Bytes, Piece.Count, At + Piece.Shift);
  if (Piece.Same == Piece.Count) {
    // Clean from its first byte: a checker that comes to it inside a
    // place, and is back in step at this shift a few bytes in, takes the
    // rest as it is instead of comparing it again.
    Piece.CleanFrom = 0;
    Piece.CleanShift = Piece.Shift;
    return;
  }
  if (Piece.Same < Ends && Piece.Count >= 2 * Ends)
    if (const auto Head = NearShift(Piece.Bytes, At, Piece.Shift)) {
      Piece.Shift = *Head;
      Piece.Same = FExpected.Match(Piece.Bytes, Piece.Count, At + *Head);
    }
  Piece.CleanShift = Piece.Shift;
  Piece.CleanFrom = CleanTail(Piece, Piece.Same, At + Piece.Shift);
  if (Piece.CleanFrom < Piece.Count || Piece.Count < 2 * Ends)
    return;
  const std::size_t Last = Piece.Count - Ends;
  if (const auto Tail = NearShift(Piece.Bytes + Last, At + Last, Piece.Shift)) {
    Piece.CleanShift = *Tail;
    Piece.CleanFrom = CleanTail(Piece, 0, At + *Tail);
  }
}

std::optional<std::uint64_t> TReadAhead::NearShift(const unsigned char *Bytes,
                                                   std::uint64_t At,
                                                   std::uint64_t Shift) const {
  // Slips of up to this many bytes either way, the smallest first.
  constexpr std::size_t Size = 32;
  constexpr std::uint64_t Reach = 256;
  for (std::uint64_t D = 1; D <= Reach; ++D) {
    if (FExpected.Match(Bytes, Size, At + Shift - D) == Size)
      return Shift - D;
    if (FExpected.Match(Bytes, Size, At + Shift + D) == Size)
      return Shift + D;
  }
  return std::nullopt;
}

std::size_t TReadAhead::CleanTail(const TPiece &Got, std::size_t Low,
                                  std::uint64_t At) const {
  // Back from the end, a block at a time, to the last difference: a
  // damaged place seldom takes a whole chunk, and the checker need not
  // compare what follows it again.
  constexpr std::size_t Block = 4096;
  for (std::size_t End = Got.Count; End > Low;) {
    const std::size_t From = std::max(Low, End - std::min(End, Block));
    if (FExpected.Match(Got.Bytes + From, End - From, At + From) ==
        End - From) {
      End = From;
      continue;
    }
    for (std::size_t I = End; I-- > From;)
      if (FExpected.Match(Got.Bytes + I, 1, At + I) == 0)
        return I + 1;
  }
  return Low;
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
      Compare(Piece, At);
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
