// The check's reader: the input in pieces, as the options say. It stops at
// -size, waits at most -timeout for data, keeps the status up to date while
// it waits, and sees an interruption at once. A disk file is read ahead
// on several threads once the master is known (ReadAhead.h).
#ifndef SEQCHK_SEQCHK_CHECK_READER_H
#define SEQCHK_SEQCHK_CHECK_READER_H

#include "platform/PageBuffer.h"
#include "platform/Stream.h"
#include "seqchk/check/Check.h"
#include "seqchk/check/InStep.h"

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
  const unsigned char *Bytes = nullptr;
  std::size_t Count = 0;
  TEnd End = TEnd::Data;
  std::int32_t Error = 0;
  // The first Same bytes, and those from CleanFrom on, are known to equal
  // the master at the phase of their input offset (modulo Count): they
  // were compared where they were read.
  std::size_t Same = 0;
  std::size_t CleanFrom = SIZE_MAX;
  // ...at that phase plus Shift.
  std::uint64_t Shift = 0;
};

class TReadAhead;

class TReader {
public:
  // What one read asks for: many blocks at a time (a system call per
  // block is what makes a naive checker slow), a multiple of the page
  // size, and small enough to stay in the processor's cache.
  static constexpr std::size_t ReadSize = 256 * 1024;

  // Stream and Events must outlive the reader.
  TReader(Rtl::TStream &Stream, const TCheckOptions &Options,
          TCheckEvents &Events);
  ~TReader();
  TReader(const TReader &) = delete;
  TReader &operator=(const TReader &) = delete;

  // The next bytes of the input, at most Max of them, or why there are
  // none. The bytes stay valid until the next call. A piece left over
  // from one read comes before the next read is made.
  TDelivery Next(std::size_t Max = SIZE_MAX);
  // The same, for a last look past the end of the check: what comes within
  // about WaitMs milliseconds, else an end.
  TDelivery Peek(std::size_t Max, int WaitMs);

  // The master is known: from here on a disk file is read ahead, and
  // compared with InStep where it is read.
  void ReadAhead(const TInStep &InStep);
  // The input is in step Shift phases on from its offset's: what is read
  // ahead from now on is compared there.
  void SetShift(std::uint64_t Shift) noexcept;

  // Bytes delivered so far.
  std::uint64_t Total() const noexcept { return FTotal; }
  // The clock when the latest read returned or the latest wait ended
  // (with Progress).
  std::int64_t Clock() const noexcept { return FClock; }
  // Damaged places so far, and the open one, for the status.
  std::uint64_t Places = 0;
  bool InPlace = false;
  std::int64_t PlaceSince = 0;

private:
  TDelivery Read();
  TEnd Wait();
  // Interrupted or Halted when the run is to stop now, else Data.
  TEnd Stopping() const;
  // Reads the clock and tells the progress, Total bytes in.
  void Sample(std::uint64_t Total);

  Rtl::TStream &FStream;
  const TCheckOptions &FOptions;
  TCheckEvents &FEvents;
  bool FWait;
  Rtl::TPageBuffer FBuffer;
  std::uint64_t FTotal = 0;
  bool FStarted = false;
  std::int64_t FClock = 0;
  // What is left of the latest read.
  const unsigned char *FLeft = nullptr;
  std::size_t FLeftCount = 0;
  std::size_t FLeftSame = 0;
  std::size_t FLeftClean = SIZE_MAX; // from the start of FLeft
  std::uint64_t FLeftShift = 0;
  // Reading ahead: from this file offset, where this input offset stands.
  std::unique_ptr<TReadAhead> FAhead;
  std::uint64_t FAheadFrom = 0;
  std::uint64_t FAheadDone = 0;
  bool FAheadEnded = false; // its last chunk is out; reads go on in order
  // How the input stopped, once it has: asked again, it says the same.
  std::optional<TDelivery> FStopped;
};

} // namespace Seqchk

#endif
