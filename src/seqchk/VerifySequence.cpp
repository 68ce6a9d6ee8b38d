#include "seqchk/Check.h"

#include "masters/RepeatedMaster.h"
#include "platform/Error.h"
#include "seqchk/DamageTracker.h"
#include "seqchk/Reader.h"

#include <algorithm>
#include <bit>
#include <new>

namespace Seqchk {

namespace {
// The result for a read that stopped the check, Total bytes in.
TCheckResult Stopped(const TDelivery &D, std::uint64_t Total,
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
  }
  return R;
}

// Reads the master sequence into Pattern, or makes the known one. Returns
// the result that ends the check when that fails.
std::optional<TCheckResult> ReadMaster(TReader &Input,
                                       Masters::TRepeatedMaster &Pattern,
                                       const TCheckOptions &Options) {
  const std::size_t Length = Pattern.Length();
  if (Options.KnownMaster) {
    if (auto Error = Options.KnownMaster(Pattern.Data())) {
      TCheckResult R;
      R.Outcome = TOutcome::MasterUnusable;
      R.MasterError = std::move(Error);
      R.InMaster = true;
      return R;
    }
    Pattern.Repeat();
    return std::nullopt;
  }
  for (std::size_t Have = 0; Have < Length;) {
    const TDelivery Got = Input.Next(Length - Have);
    if (Got.End != TEnd::Data) {
      TCheckResult R = Stopped(Got, Have, Options);
      if (R.Outcome == TOutcome::Verified || R.Outcome == TOutcome::EndedEarly)
        R.Outcome = TOutcome::MasterShort;
      R.InMaster = true;
      R.Ended = Input.Clock();
      return R;
    }
    std::copy_n(Got.Bytes, Got.Count, Pattern.Data() + Have);
    Have += Got.Count;
  }
  Pattern.Repeat();
  return std::nullopt;
}

// The bytes around a mismatch: what the master has from there, and what
// the input has, read on for a moment where the rest is not at hand.
void KeepDump(TReader &Input, const unsigned char *Master,
              const unsigned char *Bytes, std::size_t Count, TCheckResult &R) {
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

// Stops at the first difference.
TCheckResult VerifyStrictly(TReader &Input,
                            const Masters::TRepeatedMaster &Pattern,
                            const TCheckOptions &Options) {
  for (;;) {
    const std::uint64_t Total = Input.Total();
    const TDelivery Got = Input.Next();
    if (Got.End != TEnd::Data) {
      TCheckResult R = Stopped(Got, Total, Options);
      R.Ended = Input.Clock();
      return R;
    }
    // In step, byte j stands for master byte j mod Count; what the reader
    // compared already is not compared again.
    std::size_t Phase =
        static_cast<std::size_t>((Total + Got.Same) % Pattern.Length());
    const std::size_t Same =
        Got.Same +
        Pattern.Match(Got.Bytes + Got.Same, Got.Count - Got.Same, Phase);
    if (Same < Got.Count) {
      TCheckResult R;
      R.Outcome = TOutcome::Mismatch;
      R.Total = R.MismatchAt = Total + Same;
      R.Ended = Input.Clock();
      const unsigned char *Master = Pattern.Data() + Phase;
      R.MismatchBits = static_cast<std::uint32_t>(
          std::popcount(static_cast<unsigned>(Got.Bytes[Same] ^ *Master)));
      if (Options.Dump)
        KeepDump(Input, Master, Got.Bytes + Same, Got.Count - Same, R);
      return R;
    }
  }
}

// Goes on past every difference and tells each damaged place as soon as
// it is known.
TCheckResult VerifyKeeping(TReader &Input,
                           const Masters::TRepeatedMaster &Pattern,
                           const TCheckOptions &Options, TCheckEvents &Events) {
  TDamageTracker Tracker(Pattern, Input.Total());
  Tracker.OnPlace = [&](const TPlace &Place, const TPlaceView &View) {
    Input.Places = Tracker.Places();
    Events.Place(Place, Tracker.Places(), View);
  };
  TDelivery Got;
  while ((Got = Input.Next()).End == TEnd::Data) {
    Tracker.Clock = Input.Clock();
    // A shift of the repeated master is a phase, less than its length.
    Tracker.Feed(Got.Bytes, Got.Count, Got.Same, Got.CleanFrom,
                 static_cast<std::size_t>(Got.Shift));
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
} // namespace

TCheckResult VerifySequence(Rtl::TStream &Stream, std::int32_t Count,
                            const TCheckOptions &Options,
                            TCheckEvents &Events) {
  // The buffers exist before the first read, so a count too large for
  // memory fails before anything is consumed.
  Masters::TRepeatedMaster Pattern(static_cast<std::size_t>(Count));
  // Before the reader, whose threads compare with it until it goes.
  const TRepeatedInStep InStep(Pattern);
  TReader Input(Stream, Options, Events);
  if (auto Ended = ReadMaster(Input, Pattern, Options))
    return *Ended;
  Input.ReadAhead(InStep);
  TCheckResult R;
  try {
    R = Options.Keep ? VerifyKeeping(Input, Pattern, Options, Events)
                     : VerifyStrictly(Input, Pattern, Options);
  } catch (const std::bad_alloc &) {
    // The index of the master, or a long place, did not fit in memory.
    throw Rtl::EOutOfMemory();
  }
  // With a known master nothing has come in for it: an empty input is as
  // short as a master can be.
  if (Options.KnownMaster && R.Total == 0 &&
      (R.Outcome == TOutcome::Verified || R.Outcome == TOutcome::EndedEarly)) {
    R.Outcome = TOutcome::MasterShort;
    R.InMaster = true;
  }
  return R;
}

} // namespace Seqchk
