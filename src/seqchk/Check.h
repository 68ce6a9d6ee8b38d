// The check itself: what it needs, what it tells while it runs, and what
// it returns. It writes nothing; the report turns all of this into lines.
#ifndef SEQCHK_SEQCHK_CHECK_H
#define SEQCHK_SEQCHK_CHECK_H

#include "masters/MasterFile.h"
#include "platform/Stream.h"

#include <cstdint>
#include <functional>
#include <optional>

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

// Fills the Count bytes of a master known in advance; says why it could
// not.
using TFillMaster =
    std::function<std::optional<Masters::TMasterFileError>(unsigned char *)>;

struct TCheckOptions {
  // The master, before anything is read; without it the master is the
  // input's first Count bytes. With it the input is checked from its first
  // byte on, and an input shorter than Count is a last, shorter block.
  TFillMaster KnownMaster;
  // Go on past differences and tell every damaged place.
  bool Keep = false;
  // Read at most Size bytes; an input that ends sooner is a difference.
  std::optional<std::uint64_t> Size;
  // A read that waits this long (seconds; 0: for ever) is a failure.
  int TimeoutSeconds = 0;
  // Tell the progress of the check, once a read and while a read waits.
  bool Progress = false;
  // An interruption stops the check, which says how far it got.
  bool Interruptible = false;
};

// How far the check has got, for a live status.
struct TProgressSample {
  std::int64_t Now = 0; // the system's monotonic clock, nanoseconds
  std::uint64_t Total = 0;
  std::uint64_t Places = 0;
};

// What the check tells as it goes, in input order.
class TCheckEvents {
public:
  virtual ~TCheckEvents() = default;
  // A damaged place has ended; Number counts from 1.
  virtual void Place(const TPlace & /*Place*/, std::uint64_t /*Number*/) {}
  virtual void Progress(const TProgressSample & /*Sample*/) {}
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
  Interrupted     // the user stopped the check
};

struct TCheckResult {
  TOutcome Outcome = TOutcome::Verified;
  std::uint64_t Total = 0;      // bytes read (up to the difference)
  std::uint64_t MismatchAt = 0; // offset of the first difference
  std::int32_t Error = 0;       // the system's code of a failed read
  std::optional<Masters::TMasterFileError> MasterError;
  // The check stopped while the master came in (Keep has nothing to sum
  // up then, bar an interruption).
  bool InMaster = false;
  // With Keep: the damaged places and their sums.
  std::uint64_t Places = 0;
  TPlace Sums;
};

// Checks that Stream holds its master sequence (Count >= 1) over and over,
// ending in a whole or partial repetition. Every outcome equals that of the
// plain rule "byte j must equal master byte j mod Count", applied to the
// bytes in the order they arrive, however the stream splits them. Raises
// EOutOfMemory when its buffers do not fit (before anything is read) or,
// with Keep, when the index of the master or a long place does not; what
// the events raise passes through.
TCheckResult VerifySequence(Rtl::TStream &Stream, std::int32_t Count,
                            const TCheckOptions &Options, TCheckEvents &Events);

} // namespace Seqchk

#endif
