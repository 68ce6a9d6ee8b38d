// The check of the stream of numbered blocks: its master is known in
// advance, so the input is checked from its first byte on, against a
// stream that has no period.
#include "masters/NumberedStream.h"
#include "platform/Error.h"
#include "seqchk/check/InStep.h"
#include "seqchk/check/Reader.h"
#include "seqchk/check/VerifyParts.h"
#include "seqchk/keep/NumberedTracker.h"

#include <new>

namespace Seqchk {

TCheckResult VerifyNumbered(Rtl::TStream &Stream, std::int32_t Count,
                            const TCheckOptions &Options,
                            TCheckEvents &Events) {
  Masters::TNumberedStream Numbered(static_cast<std::size_t>(Count),
                                    Options.NumberedKey);
  // Before the reader, whose threads compare with it until it goes.
  const TNumberedInStep InStep(Numbered);
  TReader Input(Stream, Options, Events);
  TCheckResult R;
  if (auto Error = Options.KnownMaster(Numbered.Master())) {
    R.Outcome = TOutcome::MasterUnusable;
    R.MasterError = std::move(Error);
    R.InMaster = true;
    return R;
  }
  Input.ReadAhead(InStep);
  try {
    if (Options.Keep) {
      TNumberedTracker Tracker(Numbered);
      R = KeepGoing(Input, Tracker, Options, Events);
    } else {
      R = VerifyStrictly(Input, InStep, Options);
    }
  } catch (const std::bad_alloc &) {
    // The index of the blocks round a place did not fit in memory.
    throw Rtl::EOutOfMemory();
  }
  // Nothing has come in: an empty input is as short as a master can be.
  if (R.Total == 0 &&
      (R.Outcome == TOutcome::Verified || R.Outcome == TOutcome::EndedEarly)) {
    R.Outcome = TOutcome::MasterShort;
    R.InMaster = true;
  }
  return R;
}

} // namespace Seqchk
