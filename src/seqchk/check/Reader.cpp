#include "Reader.h"

#include "ReadAhead.h"
#include "platform/System.h"

#include <algorithm>

namespace Seqchk {

namespace {
// While a read waits, the status is brought up to date and interruptions
// are looked for this often.
constexpr int WaitSliceMs = 250;
constexpr std::int64_t NanosecondsPerSecond = 1000000000;

TDelivery Ending(TEnd End, std::int32_t Error = 0) {
  TDelivery D;
  D.End = End;
  D.Error = Error;
  return D;
}
} // namespace

TReader::TReader(Rtl::TStream &Stream, const TCheckOptions &Options,
                 TReadWatch &Watch)
    : FStream(Stream), FOptions(Options), FWatch(Watch),
      // A disk file is never waited for: one call less a request.
      FWait(Stream.MayWait() && (Options.TimeoutSeconds > 0 ||
                                 Options.Progress || Options.Interruptible)),
      FTimed(Options.Progress || Options.Arrivals),
      // Where -size is the stream's, the check says when it is over.
      FSize(Options.SizeOfStream() ? std::nullopt : Options.Size),
      FBuffer(ReadSize) {}

TReader::~TReader() {
  // The file is left where reading it in order would have left it.
  if (FAhead && !FAheadEnded)
    FStream.Seek(FAheadFrom + (FTotal + FLeft.Count - FAheadDone));
}

void TReader::ReadAhead(const Masters::TExpectedStream &Expected,
                        const TChunkCompare *Own) {
  std::uint64_t At = 0;
  if (FStopped || !FStream.Position(At))
    return;
  FAheadFrom = At;
  FAheadDone = FTotal + FLeft.Count;
  // A stream that judges its chunks its own way brings its comparison.
  if (!Own)
    FCompare = std::make_unique<TStreamCompare>(Expected);
  FAhead = std::make_unique<TReadAhead>(FStream, At, FAheadDone, FSize,
                                        Own ? *Own : *FCompare,
                                        FOptions.ReadThreads);
}

void TReader::SetShift(std::uint64_t Shift) noexcept {
  if (FAhead)
    FAhead->SetShift(Shift);
}

TDelivery TReader::Next(std::size_t Max, bool Ask) {
  if (FStopped)
    return *FStopped;
  if (FLeft.Count == 0) {
    const TDelivery Got = Read(Ask ? Max : SIZE_MAX);
    if (Got.End != TEnd::Data) {
      FStopped = Got;
      return Got;
    }
    FLeft = Got.Piece;
  }
  const std::size_t Part = std::min(Max, FLeft.Count);
  TDelivery Piece;
  Piece.Piece = FLeft.Front(Part);
  FLeft = FLeft.After(Part);
  FTotal += Part;
  return Piece;
}

TDelivery TReader::NextInto(unsigned char *Into, std::size_t Max) {
  if (FStopped || FLeft.Count > 0 || FAhead ||
      Max < ReadSize - static_cast<std::size_t>(FTotal % ReadSize))
    return Next(Max);
  const TDelivery Got = Read(Max, Into);
  if (Got.End != TEnd::Data)
    FStopped = Got;
  else
    FTotal += Got.Piece.Count;
  return Got;
}

TDelivery TReader::Peek(std::size_t Max, int WaitMs) {
  if (FLeft.Count == 0 && !FStopped && FStream.MayWait() &&
      FStream.WaitForData(WaitMs) != Rtl::TWaitResult::Ready)
    return Ending(TEnd::End);
  return Next(Max);
}

void TReader::Sample(std::uint64_t Total) {
  FClock = Rtl::System().MonotonicNanoseconds();
  if (FOptions.Progress)
    FWatch.Read(FClock, Total);
}

TDelivery TReader::Read(std::size_t Most, unsigned char *Into) {
  Rtl::TSystem &Sys = Rtl::System();
  if (!FStarted) {
    FStarted = true;
    if (FOptions.Reading)
      FOptions.Reading();
    if (FOptions.Progress) {
      FClock = Sys.MonotonicNanoseconds();
      FWatch.Started(FClock);
    }
  }
  if (FAheadEnded)
    FAhead.reset(); // its last chunk is done with now
  if (FAhead) {
    const TReadAhead::TChunk Chunk = FAhead->Take();
    const std::size_t Count = Chunk.Piece.Count;
    if (Chunk.Short) {
      // The file ended inside the chunk, or seemed to: what follows is
      // read in order from there, as a reader in order would have.
      FStream.Seek(FAheadFrom + (FTotal - FAheadDone) + Count);
      FAheadEnded = true;
    }
    if (const TEnd Stop = Stopping(); Stop != TEnd::Data)
      return Ending(Stop);
    if (Chunk.Error)
      return Ending(TEnd::Failed, Chunk.Error);
    if (Count == 0 && !Chunk.Short)
      return Ending(TEnd::Limit);
    if (FTimed)
      Sample(FTotal + Count);
    if (Count == 0)
      return Ending(TEnd::End);
    ++FReads;
    TDelivery Got;
    Got.Piece = Chunk.Piece;
    return Got;
  }
  // Reads end on ReadSize boundaries of the input, so after the first few
  // every request is page-aligned in the file and in memory.
  std::size_t Want =
      std::min(Most, ReadSize - static_cast<std::size_t>(FTotal % ReadSize));
  if (FSize) {
    if (FTotal >= *FSize)
      return Ending(TEnd::Limit);
    Want = static_cast<std::size_t>(
        std::min<std::uint64_t>(Want, *FSize - FTotal));
  }
  if (FWait) {
    const TEnd Waited = Wait();
    if (Waited == TEnd::Halted)
      return HaltedEnding();
    if (Waited != TEnd::Data)
      return Ending(Waited);
  }
  if (!Into)
    Into = FBuffer.Data();
  const Rtl::TReadResult Read = FStream.Read(Into, Want);
  // A hang-up fails the sending's writes and ends the input at once: where
  // the read shows the input's end, that end is what is told.
  const TEnd Stop = Stopping();
  const bool Over = Read.Error != 0 || Read.Count == 0;
  if (Stop == TEnd::Interrupted || (Stop == TEnd::Halted && !Over))
    return Ending(Stop);
  TDelivery Got;
  Got.Halted = Stop == TEnd::Halted;
  if (Read.Error) {
    Got.End = TEnd::Failed;
    Got.Error = Read.Error;
    return Got;
  }
  if (FTimed)
    Sample(FTotal + Read.Count);
  if (Read.Count == 0) {
    Got.End = TEnd::End;
    return Got;
  }
  ++FReads;
  Got.Piece.Bytes = Into;
  Got.Piece.Count = Read.Count;
  return Got;
}

TDelivery TReader::HaltedEnding() {
  // Only what the input has to say at once is looked at: a hang-up ends
  // it at the moment the writes fail, and a byte read here is not checked.
  TDelivery Got = Ending(TEnd::Halted);
  if (FStream.WaitForData(0) != Rtl::TWaitResult::Ready)
    return Got;
  const Rtl::TReadResult Read = FStream.Read(FBuffer.Data(), 1);
  if (Read.Error == 0 && Read.Count > 0)
    return Got;
  Got.End = Read.Error ? TEnd::Failed : TEnd::End;
  Got.Error = Read.Error;
  Got.Halted = true;
  return Got;
}

TEnd TReader::Stopping() const {
  if (FOptions.Interruptible && Rtl::System().Interrupted())
    return TEnd::Interrupted;
  if (FOptions.Stop && FOptions.Stop->load(std::memory_order_relaxed))
    return TEnd::Interrupted;
  if (FOptions.Halt && FOptions.Halt->load(std::memory_order_relaxed))
    return TEnd::Halted;
  return TEnd::Data;
}

TEnd TReader::Wait() {
  Rtl::TSystem &Sys = Rtl::System();
  const std::int64_t Start = Sys.MonotonicNanoseconds();
  const std::int64_t Limit =
      static_cast<std::int64_t>(FOptions.TimeoutSeconds) * NanosecondsPerSecond;
  for (;;) {
    if (const TEnd Stop = Stopping(); Stop != TEnd::Data)
      return Stop;
    int Slice = WaitSliceMs;
    const std::int64_t Now = Sys.MonotonicNanoseconds();
    if (FOptions.Progress)
      FClock = Now;
    if (Limit > 0) {
      const std::int64_t Left = Limit - (Now - Start);
      if (Left <= 0)
        return TEnd::TimedOut;
      Slice = static_cast<int>(
          std::min<std::int64_t>(Slice, (Left + 999999) / 1000000));
    }
    switch (FStream.WaitForData(Slice)) {
    case Rtl::TWaitResult::Ready:
      return TEnd::Data;
    case Rtl::TWaitResult::Interrupted:
      if (FOptions.Interruptible)
        return TEnd::Interrupted;
      break;
    case Rtl::TWaitResult::TimedOut:
      break;
    }
    if (FOptions.Progress)
      Sample(FTotal);
  }
}

} // namespace Seqchk
