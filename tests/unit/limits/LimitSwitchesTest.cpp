// -limit, -stop and -confidence as the command line gives them:
// what parses, what is complained about, and how a line's rate and counts
// fit the limits that need them.
#include "ScriptedSystem.h"
#include "WholeRun.h"
#include "seqchk/limits/Limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Seqchk::TLimit;

// Each limit as NAME=TEXT, the value as the lines write it.
std::string Spelled(const std::vector<TLimit> &Limits) {
  std::string Text;
  for (const TLimit &L : Limits)
    Text += (Text.empty() ? "" : " ") + std::string(L.Row->Name) + "=" +
            L.Value.Text;
  return Text;
}

TEST(LimitSwitches, GoodAndBad) {
  const struct {
    const char *Text;
    const char *Limits; // null: invalid
  } Cases[] = {
      {"ber:1e-9,ses:0", "ber=1e-9 ses=0"},
      {"PLACES:10,Changed:3", "places=10 changed=3"},
      {"missing:0,extra:$10", "missing=0 extra=16"},
      {"es:3,ses:0,uas:0", "es=3 ses=0 uas=0"},
      {"ber:0.000001", "ber=0.000001"},
      {"ber:0", "ber=0"},
      {"minrate:10K", "minrate=10240"},
      {"minrate:1MB", "minrate=1000000"},
      {"p99:5ms,max:1.5s,p50:800us", "p99=5ms max=1.5s p50=800us"},
      {"P90:2MS,p999:0.5S", "p90=2MS p999=0.5S"},
      {"p99:0us", "p99=0us"},
      {"lost:0,OutOfOrder:1400,duplicated:$10",
       "lost=0 outoforder=1400 duplicated=16"},
      {"", nullptr},
      {"places", nullptr},
      {"places:", nullptr},
      {"places:1,", nullptr},
      {",places:1", nullptr},
      {"places:1,PLACES:2", nullptr},
      {"bogus:0", nullptr},
      {"p99:5", nullptr},
      {"p99:ms", nullptr},
      {"p99:5 ms", nullptr},
      {"p99:5ns", nullptr},
      {"p99:-5ms", nullptr},
      {"p99:1e12s", nullptr},
      {"p99:1ms,P99:2ms", nullptr},
      {"lost:1.5", nullptr},
      {"places:-1", nullptr},
      {"places:1.5", nullptr},
      {"places:x", nullptr},
      {"ber:-1e-9", nullptr},
      {"ber:inf", nullptr},
      {"ber:nan", nullptr},
      {"ber:1e-9x", nullptr},
      {"ber:.5", nullptr},
      {"minrate:10Q", nullptr},
      {"minrate:101%", nullptr},
      {"ses 0", nullptr},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Text);
    const auto Limits = Seqchk::ParseLimits(C.Text);
    ASSERT_EQ(Limits.has_value(), C.Limits != nullptr);
    if (Limits) {
      EXPECT_EQ(Spelled(*Limits), C.Limits);
    }
  }
}

// A share of the line's rate is of what 115200 baud carries at 10 bits a
// character, 11520 bytes a second; line error counts need -line or -send.
TEST(LimitSwitches, FitToTheLine) {
  const struct {
    const char *Text;
    std::uint32_t Baud;
    int FrameBits;
    bool Counted;
    const char *Limits; // null: the run cannot judge them
  } Cases[] = {
      {"minrate:90%", 115200, 10, true, "minrate=10368"},
      {"minrate:100%", 9600, 11, true, "minrate=872"},
      {"minrate:90%", 0, 0, true, nullptr},
      {"lineerrors:0", 0, 0, true, "lineerrors=0"},
      {"lineerrors:0", 0, 0, false, nullptr},
      {"places:0,minrate:5K", 0, 0, false, "places=0 minrate=5120"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Text);
    auto Limits = Seqchk::ParseLimits(C.Text);
    ASSERT_TRUE(Limits);
    const bool Fits = Seqchk::FitLine(*Limits, C.Baud, C.FrameBits, C.Counted);
    ASSERT_EQ(Fits, C.Limits != nullptr);
    if (Fits) {
      EXPECT_EQ(Spelled(*Limits), C.Limits);
    }
  }
}

// The figures whole runs on a scripted input cannot stage: a line's error
// counts, and a rate that is a lower bound.
TEST(LimitSwitches, LineErrorsAndRateAtTheirBoundary) {
  auto Limits = Seqchk::ParseLimits("lineerrors:3,minrate:1000");
  ASSERT_TRUE(Limits);
  const struct {
    std::uint64_t LineErrors, Rate;
    bool ErrorsMet, RateMet;
  } Cases[] = {{3, 1000, true, true}, {4, 999, false, false}};
  for (const auto &C : Cases) {
    Seqchk::TLimitFigures F;
    F.LineErrors = C.LineErrors;
    F.Rate = C.Rate;
    const auto Judged = Seqchk::JudgeLimits(*Limits, F);
    ASSERT_EQ(Judged.size(), 2u);
    EXPECT_EQ(Judged[0].Met, C.ErrorsMet);
    EXPECT_EQ(Judged[1].Met, C.RateMet);
  }
}

// A bad value is said with the usage line and nothing is read; a bad
// -limit ends the run with 2 as under -status, a bad -confidence as any
// complaint does.
TEST(LimitSwitches, ComplaintsReadNothing) {
  const std::string Usage = "Usage: SEQCHK -count=count [-file=filename]\r\n";
  const std::string BadLimit = "Invalid limit specified\r\n" + Usage;
  const std::string BadConfidence = "Invalid confidence specified\r\n" + Usage;
  const struct {
    std::vector<std::string> Args;
    std::string Err;
    int Status;
  } Cases[] = {
      {{"-limit="}, BadLimit, 2},
      {{"-limit"}, BadLimit, 2},
      {{"-limit=places:1,places:1"}, BadLimit, 2},
      {{"-limit=lineerrors:0"}, BadLimit, 2},
      {{"-limit=minrate:50%"}, BadLimit, 2},
      {{"-stop"}, BadLimit, 0},
      {{"-stop", "-limit=ber:1e-9,bogus:1"}, BadLimit, 2},
      {{"-confidence=49.9"}, BadConfidence, 0},
      {{"-confidence=100"}, BadConfidence, 0},
      {{"-confidence=95%"}, BadConfidence, 0},
      {{"-confidence="}, BadConfidence, 0},
      {{"-confidence", "-status"}, BadConfidence, 2},
      {{"-confidence=95", "-limit=places:x"}, BadLimit, 2},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Args.front());
    TScriptedSystem Sys;
    Sys.Arrive(0, "abcdabcd");
    std::vector<std::string> Args = C.Args;
    Args.insert(Args.begin(), "-count=4");
    const TRun R = RunSeqchk(Sys, Args);
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err, C.Err);
    EXPECT_EQ(R.Status, C.Status);
  }
}

} // namespace
