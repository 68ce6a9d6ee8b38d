#include "seqchk/Seqchk.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Interrupt.h"
#include "platform/PageBuffer.h"
#include "platform/Text.h"
#include "platform/TextChannel.h"
#include "seqchk/Damage.h"
#include "seqchk/Pattern.h"
#include "seqchk/Progress.h"

#include <algorithm>
#include <cstring>

namespace Seqchk {

namespace {
// What one read asks for after the master sequence: many blocks at a time
// (a system call per block is what makes a naive checker slow), a multiple
// of the page size, and small enough that the fresh data and the pattern
// it is compared with are still in the processor's cache.
constexpr std::size_t ReadSize = 256 * 1024;

// While a read waits, the status is brought up to date and interruptions
// are looked for this often.
constexpr int WaitSliceMs = 250;

using TOffset = std::uint64_t; // totals and offsets go past 4 GiB

// How a read request ended.
enum class TEnd {
  Data,       // bytes arrived
  End,        // the input ended
  Limit,      // -size bytes have been read
  Failed,     // the read failed with Error
  TimedOut,   // nothing came for -timeout seconds
  Interrupted // the user interrupted the run
};

struct TDelivery {
  std::size_t Count = 0;
  TEnd End = TEnd::Data;
  std::int32_t Error = 0;
};

// Reads the input as the options say: up to -size bytes, waiting at most
// -timeout seconds for each delivery, with the status brought up to date.
// Without any of those a request is one plain read, as it always was.
class TInput {
public:
  TInput(Rtl::TStream &Stream, const TCheckOptions &Options)
      : FStream(Stream), FOptions(Options),
        // A disk file is never waited for: one call less a request.
        FWait((Options.TimeoutSeconds > 0 || Options.Progress ||
               Options.Interruptible) &&
              Stream.MayWait()) {}

  // Damaged places so far, for the status.
  std::uint64_t Places = 0;

  TDelivery Read(unsigned char *Buffer, std::size_t Want, TOffset Total) {
    if (FOptions.HasSize) {
      if (Total >= FOptions.Size)
        return {0, TEnd::Limit, 0};
      Want = static_cast<std::size_t>(
          std::min<TOffset>(Want, FOptions.Size - Total));
    }
    if (FWait) {
      const TEnd Waited = Wait(Total);
      if (Waited != TEnd::Data)
        return {0, Waited, 0};
    }
    const Rtl::TReadResult Got = FStream.Read(Buffer, Want);
    if (FOptions.Interruptible && Rtl::Interrupted())
      return {0, TEnd::Interrupted, 0};
    if (Got.Error)
      return {0, TEnd::Failed, Got.Error};
    if (FOptions.Progress)
      FOptions.Progress->Update(Total + Got.Count, Places);
    return {Got.Count, Got.Count ? TEnd::Data : TEnd::End, 0};
  }

private:
  // Waits until a read will not wait; TEnd::Data when it will not.
  TEnd Wait(TOffset Total) {
    const std::int64_t Start = Rtl::MonotonicNanoseconds();
    const std::int64_t Limit =
        static_cast<std::int64_t>(FOptions.TimeoutSeconds) * 1000000000;
    for (;;) {
      if (FOptions.Interruptible && Rtl::Interrupted())
        return TEnd::Interrupted;
      int Slice = WaitSliceMs;
      if (Limit > 0) {
        const std::int64_t Left = Limit - (Rtl::MonotonicNanoseconds() - Start);
        if (Left <= 0)
          return TEnd::TimedOut;
        Slice = static_cast<int>(
            std::min<std::int64_t>(Slice, (Left + 999999) / 1000000));
      }
      switch (FStream.WaitForData(Slice)) {
      case Rtl::TWaitResult::Ready:
        return TEnd::Data;
      case Rtl::TWaitResult::Interrupted:
        if (FOptions.Interruptible)
          return TEnd::Interrupted;
        break;
      case Rtl::TWaitResult::TimedOut:
        break;
      }
      if (FOptions.Progress)
        FOptions.Progress->Update(Total, Places);
    }
  }

