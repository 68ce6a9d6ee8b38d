#include "platform/Error.h"
#include "platform/PageBuffer.h"
#include "platform/Text.h"
#include "platform/TextChannel.h"
#include "seqchk/Seqchk.h"

#include "seqchk/Damage.h"
#include "seqchk/Pattern.h"

#include <algorithm>
#include <cstring>

namespace Seqchk {

namespace {
// What one read asks for after the master sequence: many blocks at a time
// (a system call per block is what makes a naive checker slow), a multiple
// of the page size, and small enough that the fresh data and the pattern
// it is compared with are still in the processor's cache.
constexpr std::size_t ReadSize = 256 * 1024;

using TOffset = std::int64_t; // totals and offsets go past 4 GiB

std::string ReadFailedText(TOffset Done, std::int32_t ErrorCode);

[[noreturn]] void ReadFailed(TOffset Done, std::int32_t ErrorCode) {
  throw Rtl::Exception(ReadFailedText(Done, ErrorCode));
}
} // namespace

namespace {
// Reads the master sequence into Pattern, or takes it as known, and
// returns the offset of the first byte still to be checked.
TOffset ReadMaster(Rtl::TStream &Stream, TPattern &Pattern,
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
    const Rtl::TReadResult Got = Stream.Read(Pattern.Data() + Have, Want);
    if (Got.Error)
      ReadFailed(static_cast<TOffset>(Have), Got.Error);
    if (Got.Count == 0)
      throw EDifference(Rtl::Format(
          "Failed to read master sequence - %lld characters read, %lld "
          "expected",
          static_cast<long long>(Have), static_cast<long long>(Length)));
    Have += Got.Count;
  }
  Pattern.Repeat();
  return static_cast<TOffset>(Length);
}

std::string ReadFailedText(TOffset Done, std::int32_t ErrorCode) {
  return Rtl::Format("Failed to read input after %lld characters - %s",
                     static_cast<long long>(Done),
                     Rtl::SysErrorMessage(ErrorCode).c_str());
}

void WriteSuccess(TOffset Total) {
  Rtl::Output().WriteLine(Rtl::Format("Successfully verified %lld characters",
                                      static_cast<long long>(Total)));
}

// Goes on past every difference: each damaged place is listed as it is
// found, up to the first KeepList, and a summary ends any run that found
// damage or could not read to the end.
TVerdict VerifyKeeping(Rtl::TStream &Stream, TPattern &Pattern,
                       Rtl::TPageBuffer &Block, TOffset Total,
                       const TCheckOptions &Options) {
  TDamageTracker Tracker(Pattern, static_cast<std::uint64_t>(Total));
  Tracker.OnPlace = [&](const TPlace &Place) {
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
    const std::size_t At =
        static_cast<std::size_t>(Total % static_cast<TOffset>(ReadSize));
    const Rtl::TReadResult Got = Stream.Read(Block.Data() + At, ReadSize - At);
    if (Got.Error) {
      Tracker.Finish();
      Rtl::ErrOutput().WriteLine(ReadFailedText(Total, Got.Error));
      Summary();
      return TVerdict::Failed;
    }
    if (Got.Count == 0)
      break;
    Tracker.Feed(Block.Data() + At, Got.Count);
    Total += static_cast<TOffset>(Got.Count);
  }
  Tracker.Finish();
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
  TOffset Total = ReadMaster(Stream, Pattern, Options);
  if (Options.Keep)
    return VerifyKeeping(Stream, Pattern, Block, Total, Options);

  std::size_t Phase = 0;
  for (;;) {
    const std::size_t At =
        static_cast<std::size_t>(Total % static_cast<TOffset>(ReadSize));
    const Rtl::TReadResult Got = Stream.Read(Block.Data() + At, ReadSize - At);
    if (Got.Error)
      ReadFailed(Total, Got.Error);
    if (Got.Count == 0)
      break;
    const std::size_t Same = Pattern.Match(Block.Data() + At, Got.Count, Phase);
    if (Same < Got.Count)
      throw EDifference(Rtl::Format("Mismatch at %lld character",
                                    static_cast<long long>(Total) +
                                        static_cast<long long>(Same)));
    Total += static_cast<TOffset>(Got.Count);
  }
  WriteSuccess(Total);
  return TVerdict::Verified;
}

} // namespace Seqchk
