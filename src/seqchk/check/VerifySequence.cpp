#include "seqchk/check/Check.h"

#include "masters/RepeatedMaster.h"
#include "platform/Error.h"
#include "seqchk/check/Reader.h"
#include "seqchk/check/VerifyParts.h"
#include "seqchk/keep/DamageTracker.h"

#include <algorithm>
#include <bit>
#include <new>

namespace Seqchk {

namespace {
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

} // namespace

TCheckResult VerifyStrictly(TReader &Input, const TInStep &InStep,
                            const TCheckOptions &Options) {
  for (;;) {
    const std::uint64_t Total = Input.Total();
    const TDelivery Got = Input.Next();
    if (Got.End != TEnd::Data) {
      TCheckResult R = Stopped(Got, Total, Options);
      R.Ended = Input.Clock();
      return R;
    }
    // In step, byte j stands for stream position j; what the reader
    // compared already is not compared again.
    const std::size_t Same =
        Got.Same + InStep.Match(Got.Bytes + Got.Same, Got.Count - Got.Same,
                                Total + Got.Same);
    if (Same < Got.Count) {
      TCheckResult R;
      R.Outcome = TOutcome::Mismatch;
      R.Total = R.MismatchAt = Total + Same;
      R.Ended = Input.Clock();
      unsigned char Expected[16];
      InStep.Fill(R.MismatchAt, Expected, sizeof Expected);
      R.MismatchBits = static_cast<std::uint32_t>(
          std::popcount(static_cast<unsigned>(Got.Bytes[Same] ^ Expected[0])));
      if (Options.Dump)
        KeepDump(Input, Expected, Got.Bytes + Same, Got.Count - Same, R);
      return R;
    }
  }
}

TCheckResult VerifySequence(Rtl::TStream &Stream, std::int32_t Count,
                            const TCheckOptions &Options,
                            TCheckEvents &Events) {
  if (Options.Numbered)
    return VerifyNumbered(Stream, Count, Options, Events);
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
    if (Options.Keep) {
      TDamageTracker Tracker(Pattern, Input.Total());
      R = KeepGoing(Input, Tracker, Options, Events);
    } else {
      R = VerifyStrictly(Input, InStep, Options);
    }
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
