// The check: one loop over any expected stream, strict or going on past
// every difference.
#include "seqchk/check/Check.h"

#include "Reader.h"
#include "masters/NumberedStream.h"
#include "masters/RepeatedMaster.h"
#include "masters/RepeatedStream.h"
#include "platform/Error.h"
#include "seqchk/keep/Ledger.h"
#include "seqchk/keep/Sources.h"
#include "seqchk/keep/Tracker.h"

#include <algorithm>
#include <bit>
#include <concepts>
#include <new>

namespace Seqchk {

// The result for a read that stopped the check, Total bytes in, which
// stood for Reached bytes of the stream.
TCheckResult Stopped(const TDelivery &D, std::uint64_t Total,
                     std::uint64_t Reached, const TCheckOptions &Options) {
  TCheckResult R;
  R.Total = Total;
  R.Reached = Reached;
  R.AtInputEnd = D.End == TEnd::End || D.End == TEnd::Failed;
  switch (D.End) {
  case TEnd::Data:
  case TEnd::Limit:
    R.Outcome = TOutcome::Verified;
    break;
  case TEnd::End:
    R.Outcome = Options.Size && Reached < *Options.Size ? TOutcome::EndedEarly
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
  // The sending failed as the input ended: the failure is told, unless
  // what came back falls short of what was sent (CompareWithSent).
  if (D.Halted)
    R.Outcome = TOutcome::SendFailed;
  return R;
}

namespace {

// What the check's loop asks of the tracker that goes on past differences.
template <class T>
concept PlaceTracker = requires(T &Tracker, const TPiece &Piece,
                                std::int64_t Clock) {
  Tracker.Feed(Piece, Clock);
  Tracker.Settle(Clock);
  Tracker.Finish(Clock);
  { Tracker.Shift() } -> std::convertible_to<std::uint64_t>;
  { Tracker.Total() } -> std::convertible_to<std::uint64_t>;
  { Tracker.Position() } -> std::convertible_to<std::uint64_t>;
  { Tracker.Places() } -> std::convertible_to<std::uint64_t>;
  { Tracker.Sums() } -> std::convertible_to<TPlace>;
  { Tracker.InPlace() } -> std::convertible_to<bool>;
  { Tracker.PlaceSince() } -> std::convertible_to<std::int64_t>;
};
static_assert(PlaceTracker<TTracker>);

// The check's progress samples, from what the reader tells and what the
// tracker (if any) holds.
class TWatch final : public TReadWatch {
public:
  explicit TWatch(TCheckEvents &Events) noexcept : FEvents(Events) {}
  void Follow(const TTracker *Tracker) noexcept { FTracker = Tracker; }
  void Started(std::int64_t Now) override { FEvents.Started(Now); }
  void Read(std::int64_t Now, std::uint64_t Total) override {
    TProgressSample Sample{Now, Total};
    if (FTracker) {
      Sample.Places = FTracker->Places();
      Sample.InPlace = FTracker->InPlace();
      Sample.PlaceSince = FTracker->PlaceSince();
    }
    FEvents.Progress(Sample);
  }

private:
  TCheckEvents &FEvents;
  const TTracker *FTracker = nullptr;
};

// Where the master comes from: made in advance (Known), or the input's
// first Length bytes; Done once it is in.
struct TMasterSlot {
  unsigned char *Data;
  std::size_t Length;
  std::function<void()> Done;
};

// Fills the master, from the input or as it is known. Returns the result
// that ends the check when that fails.
std::optional<TCheckResult> ReadMaster(TReader &Input, const TMasterSlot &Slot,
                                       const TCheckOptions &Options) {
  if (Options.KnownMaster) {
    if (auto Error = Options.KnownMaster(Slot.Data)) {
      TCheckResult R;
      R.Outcome = TOutcome::MasterUnusable;
      R.MasterError = std::move(Error);
      R.InMaster = true;
      return R;
    }
    Slot.Done();
    return std::nullopt;
  }
  for (std::size_t Have = 0; Have < Slot.Length;) {
    const TDelivery Got = Input.NextInto(Slot.Data + Have, Slot.Length - Have);
    if (Got.End != TEnd::Data) {
      TCheckResult R = Stopped(Got, Have, Have, Options);
      if (R.Outcome == TOutcome::Verified || R.Outcome == TOutcome::EndedEarly)
        R.Outcome = TOutcome::MasterShort;
      R.InMaster = true;
      R.Ended = Input.Clock();
      return R;
    }
    if (Got.Piece.Bytes != Slot.Data + Have)
      std::copy_n(Got.Piece.Bytes, Got.Piece.Count, Slot.Data + Have);
    Have += Got.Piece.Count;
  }
  Slot.Done();
  return std::nullopt;
}

// The bytes around a mismatch: what the stream has from there, and what
// the input has, read on for a moment where the rest is not at hand.
void KeepDump(TReader &Input, const unsigned char *Expected, const TPiece &Rest,
              TCheckResult &R) {
  constexpr std::size_t Shown = 16;
  constexpr int MostWaitMs = 200;
  R.Expected.assign(reinterpret_cast<const char *>(Expected), Shown);
  R.Received.assign(reinterpret_cast<const char *>(Rest.Bytes),
                    std::min(Rest.Count, Shown));
  while (R.Received.size() < Shown) {
    const TDelivery More = Input.Peek(Shown - R.Received.size(), MostWaitMs);
    if (More.End != TEnd::Data)
      break;
    R.Received.append(reinterpret_cast<const char *>(More.Piece.Bytes),
                      More.Piece.Count);
  }
}

// Stops at the first difference from the stream.
TCheckResult VerifyStrictly(TReader &Input,
                            const Masters::TExpectedStream &Expected,
                            const TCheckOptions &Options,
                            TCheckEvents &Events) {
  for (;;) {
    const std::uint64_t Total = Input.Total();
    const TDelivery Got = Input.Next();
    if (Got.End != TEnd::Data) {
      TCheckResult R = Stopped(Got, Total, Total, Options);
      R.Ended = Input.Clock();
      return R;
    }
    // In step, byte j stands for stream position j; what the reader
    // compared already is not compared again.
    const TPiece &P = Got.Piece;
    const std::size_t Same =
        P.Same +
        Expected.Match(P.Bytes + P.Same, P.Count - P.Same, Total + P.Same);
    if (Options.Arrivals)
      Events.Arrived(
          {Input.Clock(), Input.Reads(), Total + P.Count, Same == P.Count});
    if (Same < P.Count) {
      TCheckResult R;
      R.Outcome = TOutcome::Mismatch;
      R.Total = R.MismatchAt = Total + Same;
      R.Ended = Input.Clock();
      unsigned char Bytes[16];
      Expected.Fill(R.MismatchAt, Bytes, sizeof Bytes);
      R.MismatchBits = static_cast<std::uint32_t>(
          std::popcount(static_cast<unsigned>(P.Bytes[Same] ^ Bytes[0])));
      if (Options.Dump)
        KeepDump(Input, Bytes, P.After(Same), R);
      return R;
    }
  }
}

// Goes on past every difference and tells each damaged place as soon as
// it is known.
// Where the check stood when its events had seen enough: the bytes up to
// the end of the last place told (or as far as the input was read), and
// the places told.
struct TEnough {
  std::uint64_t Total = 0;
  std::uint64_t Places = 0;
  TPlace Sums;
};

template <PlaceTracker TTracking>
TCheckResult KeepGoing(TReader &Input, TTracking &Tracker, TCheckEvents &Events,
                       const TCheckOptions &Options) {
  std::optional<TEnough> Enough;
  TEnough Told;
  Tracker.OnPlace = [&](const TPlace &Place, const TPlaceView &View) {
    if (Enough)
      return;
    if (Events.Enough()) {
      // A read made enough: the run ends where this place begins.
      Enough = Told;
      Enough->Total = Place.Offset;
      return;
    }
    ++Told.Places;
    AddCounts(Told.Sums, Place);
    Told.Total = Place.Offset + View.Length;
    Events.Place(Place, Told.Places, View);
    if (Events.Enough())
      Enough = Told;
  };
  if (Options.LongPlaceBytes)
    Tracker.OnLongBytes = [&](const TPlaceBytes &Bytes) {
      Events.PlaceBytes(Bytes);
    };
  const std::optional<std::uint64_t> Size =
      Options.SizeOfStream() ? Options.Size : std::nullopt;
  // With the stream's size: the input has stood for its last byte.
  const auto StreamOver = [&] {
    if (Tracker.InPlace() && Tracker.Position() >= *Size) {
      // Extra bytes may have taken the place past the stream's end: its
      // last windows may still bring it back in step short of that.
      Tracker.Settle(Input.Clock());
      if (Tracker.InPlace())
        return true;
    }
    return Tracker.Position() >= *Size;
  };
  TDelivery Got;
  for (;;) {
    if (Size && StreamOver()) {
      Got.End = TEnd::Limit;
      break;
    }
    const std::size_t Max =
        Size ? static_cast<std::size_t>(std::min<std::uint64_t>(
                   SIZE_MAX, *Size - Tracker.Position()))
             : SIZE_MAX;
    if ((Got = Input.Next(Max, Size.has_value())).End != TEnd::Data)
      break;
    Tracker.Feed(Got.Piece, Input.Clock());
    if (Options.Arrivals)
      Events.Arrived(
          {Input.Clock(), Input.Reads(),
           Options.KnownMaster ? Tracker.Position() : Tracker.Total(),
           !Tracker.InPlace()});
    // What is read ahead from now on is compared where the input now is.
    Input.SetShift(Tracker.Shift());
    if (!Enough && Events.Enough()) {
      Enough = Told;
      Enough->Total = Tracker.Total();
    }
    if (Enough)
      break;
  }
  // A place still open runs to where the input stops.
  Tracker.Finish(Input.Clock());
  TCheckResult R = Stopped(
      Got, Tracker.Total(),
      Options.KnownMaster ? Tracker.Position() : Tracker.Total(), Options);
  R.Ended = Input.Clock();
  R.Places = Tracker.Places();
  R.Sums = Tracker.Sums();
  if (R.Outcome == TOutcome::Verified && R.Places > 0)
    R.Outcome = TOutcome::Damaged;
  if (Enough) {
    R.Outcome = TOutcome::Stopped;
    R.Total = R.Reached = Enough->Total;
    R.Places = Enough->Places;
    R.Sums = Enough->Sums;
    R.AtInputEnd = false;
  }
  return R;
}

// The check over Expected, whose master Slot says where to put; Track
// makes the tracker for -keep, the first byte it is fed at offset Start.
template <class TMakeTracker>
TCheckResult Check(Rtl::TStream &Stream,
                   const Masters::TExpectedStream &Expected,
                   const TMasterSlot &Slot, TMakeTracker &&Track,
                   const TCheckOptions &Options, TCheckEvents &Events) {
  TWatch Watch(Events);
  TReader Input(Stream, Options, Watch);
  if (auto Ended = ReadMaster(Input, Slot, Options))
    return *Ended;
  Input.ReadAhead(Expected);
  TCheckResult R;
  try {
    if (Options.Keep) {
      const std::unique_ptr<TTracker> Tracker = Track(Input.Total());
      Watch.Follow(Tracker.get());
      R = KeepGoing(Input, *Tracker, Events, Options);
      Watch.Follow(nullptr);
    } else {
      R = VerifyStrictly(Input, Expected, Options, Events);
    }
  } catch (const std::bad_alloc &) {
    // The index of the master or of the blocks round a place, or a long
    // place, did not fit in memory.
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

} // namespace

TCheckResult VerifySequence(Rtl::TStream &Stream, std::int32_t Count,
                            const TCheckOptions &Options,
                            TCheckEvents &Events) {
  // The streams exist before the reader, whose threads compare with them
  // until it goes, and before the first read, so a count too large for
  // memory fails before anything is consumed.
  if (Options.Prbs)
    return VerifyPrbs(Stream, Options, Events);
  const auto Length = static_cast<std::size_t>(Count);
  if (Options.Numbered) {
    Masters::TNumberedStream Numbered(Length, Options.NumberedKey);
    const TMasterSlot Slot{Numbered.Master(), Numbered.MasterLength(), [] {}};
    // Under Keep the ledger follows which positions came in.
    const std::uint64_t End =
        Options.SizeOfStream() ? *Options.Size : UINT64_MAX;
    TLedger Ledger(End);
    const TSources Sources(Numbered);
    TCheckResult R = Check(
        Stream, Numbered, Slot,
        [&](std::uint64_t) {
          std::unique_ptr<TTracker> Tracker = NumberedTracker(Numbered);
          Tracker->Record(Ledger, Sources);
          return Tracker;
        },
        Options, Events);
    if (Options.Keep)
      R.Stream = Ledger.Figures(End != UINT64_MAX);
    return R;
  }
  Masters::TRepeatedMaster Pattern(Length);
  const Masters::TRepeatedStream Repeated(Pattern);
  const TMasterSlot Slot{Pattern.Data(), Length, [&] { Pattern.Repeat(); }};
  return Check(
      Stream, Repeated, Slot,
      [&](std::uint64_t Start) { return RepeatedTracker(Repeated, Start); },
      Options, Events);
}

void CompareWithSent(TCheckResult &Result, std::uint64_t Sent) noexcept {
  // A far end that hangs up ends the input and fails the writes at once;
  // what was sent and never came back is what the run has to tell.
  if (Result.AtInputEnd && Result.Outcome != TOutcome::MasterShort &&
      Result.Reached < Sent)
    Result.Outcome = TOutcome::InputEnded;
}

} // namespace Seqchk
