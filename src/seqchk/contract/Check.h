// What the check needs, what it tells while it runs, and what it returns:
// the one shape shared by the check, the parts it calls on (the tracker,
// the ledger) and those that consume its events (the reports, the limits,
// the latency). It writes nothing; the report turns all of this into lines.
#ifndef SEQCHK_SEQCHK_CONTRACT_CHECK_H
#define SEQCHK_SEQCHK_CONTRACT_CHECK_H

#include "masters/ExpectedStream.h"
#include "masters/MasterFile.h"
#include "masters/Prbs.h"
#include "platform/Stream.h"
#include "seqchk/prbs/PrbsFigures.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Seqchk {

// One damaged place: from Offset, where the input first differs, to where
// it is back in step (or to its end).
struct TPlace {
  std::uint64_t Offset = 0;
  std::uint64_t Changed = 0; // bytes that differ from what they stand for
  std::uint64_t Bits = 0;    // bits that differ in those bytes
  std::uint64_t Missing = 0;
  std::uint64_t Extra = 0;
};

// A + B, or the most a count holds where that would wrap: a few jumps
// of 2^63 would otherwise start a sum again from 0.
inline std::uint64_t SaturatingAdd(std::uint64_t A, std::uint64_t B) noexcept {
  const std::uint64_t Sum = A + B;
  return Sum < A ? UINT64_MAX : Sum;
}

// Adds the counts of Place to Sums, a sum of places; each stops at
// 2^64 - 1.
inline void AddCounts(TPlace &Sums, const TPlace &Place) noexcept {
  Sums.Changed = SaturatingAdd(Sums.Changed, Place.Changed);
  Sums.Bits = SaturatingAdd(Sums.Bits, Place.Bits);
  Sums.Missing = SaturatingAdd(Sums.Missing, Place.Missing);
  Sums.Extra = SaturatingAdd(Sums.Extra, Place.Extra);
}

// What became of the stream's positions, under numbered blocks with
// Keep: below Positions (the highest received plus one, or the stream's
// size), each was received or lost; Lost = Positions - Received.
struct TStreamFigures {
  std::uint64_t Positions = 0;
  std::uint64_t Received = 0;
  std::uint64_t Lost = 0;
  std::uint64_t OutOfOrder = 0; // first received after a higher position
  std::uint64_t Duplicated = 0; // receipts after a position's first
};

// A damaged place's bytes and times, while the place is told: what a dump
// or a diagnosis of it looks at.
struct TPlaceView {
  // The clock (MonotonicNanoseconds) when the read that brought its first
  // differing byte returned, and when the one that found the input back in
  // step (or ended the check) did; 0 without Progress.
  std::int64_t Began = 0;
  std::int64_t Ended = 0;
  // The input from the place's offset on: Kept bytes of it at hand, past
  // its end too where they were read. Whole: all Length bytes of the place
  // are among them (a long place keeps only its first few).
  const unsigned char *Input = nullptr;
  std::size_t Kept = 0;
  std::uint64_t Length = 0;
  bool Whole = false;
  // It never came back in step: it runs to where the input stopped.
  bool ToTheEnd = false;
  // What the place stands for: Expected bytes (negative when the input
  // went back) of the stream from Position on.
  std::int64_t Expected = 0;
  const Masters::TExpectedStream *Stream = nullptr;
  std::uint64_t Position = 0;

  // Byte K of what the place stands for, for any K >= 0.
  unsigned char StreamByte(std::uint64_t K) const noexcept {
    return Stream->Byte(Position + K);
  }
};

// Bytes of a damaged place too long to keep whole (its view then holds
// only its first few), as the check takes them in: Size bytes of the input
// from Offset on, standing for the stream from Position on as the place
// began (what slipped in it, its counts say). Each of the place's bytes is
// told once, in input order, and none past its end, before the place is.
struct TPlaceBytes {
  std::uint64_t Start = 0; // the place's offset
  std::uint64_t Offset = 0;
  const unsigned char *Bytes = nullptr;
  std::size_t Size = 0;
  const Masters::TExpectedStream *Stream = nullptr;
  std::uint64_t Position = 0;
};

// Fills the Count bytes of a master known in advance; says why it could
// not.
using TFillMaster =
    std::function<std::optional<Masters::TMasterFileError>(unsigned char *)>;

struct TCheckOptions {
  // The master, before anything is read; without it the master is the
  // input's first Count bytes. With it the input is checked from its first
  // byte on, and an input shorter than Count is a last, shorter block.
  TFillMaster KnownMaster;
  // The input is the stream of numbered blocks of Count bytes: KnownMaster
  // then makes its master of Count - 8 bytes, and Key is the seed (0 for a
  // master file).
  bool Numbered = false;
  std::uint64_t NumberedKey = 0;
  // The input is a PRBS, followed bit by bit from wherever it starts; no
  // master then.
  std::optional<Masters::TPrbsChoice> Prbs;
  // Go on past differences and tell every damaged place.
  bool Keep = false;
  // With Keep, tell the bytes of each place too long to keep whole as they
  // come (PlaceBytes); without it they cost nothing.
  bool LongPlaceBytes = false;
  // Read at most Size bytes; an input that ends sooner is a difference.
  // With a known master under Keep, Size is the stream's size instead:
  // the check ends once the input has stood for the stream's last byte,
  // whatever was lost or added on the way, and reads no more than that.
  std::optional<std::uint64_t> Size;
  // A read that waits this long (seconds; 0: for ever) is a failure.
  int TimeoutSeconds = 0;
  // Tell the progress of the check, once a read and while a read waits,
  // and the times of each damaged place.
  bool Progress = false;
  // Without Keep, keep up to 16 bytes from the first difference on, reading
  // on for them where that does not keep the check waiting.
  bool Dump = false;
  // An interruption stops the check, which says how far it got.
  bool Interruptible = false;
  // Called once, right before the first read is asked for.
  std::function<void()> Reading;
  // Set by another thread to stop the check (outcome SendFailed).
  const std::atomic<bool> *Halt = nullptr;
  // Tell each piece of input as it is taken in (Arrived), with the clock
  // read when its read returned.
  bool Arrivals = false;
  // Set by the events (the report) to end the check as an interruption
  // does: it says how far it got.
  const std::atomic<bool> *Stop = nullptr;
  // The threads that read a disk file ahead; 0: as many as the system
  // says gain (Rtl::TSystem::PositionalReaders).
  unsigned ReadThreads = 0;

