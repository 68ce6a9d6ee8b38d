// Writing a stream: as fast as the other side takes it, or paced to a
// rate, for as long as asked. seqgen writes its output this way, and
// seqchk the stream it sends down a line to check what comes back.
#ifndef SEQCHK_SENDING_SEND_H
#define SEQCHK_SENDING_SEND_H

#include "masters/NumberedStream.h"
#include "masters/Prbs.h"
#include "masters/RepeatedMaster.h"
#include "platform/System.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace Sending {

// One write: large enough that a pipe or a disk is kept busy with few
// system calls, small enough to stay in the cache.
inline constexpr std::size_t WriteSize = 256 * 1024;

// The Part bytes (at most WriteSize) of a stream that follow the first
// Sent.
using TSource =
    std::function<const unsigned char *(std::uint64_t Sent, std::size_t Part)>;

// Stands between a stream and the writes: the Part bytes to write after
// the first Sent written, made from Stream's bytes. Sent never goes back
// past what an earlier call asked for, and only to bytes it handed over
// that were not all written.
class TByteFilter {
public:
  virtual ~TByteFilter() = default;
  virtual const unsigned char *Bytes(const TSource &Stream, std::uint64_t Sent,
                                     std::size_t Part) = 0;
};

// Told after each write that carried bytes: the bytes written in all,
// and the clock (MonotonicNanoseconds) right before the write was made.
// No byte leaves before its write begins, while a thread held up after
// its write returns would read the clock too late: round trips from this
// moment are never shorter than they were.
class TWriteNotes {
public:
  virtual ~TWriteNotes() = default;
  virtual void Wrote(std::uint64_t Sent, std::int64_t Now) = 0;
};

struct TOutputPlan {
  std::uint64_t Size = 0; // total bytes to write
  bool Endless = true;    // no -size: until the reader goes away
  std::uint64_t Rate = 0; // bytes a second, 0: as fast as possible
  // At most this many bytes in one write (a serial line shares its handle
  // with the reads on some systems, and a write holds them up).
  std::size_t MostPerWrite = WriteSize;
  // Looked at before each write: set, the writing stops (Stopped).
  const std::atomic<bool> *Stop = nullptr;
  // The bytes written so far, for another thread to read as they go.
  std::atomic<std::uint64_t> *Written = nullptr;
  // An interruption stops the writing too (Interrupted).
  bool Interruptible = false;
  // Every stream's bytes pass through it on their way out, when given.
  TByteFilter *Filter = nullptr;
  // Told of each write, where given.
  TWriteNotes *Notes = nullptr;
  // Told after each write the bytes written so far (seqgen's metrics).
  std::function<void(std::uint64_t Sent)> Tick;
};

enum class TGenerated {
  Complete,    // all of -size is written
  ReaderGone,  // an endless run's reader went away
  WriteFailed, // a write failed (Error) after Sent bytes
  Stopped,     // Plan.Stop was set
  Interrupted  // the user interrupted the run
};

struct TGenerateResult {
  TGenerated Outcome = TGenerated::Complete;
  std::uint64_t Sent = 0;
  std::int32_t Error = 0;
};

// Under -rate: when each byte is due, counted from a start that moves on
// when the output was held up, so that a stall is never made up for with
// a burst.
class TPacer {
public:
  // Writes that take longer than this were held up by the other side.
  static constexpr std::int64_t HeldUp = 10000000;
  // How far behind its schedule the pacing may catch up.
  static constexpr std::int64_t MostCredit = 100000000;

  TPacer(std::uint64_t Rate, std::int64_t Now) noexcept
      : FRate(Rate), FOrigin(Now) {}
  // When the byte after the first Sent is due.
  std::int64_t DueAt(std::uint64_t Sent) const noexcept;
  // A write that began at Began has returned at Now, Sent bytes in all.
  void Wrote(std::uint64_t Sent, std::int64_t Began, std::int64_t Now) noexcept;

private:
  std::uint64_t FRate;
  std::int64_t FOrigin;
  std::uint64_t FBase = 0; // bytes sent by FOrigin
};

// Writes the master in Pattern (at least 1 byte, room for WriteSize more
// after any phase) repeated to Handle as Plan says; the last repetition is
// cut short.
TGenerateResult Generate(Rtl::THandle Handle, Masters::TRepeatedMaster &Pattern,
                         const TOutputPlan &Plan);
// The same for the stream of numbered blocks; the last block is cut short.
TGenerateResult Generate(Rtl::THandle Handle,
                         const Masters::TNumberedStream &Stream,
                         const TOutputPlan &Plan);
// The same for a PRBS, from its first bit on.
TGenerateResult Generate(Rtl::THandle Handle,
                         const Masters::TPrbsVariant &Variant,
                         const TOutputPlan &Plan);
// The same for any stream: Source(Sent, Part) gives the Part bytes (at
// most WriteSize) that follow the first Sent.
TGenerateResult Generate(Rtl::THandle Handle, const TSource &Source,
                         const TOutputPlan &Plan);

} // namespace Sending

#endif
