// The check of a PRBS: the input's pieces, in order, through the lock that
// follows the sequence bit by bit.
#include "seqchk/check/Check.h"

#include "PrbsArrivals.h"
#include "Reader.h"
#include "seqchk/check/PrbsChunks.h"
#include "seqchk/prbs/PrbsLock.h"

namespace Seqchk {

namespace {
// The progress samples: how far the reader got, the errored bytes
// settled so far as the places, and the time without a lock as an open
// place.
class TPrbsWatch final : public TReadWatch {
public:
  TPrbsWatch(TCheckEvents &Events, const TPrbsLock &Lock) noexcept
      : FEvents(Events), FLock(Lock) {}
  void Started(std::int64_t Now) override {
    HuntSince = Now;
    FEvents.Started(Now);
  }
  void Read(std::int64_t Now, std::uint64_t Total) override {
    TProgressSample Sample{Now, Total};
    Sample.Places = FLock.Figures().ErroredBytes;
    Sample.InPlace = FLock.Unlocked();
    Sample.PlaceSince = HuntSince;
    FEvents.Progress(Sample);
  }
  // The clock when the latest hunt for a lock began.
  std::int64_t HuntSince = 0;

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
  // What the lock tells is timed by the latest read that brought bytes:
  // what it settles once the input has ended came before that end.
  std::int64_t Latest = 0;
  Lock.OnBitErrors = [&](const TBitErrors &Errors) {
    Events.BitErrors(Errors, Latest);
  };
  std::optional<TPrbsArrivals> Arrivals;
  if (Options.Arrivals)
    Arrivals.emplace(Lock, Events);
  Lock.OnSyncLost = [&] {
    if (Arrivals)
      Arrivals->Lost();
    Watch.HuntSince = Latest;
    Events.SyncLost(Latest);
  };
  Lock.KnownAt = [&](std::uint64_t Offset) { return Chunks.KnownAt(Offset); };
  Lock.ErrorsAt = [&](std::uint64_t Offset) { return Chunks.ErrorsAt(Offset); };
  // Each lock that came after unlocked bits tells how long they lasted.
  std::uint64_t Locks = 0;
  const auto Relocked = [&] {
    const TPrbsFigures &F = Lock.Figures();
    if (Lock.Locks() != Locks && Lock.Locked()) {
      Locks = Lock.Locks();
      if (F.SyncLosses > 0 || F.UnlockedBits > 0)
        Events.Unlocked(Watch.HuntSince, Latest);
    }
  };
  TDelivery Got;
  for (;;) {
    if ((Got = Input.Next()).End != TEnd::Data)
      break;
    Latest = Input.Clock();
    const bool WasLocked = Lock.Locked();
    if (Arrivals)
      Arrivals->Before();
    Lock.Feed(Got.Piece.Bytes, Got.Piece.Count, Got.Piece.Same);
    if (!WasLocked && Lock.Locked())
      Chunks.Found(Lock.Figures().Found);
    Relocked();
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
  if (!Lock.Locked() && Lock.Figures().UnlockedBits > 0)
    Events.Unlocked(Watch.HuntSince, Latest);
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