  Rtl::TStream &FStream;
  const TCheckOptions &FOptions;
  bool FWait;
};

std::string ReadFailedText(TOffset Done, std::int32_t ErrorCode) {
  return Rtl::Format("Failed to read input after %llu characters - %s",
                     static_cast<unsigned long long>(Done),
                     Rtl::SysErrorMessage(ErrorCode).c_str());
}

// The line for a read that did not deliver: a failure, a timeout, an
// interruption, or an input shorter than -size.
std::string StopText(const TDelivery &D, TOffset Total,
                     const TCheckOptions &Options) {
  switch (D.End) {
  case TEnd::Failed:
    return ReadFailedText(Total, D.Error);
  case TEnd::TimedOut:
    return Rtl::Format(
        "Failed to read input after %llu characters - no data for %d %s",
        static_cast<unsigned long long>(Total), Options.TimeoutSeconds,
        Options.TimeoutSeconds == 1 ? "second" : "seconds");
  case TEnd::Interrupted:
    return Rtl::Format("Interrupted after %llu characters",
                       static_cast<unsigned long long>(Total));
  default:
    return Rtl::Format("Input ended after %llu characters - %llu expected",
                       static_cast<unsigned long long>(Total),
                       static_cast<unsigned long long>(Options.Size));
  }
}

// Raises the error for a delivery that stops the check without -keep.
[[noreturn]] void Stop(const TDelivery &D, TOffset Total,
                       const TCheckOptions &Options) {
  const std::string Text = StopText(D, Total, Options);
  if (D.End == TEnd::Interrupted)
    throw EInterrupted(Text, Total);
  if (D.End == TEnd::End)
    throw EDifference(Text);
  throw Rtl::Exception(Text);
}

// True when an input that ended here is shorter than -size said.
bool EndedEarly(TOffset Total, const TCheckOptions &Options) {
  return Options.HasSize && Total < Options.Size;
}

// Reads the master sequence into Pattern, or takes it as known, and
// returns the offset of the first byte still to be checked. A failure
// raises, as does an interruption (EInterrupted, with what was read).
TOffset ReadMaster(TInput &Input, TPattern &Pattern,
                   const TCheckOptions &Options) {
  const std::size_t Length = Pattern.Length();
  if (Options.KnownMaster) {
    Options.KnownMaster(Pattern.Data());
    Pattern.Repeat();
    return 0;
  }
  // Reads end on ReadSize boundaries of the input, so after the first
  // few every request is page-aligned in the file and in memory.
  std::size_t Have = 0;
  while (Have < Length) {
    const std::size_t Want =
        std::min(Length - Have, ReadSize - Have % ReadSize);
    const TDelivery Got = Input.Read(Pattern.Data() + Have, Want, Have);
    if (Got.End == TEnd::End)
      throw EDifference(Rtl::Format(
          "Failed to read master sequence - %llu characters read, %llu "
          "expected",
          static_cast<unsigned long long>(Have),
          static_cast<unsigned long long>(Length)));
    if (Got.End != TEnd::Data)
      Stop(Got, Have, Options);
    Have += Got.Count;
  }
  Pattern.Repeat();
  return Length;
}

void WriteSuccess(TOffset Total) {
  Rtl::Output().WriteLine(Rtl::Format("Successfully verified %llu characters",
                                      static_cast<unsigned long long>(Total)));
}

std::string ZeroSummary(TOffset Total) {
  return SummaryText(Total, 0, TPlace{});
}

// Goes on past every difference: each damaged place is listed as it is
// found, up to the first KeepList, and a summary ends any run that found
// damage or could not read to the end.
TVerdict VerifyKeeping(TInput &Input, TPattern &Pattern,
                       Rtl::TPageBuffer &Block, TOffset Total,
                       const TCheckOptions &Options) {
  TDamageTracker Tracker(Pattern, Total);
  Tracker.OnPlace = [&](const TPlace &Place) {
    Input.Places = Tracker.Places();
    if (Tracker.Places() <= Options.KeepList)
      Rtl::ErrOutput().WriteLine(PlaceText(Place));
    else if (Tracker.Places() == Options.KeepList + 1)
      Rtl::ErrOutput().WriteLine("Further damaged places are not listed");
  };
  const auto Summary = [&] {
    Rtl::ErrOutput().WriteLine(
        SummaryText(Tracker.Total(), Tracker.Places(), Tracker.Sums()));
  };
  for (;;) {
    const std::size_t At = static_cast<std::size_t>(Total % ReadSize);
    const TDelivery Got = Input.Read(Block.Data() + At, ReadSize - At, Total);
    if (Got.End == TEnd::Data) {
      Tracker.Feed(Block.Data() + At, Got.Count);
      Total += Got.Count;
      continue;
    }
    // A place still open runs to where the input stops.
    Tracker.Finish();
    if (Got.End == TEnd::Limit ||
        (Got.End == TEnd::End && !EndedEarly(Total, Options)))
      break;
    Rtl::ErrOutput().WriteLine(StopText(Got, Total, Options));
    Summary();
    if (Got.End == TEnd::Interrupted)
      return TVerdict::Interrupted;
    return Got.End == TEnd::End ? TVerdict::Differs : TVerdict::Failed;
  }
  if (Tracker.Places() == 0) {
    WriteSuccess(Total);
    return TVerdict::Verified;
  }
  Summary();
  return TVerdict::Differs;
}
} // namespace

// Every outcome equals that of the plain rule "byte j must equal master
// byte j mod Count", applied to the bytes in the order they arrive: only a
// read of 0 bytes ends the input, however the stream splits it, and every
// delivery is checked before the next read, so a difference is reported
// as soon as the bytes that show it are in.
TVerdict VerifySequence(Rtl::TStream &Stream, std::int32_t Count,
                        const TCheckOptions &Options) {
  const std::size_t Length = static_cast<std::size_t>(Count);
  // Both buffers exist before the first read, so a count too large for
  // memory fails before anything is consumed. Neither is cleared.
  TPattern Pattern(Length);
  Rtl::TPageBuffer Block(ReadSize);
  TInput Input(Stream, Options);
  if (Options.Keep) {
    TOffset Total = 0;
    try {
      Total = ReadMaster(Input, Pattern, Options);
    } catch (const EInterrupted &E) {
      // Interrupted while the master came in: nothing differed yet.
      Rtl::ErrOutput().WriteLine(E.Message());
      Rtl::ErrOutput().WriteLine(ZeroSummary(E.Total));
      return TVerdict::Interrupted;
    }
    return VerifyKeeping(Input, Pattern, Block, Total, Options);
  }

  TOffset Total = ReadMaster(Input, Pattern, Options);
  std::size_t Phase = 0;
  for (;;) {
    const std::size_t At = static_cast<std::size_t>(Total % ReadSize);
    const TDelivery Got = Input.Read(Block.Data() + At, ReadSize - At, Total);
    if (Got.End == TEnd::Limit ||
        (Got.End == TEnd::End && !EndedEarly(Total, Options)))
      break;
    if (Got.End != TEnd::Data)
      Stop(Got, Total, Options);
    const std::size_t Same = Pattern.Match(Block.Data() + At, Got.Count, Phase);
    if (Same < Got.Count)
      throw EDifference(
          Rtl::Format("Mismatch at %llu character",
                      static_cast<unsigned long long>(Total) + Same));
    Total += Got.Count;
  }
  WriteSuccess(Total);
  return TVerdict::Verified;
}

} // namespace Seqchk
