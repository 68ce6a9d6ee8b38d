// The check of a PRBS: the input's pieces, in order, through the lock that
// follows the sequence bit by bit.
#include "seqchk/check/Check.h"

#include "PrbsArrivals.h"
#include "Reader.h"
#include "seqchk/prbs/PrbsChunks.h"
#include "seqchk/prbs/PrbsLock.h"

namespace Seqchk {

namespace {
// The progress samples: how far the reader got, and the errored bytes
// settled so far as the places.
class TPrbsWatch final : public TReadWatch {
public:
  TPrbsWatch(TCheckEvents &Events, const TPrbsLock &Lock) noexcept
      : FEvents(Events), FLock(Lock) {}
  void Started(std::int64_t Now) override { FEvents.Started(Now); }
  void Read(std::int64_t Now, std::uint64_t Total) override {
    TProgressSample Sample{Now, Total};
    Sample.Places = FLock.Figures().ErroredBytes;
    FEvents.Progress(Sample);
  }

private:
  TCheckEvents &FEvents;
  const TPrbsLock &FLock;
};
} // namespace

TCheckResult VerifyPrbs(Rtl::TStream &Stream, const TCheckOptions &Options,
                        TCheckEvents &Events) {
  const Masters::TPrbsChoice &Choice = *Options.Prbs;
  TPrbsLock Lock(Choice, !Options.Keep);
  TPrbsChunks Chunks(Choice);
  const Masters::TPrbsStream Expected(Choice.Variant, 0);
  TPrbsWatch Watch(Events, Lock);
  TReader Input(Stream, Options, Watch);
  Input.ReadAhead(Expected, &Chunks);
  Lock.OnBitErrors = [&](const TBitErrors &Errors) {
    Events.BitErrors(Errors, Input.Clock());
  };
  std::optional<TPrbsArrivals> Arrivals;
  if (Options.Arrivals)
    Arrivals.emplace(Lock, Events);
  Lock.OnSyncLost = [&] {
    if (Arrivals)
      Arrivals->Lost();
    Events.SyncLost(Input.Clock());
  };
  Lock.KnownAt = [&](std::uint64_t Offset) { return Chunks.KnownAt(Offset); };
  TDelivery Got;
  for (;;) {
    if ((Got = Input.Next()).End != TEnd::Data)
      break;
    const bool WasLocked = Lock.Locked();
    if (Arrivals)
      Arrivals->Before();
    Lock.Feed(Got.Piece.Bytes, Got.Piece.Count, Got.Piece.Same);
    if (!WasLocked && Lock.Locked())
      Chunks.Found(Lock.Figures().Found);
    if (Arrivals)
      Arrivals->After(Input.Clock(), Input.Reads());
    if (const std::optional<std::uint64_t> At = Lock.Mismatch()) {
      if (Arrivals)
        Arrivals->Finish();
      TCheckResult R;
      R.Outcome = TOutcome::Mismatch;
      R.Total = R.Reached = R.MismatchAt = *At;
      R.MismatchBits = 1;
      R.Ended = Input.Clock();
      return R;
    }
    // The events have seen enough (a limit broke): the run ends with the
    // read that broke it.
    if (Events.Enough())
      break;
  }
  Lock.Finish();
  if (Arrivals)
    Arrivals->Finish();
  TCheckResult R = Stopped(Got, Lock.Total(), Lock.Total(), Options);
  R.Ended = Input.Clock();
  const TPrbsFigures &F = Lock.Figures();
  R.Prbs = F;
  if (Got.End == TEnd::Data) {
    R.Outcome = TOutcome::Stopped;
    R.AtInputEnd = false;
  } else if (R.Outcome == TOutcome::Verified) {
    if (!F.Locked)
      R.Outcome = TOutcome::NotLocked;
    else if (F.BitErrors > 0 || F.SyncLosses > 0 || F.UnlockedBits > 0)
      R.Outcome = TOutcome::Damaged;
  }
  return R;
}

} // namespace Seqchk
