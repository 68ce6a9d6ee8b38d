#include "ReadAhead.h"

#include <algorithm>

namespace Seqchk {

namespace {
constexpr unsigned SlotsPerWorker = 2;
} // namespace

unsigned TReadAhead::Threads() {
  // Two at least, so a read and a comparison always overlap; more than
  // four gain nothing once memory is the limit.
  return std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
}

TReadAhead::TReadAhead(Rtl::TStream &Stream, std::uint64_t From,
                       std::uint64_t Done, std::optional<std::uint64_t> Limit,
                       const Masters::TExpectedStream &Expected,
                       const TChunkChecker *Chunks)
    : FStream(Stream), FFrom(From), FDone(Done), FLimit(Limit),
      FExpected(Expected), FChunks(Chunks), FWorkers(Threads()),
      FSlots(FWorkers * SlotsPerWorker), FReady(FSlots.size(), false) {
  for (unsigned W = 0; W < FWorkers; ++W)
    FThreads.emplace_back([this, W] { Work(W); });
}

TReadAhead::~TReadAhead() {
  {
    const std::lock_guard<std::mutex> Lock(FMutex);
    FStop = true;
  }
  FChanged.notify_all();
  for (std::thread &T : FThreads)
    T.join();
}

TReadAhead::TSlot &TReadAhead::SlotOf(std::uint64_t K) noexcept {
  // Worker K mod W, and its slots in turn.
  return FSlots[static_cast<std::size_t>(K % FWorkers * SlotsPerWorker +
                                         K / FWorkers % SlotsPerWorker)];
}

TReadAhead::TChunk TReadAhead::Take() {
  std::unique_lock<std::mutex> Lock(FMutex);
  TSlot &Slot = SlotOf(FNext);
  const std::size_t Index = static_cast<std::size_t>(&Slot - FSlots.data());
  if (FNext > 0) {
    // The chunk handed out last is done with: its slot is free again.
    TSlot &Before = SlotOf(FNext - 1);
    FReady[static_cast<std::size_t>(&Before - FSlots.data())] = false;
    FChanged.notify_all();
  }
  FChanged.wait(Lock, [&] { return FReady[Index]; });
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
    Piece.CleanFrom = Piece.Count;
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
    TSlot &Slot = SlotOf(K);
    const std::size_t Index = static_cast<std::size_t>(&Slot - FSlots.data());
    {
      // The slot is free once the checker has gone past its last chunk.
      std::unique_lock<std::mutex> Lock(FMutex);
      FChanged.wait(Lock, [&] {
        return FStop || K > FLast ||
               (!FReady[Index] && K < FNext + FSlots.size());
      });
      if (FStop || K > FLast)
        return;
    }
    const std::uint64_t At = FDone + K * ChunkSize;
    std::size_t Want = ChunkSize;
    if (FLimit)
      Want = static_cast<std::size_t>(
          std::min<std::uint64_t>(Want, *FLimit > At ? *FLimit - At : 0));
    TChunk Got;
    TPiece &Piece = Got.Piece;
    Piece.Bytes = Slot.Buffer.Data();
    if (Want > 0) {
      const Rtl::TReadResult Read =
          FStream.ReadAt(Slot.Buffer.Data(), Want, FFrom + K * ChunkSize);
      Piece.Count = Read.Count;
      Got.Error = Read.Error;
      Got.Short = !Read.Error && Read.Count < Want;
      if (FChunks)
        FChunks->Check(Piece, At);
      else
        Compare(Piece, At);
    }
    const bool Ends = Want == 0 || Got.Error || Got.Short;
    {
      const std::lock_guard<std::mutex> Lock(FMutex);
      Slot.Got = Got;
      FReady[Index] = true;
      if (Ends)
        FLast = std::min(FLast, K);
    }
    FChanged.notify_all();
    if (Ends)
      return;
  }
}

} // namespace Seqchk
