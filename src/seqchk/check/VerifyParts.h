// What the checks of both kinds of stream share: how a stopped read ends
// the check, the bytes of a mismatch, and going on past differences with
// a tracker of either kind.
#ifndef SEQCHK_SEQCHK_CHECK_VERIFYPARTS_H
#define SEQCHK_SEQCHK_CHECK_VERIFYPARTS_H

#include "seqchk/check/Check.h"
#include "seqchk/check/InStep.h"
#include "seqchk/check/Reader.h"

#include <algorithm>
#include <string>

namespace Seqchk {

// The result for a read that stopped the check, Total bytes in.
inline TCheckResult Stopped(const TDelivery &D, std::uint64_t Total,
                            const TCheckOptions &Options) {
  TCheckResult R;
  R.Total = Total;
  switch (D.End) {
  case TEnd::Data:
  case TEnd::Limit:
    R.Outcome = TOutcome::Verified;
    break;
  case TEnd::End:
    R.Outcome = Options.Size && Total < *Options.Size ? TOutcome::EndedEarly
                                                      : TOutcome::Verified;
    break;
  case TEnd::Failed:
    R.Outcome = TOutcome::ReadFailed;
    R.Error = D.Error;
    break;
  case TEnd::TimedOut:
    R.Outcome = TOutcome::TimedOut;
    break;
  case TEnd::Interrupted:
    R.Outcome = TOutcome::Interrupted;
    break;
  case TEnd::Halted:
    R.Outcome = TOutcome::SendFailed;
    break;
  }
  return R;
}

// The bytes around a mismatch: what the master has from there, and what
// the input has, read on for a moment where the rest is not at hand.
inline void KeepDump(TReader &Input, const unsigned char *Master,
                     const unsigned char *Bytes, std::size_t Count,
                     TCheckResult &R) {
  constexpr std::size_t Shown = 16;
  constexpr int MostWaitMs = 200;
  R.Expected.assign(reinterpret_cast<const char *>(Master), Shown);
  R.Received.assign(reinterpret_cast<const char *>(Bytes),
                    std::min(Count, Shown));
  while (R.Received.size() < Shown) {
    const TDelivery More = Input.Peek(Shown - R.Received.size(), MostWaitMs);
    if (More.End != TEnd::Data)
      break;
    R.Received.append(reinterpret_cast<const char *>(More.Bytes), More.Count);
  }
}

// Goes on past every difference and tells each damaged place as soon as
// it is known.
template <class TTracker>
TCheckResult KeepGoing(TReader &Input, TTracker &Tracker,
                       const TCheckOptions &Options, TCheckEvents &Events) {
  Tracker.OnPlace = [&](const TPlace &Place, const TPlaceView &View) {
    Input.Places = Tracker.Places();
    Events.Place(Place, Tracker.Places(), View);
  };
  TDelivery Got;
  while ((Got = Input.Next()).End == TEnd::Data) {
    Tracker.Clock = Input.Clock();
    Tracker.Feed(Got.Bytes, Got.Count, Got.Same, Got.CleanFrom, Got.Shift);
    Input.InPlace = Tracker.InPlace();
    Input.PlaceSince = Tracker.PlaceSince();
    // What is read ahead from now on is compared where the input now is.
    Input.SetShift(Tracker.Shift());
  }
  // A place still open runs to where the input stops.
  Tracker.Clock = Input.Clock();
  Tracker.Finish();
  TCheckResult R = Stopped(Got, Tracker.Total(), Options);
  R.Ended = Input.Clock();
  R.Places = Tracker.Places();
  R.Sums = Tracker.Sums();
  if (R.Outcome == TOutcome::Verified && R.Places > 0)
    R.Outcome = TOutcome::Damaged;
  return R;
}
// Stops at the first difference from the stream InStep stands for.
TCheckResult VerifyStrictly(TReader &Input, const TInStep &InStep,
                            const TCheckOptions &Options);

TCheckResult VerifyNumbered(Rtl::TStream &Stream, std::int32_t Count,
                            const TCheckOptions &Options, TCheckEvents &Events);

} // namespace Seqchk

#endif