  // Size is the size of the expected stream, not of the input.
  bool SizeOfStream() const noexcept { return Size && KnownMaster && Keep; }
};

// How far the check has got, for a live status.
struct TProgressSample {
  std::int64_t Now = 0; // the system's monotonic clock, nanoseconds
  std::uint64_t Total = 0;
  std::uint64_t Places = 0;
  // A damaged place is open, since the read that returned at PlaceSince.
  bool InPlace = false;
  std::int64_t PlaceSince = 0;
};

// A piece of input taken in: the clock when its read returned, the
// reads that brought bytes so far (a piece with the same count is the
// rest of the same read), and the bytes of the stream the input has stood
// for after it, when it ends in step.
struct TArrival {
  std::int64_t Now = 0;
  std::uint64_t Reads = 0;
  std::uint64_t Position = 0;
  bool InStep = false;
};

// What the check tells as it goes, in input order.
class TCheckEvents {
public:
  virtual ~TCheckEvents() = default;
  // The first read is asked for at the clock reading Now (with Progress).
  virtual void Started(std::int64_t /*Now*/) {}
  // A damaged place has ended; Number counts from 1.
  virtual void Place(const TPlace & /*Place*/, std::uint64_t /*Number*/,
                     const TPlaceView & /*View*/) {}
  // Bytes of a long damaged place, with LongPlaceBytes.
  virtual void PlaceBytes(const TPlaceBytes & /*Bytes*/) {}
  virtual void Progress(const TProgressSample & /*Sample*/) {}
  // Asked after each place and each read under Keep: true once whoever
  // listens has seen enough, and the check is to end (outcome Stopped)
  // where it has got to. Places found past that point are not told.
  virtual bool Enough() const { return false; }
  // With Arrivals: a piece of input was taken in.
  virtual void Arrived(const TArrival & /*Arrival*/) {}
  // A PRBS: a byte with bit errors, once the windows it lies in are
  // settled; a lost window. At: the clock of the latest read.
  virtual void BitErrors(const TBitErrors & /*Errors*/, std::int64_t /*At*/) {}
  virtual void SyncLost(std::int64_t /*At*/) {}
  // A PRBS: bits went unjudged, from the read at Began (the lost window's,
  // or the first) to the one at Ended, where the lock came back or the
  // input ended. Told once per lock that followed unlocked bits.
  virtual void Unlocked(std::int64_t /*Began*/, std::int64_t /*Ended*/) {}
};

enum class TOutcome {
  Verified,       // the input is its master repeated
  Mismatch,       // without Keep: a byte differs, at MismatchAt
  Damaged,        // with Keep: damaged places were found
  MasterShort,    // the input ended inside the master
  MasterUnusable, // the known master could not be made (MasterError)
  ReadFailed,     // a read failed with Error
  TimedOut,       // nothing came for TimeoutSeconds
  EndedEarly,     // the input ended before Size
  Interrupted,    // the user stopped the check
  SendFailed,     // the sending failed: Options.Halt was set
  InputEnded,     // the input ended before all that was sent came back
  Stopped,        // with Keep: the events had seen enough (Enough)
  NotLocked       // a PRBS: the input ended before the check locked on it
};

struct TCheckResult {
  TOutcome Outcome = TOutcome::Verified;
  std::uint64_t Total = 0; // bytes read (up to the difference)
  // The bytes of the stream the input stood for: with a known master
  // under Keep, the stream position reached; else Total.
  std::uint64_t Reached = 0;
  // The check stopped because the input ended or a read failed.
  bool AtInputEnd = false;
  std::uint64_t MismatchAt = 0; // offset of the first difference
  std::int32_t Error = 0;       // the system's code of a failed read
  std::optional<Masters::TMasterFileError> MasterError;
  // The check stopped while the master came in (Keep has nothing to sum
  // up then, bar an interruption).
  bool InMaster = false;
  // With Keep: the damaged places and their sums.
  std::uint64_t Places = 0;
  TPlace Sums;
  // With Keep under Numbered: what became of the stream's positions.
  std::optional<TStreamFigures> Stream;
  // With Progress: the clock when the last read returned.
  std::int64_t Ended = 0;
  // A mismatch: the bits in which its byte differs; with Dump, the 16
  // bytes the master has from there and up to 16 the input has.
  std::uint32_t MismatchBits = 0;
  std::string Expected;
  std::string Received;
  // A PRBS: what the check found.
  std::optional<TPrbsFigures> Prbs;
};

} // namespace Seqchk

#endif
