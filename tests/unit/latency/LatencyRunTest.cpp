// Whole runs of -latency against a paced far sender, on the scripted
// clock: the line in its place before the run's last line, the figures in
// the status and in the events, and a run with nothing to measure against.
#include "Repeated.h"
#include "ScriptedSystem.h"
#include "WholeRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::int64_t Ms = TScriptedSystem::Ms;

// 1000 bytes of "abcd" over and over in pieces of 100, sent at 1000 bytes
// a second: each piece's last byte p is due p ms after the start, and
// comes Late ms after that, or after the piece before it. One piece
// stalls for 200 ms and holds up the next; the first is late by 4 ms
// against the rest.
void Script(TScriptedSystem &Sys, std::size_t Damaged = SIZE_MAX) {
  const std::int64_t Late[] = {14, 10, 10, 10, 210, 10, 10, 10, 12, 10};
  std::int64_t At = 0;
  for (std::size_t I = 0; I < 10; ++I) {
    std::string Piece = Repeated("abcd", 100);
    if (I == Damaged)
      Piece[99] = 'X';
    const auto Due = static_cast<std::int64_t>(100 * I + 99) * Ms;
    At = std::max(At, Due + Late[I] * Ms);
    Sys.Arrive(At, Piece);
  }
  Sys.EndAt = At;
}

const std::string Varied = "Delay variation: 10 samples, p50 0 us, p90 "
                           "100 ms, p99 200 ms, p99.9 200 ms, max 200 ms\r\n";

TEST(LatencyRuns, TheDelayVariationComesBeforeTheRunsLastLine) {
  const struct {
    const char *Name;
    std::vector<std::string> Args;
    std::size_t Damaged;
    std::string Out, Err;
  } Cases[] = {
      {"with the success line",
       {"-count=4", "-latency", "-rate=1000"},
       SIZE_MAX,
       "Successfully verified 1000 characters\r\n",
       Varied},
      {"before the seconds",
       {"-count=4", "-latency", "-rate=1000", "-seconds"},
       SIZE_MAX,
       "Successfully verified 1000 characters\r\n",
       Varied + "Seconds: 2 checked, 2 error-free, 0 errored, 0 severely "
                "errored, 0 unavailable\r\n"},
      // The read that ends in the damaged place gives no sample.
      {"with the summary",
       {"-count=4", "-latency", "-rate=1000", "-keep"},
       4,
       "",
       "Mismatch at 499 character: 1 changed (4 bits)\r\n"
       "Delay variation: 9 samples, p50 0 us, p90 100 ms, p99 100 ms, "
       "p99.9 100 ms, max 100 ms\r\n"
       "Checked 1000 characters: 1 damaged place, 1 changed (4 bits), 0 "
       "missing, 0 extra, bit error rate 5.0e-04\r\n"},
      {"not after a mismatch",
       {"-count=4", "-latency", "-rate=1000"},
       4,
       "",
       "Mismatch at 499 character\r\n"},
      {"not without -latency",
       {"-count=4", "-rate=1000"},
       SIZE_MAX,
       "Successfully verified 1000 characters\r\n",
       ""},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TScriptedSystem Sys;
    Script(Sys, C.Damaged);
    const TRun R = RunSeqchk(Sys, C.Args);
    EXPECT_EQ(R.Out, C.Out);
    EXPECT_EQ(R.Err, C.Err);
  }
}

TEST(LatencyRuns, TheFiguresAreInTheStatusAndTheEvents) {
  TScriptedSystem Text;
  Script(Text);
  const TRun Log =
      RunSeqchk(Text, {"-count=4", "-latency", "-rate=1000", "-progress=1"});
  const std::vector<std::string> Status = LinesStarting(Log.Err, "Progress: ");
  ASSERT_FALSE(Status.empty());
  EXPECT_NE(Status.back().find(", p99 200 ms"), std::string::npos)
      << Status.back();

  TScriptedSystem Events;
  Script(Events);
  const TRun Json = RunSeqchk(
      Events, {"-count=4", "-latency", "-rate=1000", "-progress=1", "-json"});
  EXPECT_NE(Json.Out.find("\"event\":\"progress\""), std::string::npos);
  const std::string Figures =
      "\"delay_variation_s\":{\"samples\":10,\"min\":0.000000000,\"p50\":0."
      "000000000,\"p90\":0.100000000,\"p99\":0.200000000,\"p999\":0.200000000,"
      "\"max\":0.200000000}}";
  const std::vector<std::string> End =
      LinesStarting(Json.Out, "{\"event\":\"end\"");
  ASSERT_EQ(End.size(), 1u);
  EXPECT_EQ(End[0].substr(End[0].size() - Figures.size()), Figures);
  const std::vector<std::string> Progress =
      LinesStarting(Json.Out, "{\"event\":\"progress\"");
  ASSERT_FALSE(Progress.empty());
  EXPECT_NE(Progress.back().find("\"delay_variation_s\":{\"samples\":"),
            std::string::npos);
}

TEST(LatencyRuns, WithNeitherSendNorRateNothingIsRead) {
  for (const std::vector<std::string> &Args :
       {std::vector<std::string>{"-count=4", "-latency"},
        {"-count=4", "-latency", "-line=9600"},
        {"-count=4", "-latency", "-rate=0"}}) {
    TScriptedSystem Sys;
    Script(Sys);
    const TRun R = RunSeqchk(Sys, Args);
    const bool BadRate = Args.back() == "-rate=0";
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err, std::string(BadRate ? "Invalid rate specified"
                                         : "Give -send or -rate to measure "
                                           "latency") +
                         "\r\nUsage: SEQCHK -count=count [-file=filename]\r\n");
    EXPECT_EQ(Sys.Written(Rtl::TStdHandleId::Output), "");
  }
}

} // namespace
