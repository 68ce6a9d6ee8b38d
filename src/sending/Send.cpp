#include "sending/Send.h"

#include "platform/Error.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace Sending {

namespace {
// Under -rate, at most this share of a second goes out in one write, so
// every tenth of a second carries its share closely.
constexpr std::uint64_t RateSlicesPerSecond = 1000;

constexpr std::int64_t NanosecondsPerSecond = 1000000000;
constexpr std::int64_t Never = std::numeric_limits<std::int64_t>::max();

std::int64_t SaturatingAdd(std::int64_t A, std::int64_t B) noexcept {
  return B > Never - A ? Never : A + B;
}
} // namespace

std::int64_t TPacer::DueAt(std::uint64_t Sent) const noexcept {
  const std::uint64_t Bytes = Sent - FBase;
  const std::uint64_t Seconds = Bytes / FRate;
  if (Seconds >= static_cast<std::uint64_t>(Never / NanosecondsPerSecond))
    return Never;
  // Rest x 10^9 would overflow 64 bits for rates above 18 GB/s; the
  // fraction of a second in double precision is exact to far below a
  // nanosecond.
  const double Fraction =
      static_cast<double>(Bytes % FRate) / static_cast<double>(FRate);
  return SaturatingAdd(
      FOrigin, static_cast<std::int64_t>(Seconds) * NanosecondsPerSecond +
                   static_cast<std::int64_t>(Fraction * NanosecondsPerSecond));
}

void TPacer::Wrote(std::uint64_t Sent, std::int64_t Began,
                   std::int64_t Now) noexcept {
  const std::int64_t Due = DueAt(Sent);
  if (Now <= Due)
    return;
  if (Now - Began > HeldUp) {
    // The other side held the write up: go on from where it let go.
    FOrigin = Now;
    FBase = Sent;
  } else if (Now - Due > MostCredit) {
    FOrigin = Now - MostCredit;
    FBase = Sent;
  }
}

TGenerateResult Generate(Rtl::THandle Handle, Masters::TRepeatedMaster &Pattern,
                         const TOutputPlan &Plan) {
  Pattern.Repeat();
  const std::size_t Length = Pattern.Length();
  return Generate(
      Handle,
      [&](std::uint64_t Sent, std::size_t) {
        return Pattern.Data() + static_cast<std::size_t>(Sent % Length);
      },
      Plan);
}

TGenerateResult Generate(Rtl::THandle Handle,
                         const Masters::TNumberedStream &Stream,
                         const TOutputPlan &Plan) {
  std::vector<unsigned char> Buffer(WriteSize);
  return Generate(
      Handle,
      [&](std::uint64_t Sent, std::size_t Part) {
        Stream.Fill(Sent, Buffer.data(), Part);
        return static_cast<const unsigned char *>(Buffer.data());
      },
      Plan);
}

TGenerateResult Generate(Rtl::THandle Handle,
                         const Masters::TPrbsVariant &Variant,
                         const TOutputPlan &Plan) {
  // The sequence is made as it goes out, never held whole: a write cut
  // short leaves its rest at the front of the buffer for the next.
  Masters::TPrbsGenerator Bits(Variant);
  std::vector<unsigned char> Buffer(2 * WriteSize);
  std::uint64_t From = 0; // the stream offset of the buffer's first byte
  std::size_t Held = 0;
  return Generate(
      Handle,
      [&](std::uint64_t Sent, std::size_t Part) {
        const auto Skip = static_cast<std::size_t>(Sent - From);
        if (Skip + Part > Held) {
          std::copy(Buffer.begin() + static_cast<std::ptrdiff_t>(Skip),
                    Buffer.begin() + static_cast<std::ptrdiff_t>(Held),
                    Buffer.begin());
          Held -= Skip;
          From = Sent;
          Bits.Fill(Buffer.data() + Held, WriteSize);
          Held += WriteSize;
        }
        return static_cast<const unsigned char *>(Buffer.data() + Sent - From);
      },
      Plan);
}

TGenerateResult Generate(Rtl::THandle Handle, const TSource &Stream,
                         const TOutputPlan &Plan) {
  Rtl::TSystem &Sys = Rtl::System();
  const TSource Filtered = [&](std::uint64_t Sent, std::size_t Part) {
    return Plan.Filter->Bytes(Stream, Sent, Part);
  };
  const TSource &Source = Plan.Filter ? Filtered : Stream;

  const std::size_t Most =
      std::clamp<std::size_t>(Plan.MostPerWrite, 1, WriteSize);
  std::size_t Slice = Most;
  if (Plan.Rate)
    Slice = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(Plan.Rate / RateSlicesPerSecond, 1, Most));
  TPacer Pacer(Plan.Rate ? Plan.Rate : 1,
               Plan.Rate ? Sys.MonotonicNanoseconds() : 0);

  TGenerateResult Result;
  const auto Halted = [&] {
    if (Plan.Stop && Plan.Stop->load(std::memory_order_relaxed)) {
      Result.Outcome = TGenerated::Stopped;
      return true;
    }
    if (Plan.Interruptible && Sys.Interrupted()) {
      Result.Outcome = TGenerated::Interrupted;
      return true;
    }
    return false;
  };
  while (Plan.Endless || Result.Sent < Plan.Size) {
    if (Halted())
      return Result;
    std::size_t Part = Slice;
    if (!Plan.Endless)
      Part = static_cast<std::size_t>(
          std::min<std::uint64_t>(Part, Plan.Size - Result.Sent));
    std::int64_t Began = 0;
    if (Plan.Rate) {
      // A byte leaves when it is due, never earlier: no opening burst.
      Sys.SleepNanoseconds(Pacer.DueAt(Result.Sent + Part) -
                           Sys.MonotonicNanoseconds());
      Began = Sys.MonotonicNanoseconds();
    }
    const unsigned char *Bytes = Source(Result.Sent, Part);
    const std::int64_t Made =
        Plan.Notes ? (Plan.Rate ? Began : Sys.MonotonicNanoseconds()) : 0;
    const Rtl::TIoResult Put = Sys.WriteFile(Handle, Bytes, Part);
    Result.Sent += Put.Count;
    if (Plan.Written)
      Plan.Written->store(Result.Sent, std::memory_order_relaxed);
    if (Plan.Notes && Put.Count > 0)
      Plan.Notes->Wrote(Result.Sent, Made);
    if (Plan.Tick)
      Plan.Tick(Result.Sent);
    if (Put.Error && Halted())
      return Result; // the write was cut short by the stop
    if (Put.Error) {
      // The reader going away is how an endless run ends.
      if (Plan.Endless && Rtl::IsReaderGone(Put.Error))
        Result.Outcome = TGenerated::ReaderGone;
      else
        Result.Outcome = TGenerated::WriteFailed;
      Result.Error = Put.Error;
      return Result;
    }
    if (Plan.Rate)
      Pacer.Wrote(Result.Sent, Began, Sys.MonotonicNanoseconds());
  }
  return Result;
}

} // namespace Sending
