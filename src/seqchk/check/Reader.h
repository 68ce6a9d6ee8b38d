// The check's reader: the input in pieces, as the options say. It stops at
// -size (where that is the input's size), waits at most -timeout for data,
// keeps the status up to date while it waits, and sees an interruption at
// once. A disk file is read ahead
// on several threads once the master is known (ReadAhead.h).
#ifndef SEQCHK_SEQCHK_CHECK_READER_H
#define SEQCHK_SEQCHK_CHECK_READER_H

#include "masters/ExpectedStream.h"
#include "platform/PageBuffer.h"
#include "platform/Stream.h"
#include "seqchk/contract/Check.h"
#include "seqchk/contract/Piece.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace Seqchk {

// How a piece of input came, or why none did.
enum class TEnd {
  Data,        // bytes arrived
  End,         // the input ended
  Limit,       // -size bytes have been read
  Failed,      // the read failed with Error
  TimedOut,    // nothing came for -timeout seconds
  Interrupted, // the user interrupted the run
  Halted       // the check was stopped from another thread
};

struct TDelivery {
  TEnd End = TEnd::Data;
  std::int32_t Error = 0;
  TPiece Piece; // with End Data
  // With End or Failed: the check had been stopped from another thread
  // as well, and the input was found at its end when it was.
  bool Halted = false;
};

// What the reader tells as it reads: the clock when the first read is
// asked for, and how far it has got (Total bytes in) whenever a read
// returns or a wait goes on; with Progress only. The check makes its
// progress samples from these.
class TReadWatch {
public:
  virtual ~TReadWatch() = default;
  virtual void Started(std::int64_t Now) = 0;
  virtual void Read(std::int64_t Now, std::uint64_t Total) = 0;
};

class TChunkCompare;
class TReadAhead;

// The result for a read that stopped the check, Total bytes in, which
// stood for Reached bytes of the stream.
TCheckResult Stopped(const TDelivery &D, std::uint64_t Total,
                     std::uint64_t Reached, const TCheckOptions &Options);

class TReader {
public:
  // What one read asks for: many blocks at a time (a system call per
  // block is what makes a naive checker slow), a multiple of the page
  // size, and small enough to stay in the processor's cache.
  static constexpr std::size_t ReadSize = 256 * 1024;

  // Stream and Watch must outlive the reader.
  TReader(Rtl::TStream &Stream, const TCheckOptions &Options,
          TReadWatch &Watch);
  ~TReader();
  TReader(const TReader &) = delete;
  TReader &operator=(const TReader &) = delete;

  // The next bytes of the input, at most Max of them, or why there are
  // none. The bytes stay valid until the next call. A piece left over
  // from one read comes before the next read is made; with Ask, a read
  // asks the input for no more than Max bytes either (a line delivers
  // nothing past what was sent, so asking for more would only wait).
  TDelivery Next(std::size_t Max = SIZE_MAX, bool Ask = false);
  // The same, where a read that fits in the Max bytes at Into is made
  // there: a large master is read in place, not copied after its read.
  // The reads asked for are those Next asks for.
  TDelivery NextInto(unsigned char *Into, std::size_t Max);
  // The same, for a last look past the end of the check: what comes within
  // about WaitMs milliseconds, else an end.
  TDelivery Peek(std::size_t Max, int WaitMs);

  // The master is known: from here on a disk file is read ahead, and
  // compared with the expected stream where it is read (or by Own, where
  // the stream judges its chunks its own way; it must outlive the reader).
  void ReadAhead(const Masters::TExpectedStream &Expected,
                 const TChunkCompare *Own = nullptr);
  // The input is in step Shift positions on from its offset: what is read
  // ahead from now on is compared there.
  void SetShift(std::uint64_t Shift) noexcept;

  // Bytes delivered so far, and the reads that brought them.
  std::uint64_t Total() const noexcept { return FTotal; }
  std::uint64_t Reads() const noexcept { return FReads; }
  // The clock when the latest read returned (with Progress or Arrivals)
  // or the latest wait ended (with Progress).
  std::int64_t Clock() const noexcept { return FClock; }

private:
  TDelivery Read(std::size_t Most, unsigned char *Into = nullptr);
  TEnd Wait();
  // The check was stopped from another thread: how the input stands at
  // that moment, Halted unless it has ended too.
  TDelivery HaltedEnding();
  // Interrupted or Halted when the run is to stop now, else Data.
  TEnd Stopping() const;
  // Reads the clock and tells how far the input is, Total bytes in.
  void Sample(std::uint64_t Total);

  Rtl::TStream &FStream;
  const TCheckOptions &FOptions;
  TReadWatch &FWatch;
  bool FWait;
  bool FTimed;                        // the clock is read when a read returns
  std::optional<std::uint64_t> FSize; // the input's size, if it is known
  Rtl::TPageBuffer FBuffer;
  std::uint64_t FTotal = 0;
  std::uint64_t FReads = 0;
  bool FStarted = false;
  std::int64_t FClock = 0;
  TPiece FLeft; // what is left of the latest read
  // Reading ahead: how its threads compare the chunks; from this file
  // offset, where this input offset stands.
  std::unique_ptr<TChunkCompare> FCompare;
  std::unique_ptr<TReadAhead> FAhead;
  std::uint64_t FAheadFrom = 0;
  std::uint64_t FAheadDone = 0;
  bool FAheadEnded = false; // its last chunk is out; reads go on in order
  // How the input stopped, once it has: asked again, it says the same.
  std::optional<TDelivery> FStopped;
};

} // namespace Seqchk

#endif
