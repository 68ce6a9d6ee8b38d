// Whole runs judged against their limits, over a scripted input whose
// pieces come at chosen moments: each limit met with its figure equal to
// its value, and not met one past it; -stop ending the run where a limit
// broke; and the runs that have no Limits line.
#include "ScriptedSystem.h"
#include "WholeRun.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t Ms = TScriptedSystem::Ms;
constexpr std::size_t Count = 1000;
constexpr std::size_t PerSecond = 4 * Count;

std::string Master() {
  std::mt19937 Random(5);
  std::string M(Count, '\0');
  for (char &C : M)
    C = static_cast<char>(Random());
  return M;
}

// Second k of Script brings PerSecond bytes half a second in: 'c' clean,
// 'f' one flipped bit, 'b' a burst of 8 inverted bytes (64 bits, severely
// errored), 'm' one byte missing, 'e' one byte extra. The input ends 0.9 s
// into the last second.
void Script(TScriptedSystem &Sys, const std::string &Seconds) {
  const std::string M = Master();
  for (std::size_t K = 0; K < Seconds.size(); ++K) {
    std::string Bytes;
    while (Bytes.size() < PerSecond)
      Bytes += M;
    switch (Seconds[K]) {
    case 'f':
      Bytes[1500] = static_cast<char>(Bytes[1500] ^ 0x10);
      break;
    case 'b':
      for (std::size_t J = 1500; J < 1508; ++J)
        Bytes[J] = static_cast<char>(~Bytes[J]);
      break;
    case 'm':
      Bytes.erase(1500, 1);
      break;
    case 'e':
      Bytes.insert(1500, 1, static_cast<char>(~Bytes[1500]));
      break;
    }
    Sys.Arrive(static_cast<std::int64_t>(K) * 1000 * Ms + 500 * Ms, Bytes);
  }
  Sys.EndAt =
      static_cast<std::int64_t>(Seconds.size() - 1) * 1000 * Ms + 900 * Ms;
}

// The text's last line, without its line end.
std::string LastLine(const std::string &Text) {
  const std::size_t End = Text.size() >= 2 ? Text.size() - 2 : 0;
  const std::size_t Begin = Text.rfind("\r\n", End == 0 ? 0 : End - 1);
  return Text.substr(Begin == std::string::npos ? 0 : Begin + 2,
                     End - (Begin == std::string::npos ? 0 : Begin + 2));
}

