// The G.821 seconds of whole runs, over a scripted input whose pieces come
// at chosen moments: each second of a case's script is clean, holds one
// flipped bit, a burst, or bytes out of step.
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
  std::mt19937 Random(11);
  std::string M(Count, '\0');
  for (char &C : M)
    C = static_cast<char>(Random());
  return M;
}

// Second k of Script brings PerSecond bytes half a second in: 'c' clean,
// 'f' one flipped bit, 'b' a burst of 8 inverted bytes (64 bits: more than
// a thousandth of what the second brings), 'x' bytes that never agree with
// the master. The input ends 0.9 s into the last second.
void Script(TScriptedSystem &Sys, const std::string &Seconds) {
  const std::string M = Master();
  std::mt19937 Random(3);
  for (std::size_t K = 0; K < Seconds.size(); ++K) {
    std::string Bytes;
    while (Bytes.size() < PerSecond)
      Bytes += M;
    switch (Seconds[K]) {
    case 'f':
      Bytes[1500] = static_cast<char>(Bytes[1500] ^ 0x04);
      break;
    case 'b':
      for (std::size_t J = 1500; J < 1508; ++J)
        Bytes[J] = static_cast<char>(~Bytes[J]);
      break;
    case 'x':
      for (char &C : Bytes)
        C = static_cast<char>(Random());
      break;
    }
    Sys.Arrive(static_cast<std::int64_t>(K) * 1000 * Ms + 500 * Ms, Bytes);
  }
  Sys.EndAt =
      static_cast<std::int64_t>(Seconds.size() - 1) * 1000 * Ms + 900 * Ms;
}

std::string Seconds(int Checked, int Free, int Errored, int Severely,
                    int Unavailable) {
  return "Seconds: " + std::to_string(Checked) + " checked, " +
         std::to_string(Free) + " error-free, " + std::to_string(Errored) +
         " errored, " + std::to_string(Severely) + " severely errored, " +
         std::to_string(Unavailable) + " unavailable";
}

TEST(Seconds, CountedAsALinkTesterCountsThem) {
  const std::string Ten = std::string(10, 'b');
  const struct {
    const char *Name;
    std::string Script;
    std::string Line;
  } Cases[] = {
      {"clean", "cccccc", Seconds(6, 6, 0, 0, 0)},
      {"an isolated flip", "cccfcccccc", Seconds(10, 9, 1, 0, 0)},
      {"a burst", "ccbccccccc", Seconds(10, 9, 1, 1, 0)},
      {"nine bursts in a row stay available", std::string(9, 'b') + "ccc",
       Seconds(12, 3, 9, 9, 0)},
      {"ten in a row are unavailable", "cc" + Ten, Seconds(12, 2, 0, 0, 10)},
      {"availability comes back after ten good seconds",
       "cc" + Ten + "bb" + std::string(12, 'c'), Seconds(26, 14, 0, 0, 12)},
      {"one bad second holds it back",
       "c" + Ten + "ccccc" + "b" + std::string(10, 'c'),
       Seconds(27, 11, 0, 0, 16)},
      {"an errored second in the ten that bring it back",
       "c" + Ten + "ccfcccccccc", Seconds(22, 11, 1, 0, 10)},
      // The second in which the place begins is errored; the two it spans
      // whole are severely errored, and so is the one it ends in, which
      // takes its counts.
      {"out of step for three seconds", "ccxxxccc", Seconds(8, 4, 4, 3, 0)},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TScriptedSystem Sys;
    Script(Sys, C.Script);
    const TRun R = RunSeqchk(Sys, {"-count=1000", "-keep", "-seconds"});
    const std::vector<std::string> Lines = LinesStarting(R.Err, "Seconds: ");
    ASSERT_EQ(Lines.size(), 1u) << R.Err;
    EXPECT_EQ(Lines[0], C.Line);
    // The line comes right before the run's last line: the summary, or
    // the success line on the other channel.
    const bool Clean = C.Script.find_first_not_of('c') == std::string::npos;
    const std::string Tail =
        C.Line + "\r\n" + (Clean ? "" : R.Err.substr(R.Err.rfind("Checked ")));
    EXPECT_EQ(R.Err.substr(R.Err.size() - std::min(R.Err.size(), Tail.size())),
              Tail);
  }
}

TEST(Seconds, WithoutKeepTheyEndAtTheMismatch) {
  TScriptedSystem Sys;
  Script(Sys, "ccfccc");
  const TRun R = RunSeqchk(Sys, {"-count=1000", "-seconds"});
  EXPECT_EQ(R.Err,
            Seconds(3, 2, 1, 0, 0) + "\r\n" + "Mismatch at 9500 character\r\n");
}

TEST(Seconds, NothingReadNoLine) {
  TScriptedSystem Sys;
  const TRun R = RunSeqchk(Sys, {"-count=1000", "-seconds", "-keep"});
  EXPECT_EQ(R.Err, "Failed to read master sequence - 0 characters read, 1000 "
                   "expected\r\n");
}

} // namespace
