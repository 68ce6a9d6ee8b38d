// The samples of -latency from the reads' times: which reads give one,
// the round trip from the write that carried the read's last byte, the
// delay variation against a schedule, and the steps of a USB adapter's
// latency timer in the gaps between reads.
#include "seqchk/latency/Latency.h"
#include "seqchk/latency/LatencyTimer.h"
#include "seqchk/report/ReportTexts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Seqchk::TArrival;
using Seqchk::TLatency;
using Seqchk::TWriteLog;

constexpr std::int64_t Ms = 1000000;
constexpr std::int64_t Us = 1000;

TEST(LatencyTimes, HaveThreeSignificantDigitsInTheUnitThatFits) {
  const struct {
    std::uint64_t Ns;
    const char *Text;
  } Cases[] = {
      {0, "0 us"},           {500, "0.500 us"},       {1000, "1.00 us"},
      {210000, "210 us"},    {999400, "999 us"},      {999600, "1.00 ms"},
      {1020000, "1.02 ms"},  {16900000, "16.9 ms"},   {99960000, "100 ms"},
      {999700000, "1.00 s"}, {12345000000, "12.3 s"}, {1500000000000, "1500 s"},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(Seqchk::LatencyTime(C.Ns), C.Text) << C.Ns;
}

// The round trips of a sending written down as (bytes sent, when the
// write returned), and reads as (clock, position, in step).
struct TRead {
  std::int64_t Now;
  std::uint64_t Position;
  bool InStep = true;
};

std::string
RoundTrips(const std::vector<std::pair<std::uint64_t, std::int64_t>> &Writes,
           const std::vector<TRead> &Reads, std::uint64_t Rate = 0) {
  TWriteLog Log(4);
  TLatency L(true, Rate, false);
  L.Follow(&Log);
  std::size_t Written = 0;
  std::uint64_t Count = 0;
  for (const TRead &R : Reads) {
    // Every write that returned by the read is noted by then.
    while (Written < Writes.size() && Writes[Written].second <= R.Now) {
      Log.Wrote(Writes[Written].first, Writes[Written].second);
      ++Written;
    }
    L.Arrived({R.Now, ++Count, R.Position, R.InStep});
  }
  for (; Written < Writes.size(); ++Written)
    Log.Wrote(Writes[Written].first, Writes[Written].second);
  L.Finish();
  return Seqchk::LatencyText(L.Figures());
}

TEST(RoundTrips, AreFromTheWriteThatCarriedTheReadsLastByte) {
  const struct {
    const char *Name;
    std::vector<std::pair<std::uint64_t, std::int64_t>> Writes;
    std::vector<TRead> Reads;
    std::uint64_t Rate;
    const char *Line;
  } Cases[] = {
      {"each read its own write",
       {{10, 0}, {20, 1 * Ms}, {30, 2 * Ms}},
       {{5 * Ms, 10}, {6 * Ms, 20}, {8 * Ms, 30}},
       0,
       "Round trip: 3 samples, min 5.00 ms, p50 5.00 ms, p90 6.00 ms, p99 6.00 "
       "ms, p99.9 6.00 ms, max 6.00 ms"},
      // Byte 14 left with the second write, not the first or the last.
      {"a read ending inside a write",
       {{10, 0}, {20, 1 * Ms}, {30, 2 * Ms}},
       {{4 * Ms, 15}},
       0,
       "Round trip: 1 sample, min 3.00 ms, p50 3.00 ms, p90 3.00 ms, p99 3.00 "
       "ms, p99.9 3.00 ms, max 3.00 ms"},
      {"a read in a damaged place gives none",
       {{10, 0}, {20, 1 * Ms}},
       {{5 * Ms, 10, false}, {6 * Ms, 20}},
       0,
       "Round trip: 1 sample, min 5.00 ms, p50 5.00 ms, p90 5.00 ms, p99 5.00 "
       "ms, p99.9 5.00 ms, max 5.00 ms"},
      // Without a rate, at most one a millisecond of the clock.
      {"reads closer than a millisecond",
       {{100, 0}},
       {{2 * Ms, 10}, {2 * Ms + 500 * Us, 20}, {3 * Ms, 30}, {3 * Ms + 1, 40}},
       0,
       "Round trip: 2 samples, min 2.00 ms, p50 2.00 ms, p90 3.00 ms, p99 3.00 "
       "ms, p99.9 3.00 ms, max 3.00 ms"},
      // With a rate of 10000 bytes a second, one per 10 bytes of stream.
      {"reads closer than a thousandth of the rate",
       {{100, 0}},
       {{1 * Ms, 5}, {2 * Ms, 9}, {3 * Ms, 12}, {4 * Ms, 19}, {5 * Ms, 20}},
       10000,
       "Round trip: 3 samples, min 1.00 ms, p50 3.00 ms, p90 5.00 ms, p99 5.00 "
       "ms, p99.9 5.00 ms, max 5.00 ms"},
      // The write's note is taken as soon as it comes; a clock that put
      // the write after the read makes no time at all.
      {"a read before its write's note",
       {{10, 3 * Ms}},
       {{2 * Ms, 10}, {4 * Ms, 10}},
       0,
       "Round trip: 2 samples, min 0 us, p50 0 us, p90 1.00 ms, p99 1.00 ms, "
       "p99.9 1.00 ms, max 1.00 ms"},
      // The ring holds 4 writes: a byte whose write has left it gives none.
      {"a write that left the ring",
       {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}},
       {{10 * Ms, 1}, {11 * Ms, 6}},
       0,
       "Round trip: 1 sample, min 11.0 ms, p50 11.0 ms, p90 11.0 ms, p99 11.0 "
       "ms, p99.9 11.0 ms, max 11.0 ms"},
      {"bytes that never came back",
       {{10, 0}},
       {},
       0,
       "Round trip: no samples"},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(RoundTrips(C.Writes, C.Reads, C.Rate), C.Line) << C.Name;
}

TEST(DelayVariation, IsEachDelayLessTheSmallestAgainstTheSchedule) {
  // 1000 bytes a second: byte p is due p ms after an unknown start. The
  // first read is late by 4 ms against the later ones, and one stalls.
  TLatency L(false, 1000, false);
  const std::int64_t Late[] = {14, 10, 10, 10, 210, 11, 10, 10, 12, 10};
  std::uint64_t Reads = 0;
  for (std::uint64_t I = 0; I < 10; ++I) {
    const std::uint64_t Position = 100 * (I + 1);
    L.Arrived({static_cast<std::int64_t>(Position - 1) * Ms + Late[I] * Ms,
               ++Reads, Position, true});
  }
  const Seqchk::TLatencyFigures F = L.Figures();
  EXPECT_EQ(Seqchk::LatencyText(F),
            "Delay variation: 10 samples, p50 0 us, p90 4.00 ms, p99 200 ms, "
            "p99.9 200 ms, max 200 ms");
  EXPECT_EQ(F.Min, 0u);
  EXPECT_EQ(L.Percentile(800), 2 * Ms);
}

// Reads that brought bytes, Count of them at the clock readings Gap
// gives for each, and Writes writes.
std::optional<std::uint64_t> Steps(int Count,
                                   const std::function<std::int64_t(int)> &Gap,
                                   std::uint64_t WritesPerRead = 16) {
  TWriteLog Log;
  TLatency L(true, 0, true);
  L.Follow(&Log);
  std::int64_t Now = 0;
  for (int I = 0; I < Count; ++I) {
    Now += Gap(I);
    L.Arrived({Now, static_cast<std::uint64_t>(I + 1),
               static_cast<std::uint64_t>(I + 1), true});
  }
  for (std::uint64_t I = 0;
       I < WritesPerRead * static_cast<std::uint64_t>(Count); ++I)
    Log.Wrote(I + 1, 0);
  return Seqchk::LatencyTimerSteps(L.Gaps(), L.Reads(), L.Writes());
}

TEST(LatencyTimer, IsFoundInReadsThatComeInStepsOfAWholeMillisecondCount) {
  const auto Every = [](std::int64_t Step) {
    return [Step](int) { return Step; };
  };
  // 16 ms with a little jitter, and now and then a tick with nothing.
  const auto Jittered = [](int I) {
    return (I % 10 == 9 ? 32 : 16) * Ms + (I % 3 - 1) * 400 * Us;
  };
  const struct {
    const char *Name;
    int Reads;
    std::function<std::int64_t(int)> Gap;
    std::uint64_t WritesPerRead;
    std::optional<std::uint64_t> Step;
  } Cases[] = {
      {"every 16 ms", 200, Every(16 * Ms), 16, 16},
      {"every 4 ms", 200, Every(4 * Ms), 4, 4},
      {"every 16 ms, jittered, with skipped ticks", 200, Jittered, 16, 16},
      {"every 32 ms", 200, Every(32 * Ms), 16, 32},
      {"too few reads", 99, Every(16 * Ms), 16, std::nullopt},
      {"too few writes", 200, Every(16 * Ms), 3, std::nullopt},
      {"a steady trickle", 200, Every(500 * Us), 16, std::nullopt},
      {"steps longer than a timer", 200, Every(40 * Ms), 16, std::nullopt},
      // Every 7th gap short: more than 5 % of them.
      {"short gaps", 200, [](int I) { return I % 7 == 0 ? 8 * Ms : 16 * Ms; },
       16, std::nullopt},
      // Gaps spread evenly from 8 to 24 ms: the median is 16, but few lie
      // near a multiple of it.
      {"gaps all over", 200, [](int I) { return 8 * Ms + (I % 17) * Ms; }, 16,
       std::nullopt},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(Steps(C.Reads, C.Gap, C.WritesPerRead), C.Step) << C.Name;
}

} // namespace