TEST(LimitRuns, EachLimitAtItsBoundary) {
  const std::string Ten(10, 'b');
  const struct {
    const char *Limits;
    std::string Script;
    const char *Last;
  } Cases[] = {
      {"places:1", "cfc", "Limits met: places 1 <= 1"},
      {"places:0", "cfc", "Limits not met: places 1 > 0"},
      {"places:0", "ccc", "Limits met: places 0 <= 0"},
      {"changed:8", "cbc", "Limits met: changed 8 <= 8"},
      {"changed:7", "cbc", "Limits not met: changed 8 > 7"},
      {"missing:1", "cmc", "Limits met: missing 1 <= 1"},
      {"missing:0", "cmc", "Limits not met: missing 1 > 0"},
      {"extra:1", "cec", "Limits met: extra 1 <= 1"},
      {"extra:0", "cec", "Limits not met: extra 1 > 0"},
      {"es:1", "ccfcc", "Limits met: es 1 <= 1"},
      {"es:0", "ccfcc", "Limits not met: es 1 > 0"},
      {"ses:1", "ccbcc", "Limits met: ses 1 <= 1"},
      {"ses:0", "ccbcc", "Limits not met: ses 1 > 0"},
      {"uas:10", "cc" + Ten, "Limits met: uas 10 <= 10"},
      {"uas:9", "cc" + Ten, "Limits not met: uas 10 > 9"},
      // 16000 bytes from 0.5 s to 3.5 s.
      {"minrate:5333", "cccc", "Limits met: minrate 5333 >= 5333"},
      {"minrate:5334", "cccc", "Limits not met: minrate 5333 < 5334"},
      {"places:5,ses:0,es:1", "cfc",
       "Limits met: places 1 <= 5, ses 0 <= 0, es 1 <= 1"},
      // Only those not met, in the order given.
      {"es:0,places:5,changed:0", "cfc",
       "Limits not met: es 1 > 0, changed 1 > 0"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(std::string(C.Limits) + " over " + C.Script);
    TScriptedSystem Sys;
    Script(Sys, C.Script);
    const TRun R =
        RunSeqchk(Sys, {"-count=1000", std::string("-limit=") + C.Limits});
    EXPECT_EQ(LastLine(R.Err), C.Last) << R.Err;
    const bool Met = std::string(C.Last).starts_with("Limits met");
    EXPECT_EQ(R.Status, Met ? 0 : 1);
    // -limit lists the places as -keep does; seconds kept for the limits
    // have no line of their own.
    const bool Clean = C.Script.find_first_not_of('c') == std::string::npos;
    EXPECT_EQ(R.Out, Clean ? "Successfully verified " +
                                 std::to_string(C.Script.size() * PerSecond) +
                                 " characters\r\n"
                           : "");
    EXPECT_EQ(LinesStarting(R.Err, "Checked ").size(), Clean ? 0u : 1u);
    EXPECT_TRUE(LinesStarting(R.Err, "Seconds: ").empty());
  }
}

// 12500 bytes are 10^5 bits: one flipped bit is a rate of exactly 1e-5,
// and none bounds it at 2.9957e-5 at 95 %.
TEST(LimitRuns, BitErrorRateAndItsBound) {
  const struct {
    std::vector<std::string> Args;
    bool Flip;
    std::vector<std::string> Tail;
  } Cases[] = {
      {{"-limit=ber:1e-5"}, true, {"Limits met: ber 1.0e-05 <= 1e-5"}},
      {{"-limit=ber:0.9e-5"}, true, {"Limits not met: ber 1.0e-05 > 0.9e-5"}},
      {{"-limit=ber:3e-5", "-confidence=95"},
       false,
       {"Bit error rate below 3.00e-05 at 95 % confidence",
        "Limits met: ber 3.00e-05 <= 3e-5"}},
      {{"-limit=ber:2.99e-5", "-confidence=95"},
       false,
       {"Bit error rate below 3.00e-05 at 95 % confidence",
        "Limits not met: ber 3.00e-05 > 2.99e-5"}},
      // One error at 90 %: 3.8897 / 10^5.
      {{"-limit=ber:1e-4", "-confidence=90"},
       true,
       {"Checked 12500 characters: 1 damaged place, 1 changed (1 bit), 0 "
        "missing, 0 extra, bit error rate 1.0e-05",
        "Bit error rate below 3.89e-05 at 90 % confidence",
        "Limits met: ber 3.89e-05 <= 1e-4"}},
      // Without -limit the bound follows the success line alone.
      {{"-confidence=99.9"},
       false,
       {"Bit error rate below 6.91e-05 at 99.9 % confidence"}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Args.front());
    TScriptedSystem Sys;
    std::string Bytes;
    const std::string M = Master();
    while (Bytes.size() < 12500)
      Bytes += M;
    Bytes.resize(12500);
    if (C.Flip)
      Bytes[5000] = static_cast<char>(Bytes[5000] ^ 0x01);
    Sys.Arrive(0, Bytes);
    std::vector<std::string> Args = C.Args;
    Args.insert(Args.begin(), "-count=1000");
    const TRun R = RunSeqchk(Sys, Args);
    std::string Tail;
    for (const std::string &L : C.Tail)
      Tail += L + "\r\n";
    ASSERT_GE(R.Err.size(), Tail.size()) << R.Err;
    EXPECT_EQ(R.Err.substr(R.Err.size() - Tail.size()), Tail) << R.Err;
  }
}

// The run ends with the place that broke the limit, counted up to its
// end: the places before it are listed, then it, the stop, the summary
// and the limits.
TEST(LimitRuns, StopEndsTheRunAtTheBreakingPlace) {
  TScriptedSystem Sys;
  Script(Sys, "cffffffc");
  const TRun R = RunSeqchk(
      Sys, {"-count=1000", "-limit=places:2,changed:10", "-stop", "-keep=1"});
  EXPECT_EQ(R.Err, "Mismatch at 5500 character: 1 changed (1 bit)\r\n"
                   "Further damaged places are not listed\r\n"
                   "Stopped: places 3 > 2\r\n"
                   "Checked 13501 characters: 3 damaged places, 3 changed "
                   "(3 bits), 0 missing, 0 extra, bit error rate 2.8e-05\r\n"
                   "Limits not met: places 3 > 2\r\n");
  EXPECT_EQ(R.Status, 1);
}

TEST(LimitRuns, StopEndsTheRunAtTheBreakingSecond) {
  TScriptedSystem Sys;
  Script(Sys, "ccbcbcc");
  const TRun R =
      RunSeqchk(Sys, {"-count=1000", "-limit=ses:1,es:5", "-stop", "-keep=0"});
  const std::vector<std::string> Stops = LinesStarting(R.Err, "Stopped: ");
  ASSERT_EQ(Stops.size(), 1u) << R.Err;
  EXPECT_EQ(Stops[0], "Stopped: ses 2 > 1");
  EXPECT_EQ(LastLine(R.Err), "Limits not met: ses 2 > 1");
  // Nothing of the seconds after the second burst's is read.
  const std::vector<std::string> Sums = LinesStarting(R.Err, "Checked ");
  ASSERT_EQ(Sums.size(), 1u);
  EXPECT_TRUE(Sums[0].starts_with("Checked 17508 characters: 2 damaged"))
      << Sums[0];
  EXPECT_EQ(R.Status, 1);
}

// Limits that are met do not stop the run, and a run that ends in
// trouble or short of -size has the lines and status of -status alone.
TEST(LimitRuns, NoLimitsLineWithoutAWholeRun) {
  const struct {
    const char *Name;
    std::vector<std::string> Args;
    std::int64_t InterruptAt;
    int Status;
    bool LimitsLine;
  } Cases[] = {
      {"met under -stop",
       {"-limit=places:9", "-stop"},
       TScriptedSystem::Never,
       0,
       true},
      {"short of -size",
       {"-limit=places:9", "-size=100000"},
       TScriptedSystem::Never,
       1,
       false},
      {"interrupted", {"-limit=places:9"}, 1700 * Ms, 2, false},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TScriptedSystem Sys;
    Script(Sys, "cfcc");
    Sys.InterruptAt = C.InterruptAt;
    std::vector<std::string> Args = C.Args;
    Args.insert(Args.begin(), "-count=1000");
    const TRun R = RunSeqchk(Sys, Args);
    EXPECT_EQ(R.Status, C.Status) << R.Err;
    EXPECT_EQ(LinesStarting(R.Err, "Limits ").size(), C.LimitsLine ? 1u : 0u)
        << R.Err;
    EXPECT_TRUE(LinesStarting(R.Err, "Stopped: ").empty());
  }
}

// Under -seconds the seconds' line is written as well, before the
// summary; the Limits line stays last.
TEST(LimitRuns, SecondsLineOnlyUnderSeconds) {
  TScriptedSystem Sys;
  Script(Sys, "ccbcc");
  const TRun R =
      RunSeqchk(Sys, {"-count=1000", "-limit=ses:0", "-seconds", "-keep=0"});
  EXPECT_NE(R.Err.find("Seconds: 5 checked, 4 error-free, 1 errored, 1 "
                       "severely errored, 0 unavailable\r\nChecked "),
            std::string::npos)
      << R.Err;
  EXPECT_EQ(LastLine(R.Err), "Limits not met: ses 1 > 0");
}

} // namespace
