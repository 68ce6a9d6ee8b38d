// -seconds and -progress over a PRBS on the scripted clock: every second
// in which the lock was lost or not found yet is severely errored, a clean
// start is not, and a stream never locked onto is lost throughout; the
// status counts errored bytes.
#include "PrbsModel.h"
#include "ScriptedSystem.h"
#include "WholeRun.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t Ms = TScriptedSystem::Ms;

// Pieces of 100 bytes of PRBS-7, one every 100 ms from 50 ms on; pieces
// [From, To) are noise instead, and byte Flip has a bit flipped.
void Script(TScriptedSystem &Sys, std::size_t Pieces, std::size_t From,
            std::size_t To, std::size_t Flip) {
  const std::vector<unsigned char> Bytes =
      PrbsModel::Pack(PrbsModel::Bits({7, 6, false, true}, 800 * Pieces), true);
  std::mt19937 Noise(7);
  for (std::size_t I = 0; I < Pieces; ++I) {
    std::string Piece;
    for (std::size_t J = 100 * I; J < 100 * I + 100; ++J)
      Piece += static_cast<char>(I >= From && I < To ? Noise() & 0xFF
                                 : J == Flip         ? Bytes[J] ^ 4
                                                     : Bytes[J]);
    Sys.Arrive(static_cast<std::int64_t>(100 * I + 50) * Ms, Piece);
  }
  Sys.EndAt = static_cast<std::int64_t>(100 * Pieces) * Ms;
}

TEST(PrbsSeconds, SecondsWithoutALockAreSeverelyErrored) {
  const struct {
    const char *Name;
    std::size_t Pieces, From, To, Flip;
    std::string Seconds;
  } Cases[] = {
      {"clean", 50, 0, 0, SIZE_MAX,
       "Seconds: 5 checked, 5 error-free, 0 errored, 0 severely errored, 0 "
       "unavailable"},
      // The error counts in the second it came in, not in the one in which
      // the input ended.
      {"one bit error", 50, 0, 0, 150,
       "Seconds: 5 checked, 4 error-free, 1 errored, 0 severely errored, 0 "
       "unavailable"},
      // Lost in second 1, hunted through seconds 2 and 3, locked again in
      // second 3.
      {"a lost stretch", 50, 10, 35, SIZE_MAX,
       "Seconds: 5 checked, 2 error-free, 3 errored, 3 severely errored, 0 "
       "unavailable"},
      // Noise first: the seconds before the lock.
      {"a late lock", 30, 0, 15, SIZE_MAX,
       "Seconds: 3 checked, 1 error-free, 2 errored, 2 severely errored, 0 "
       "unavailable"},
      {"never locked", 20, 0, 20, SIZE_MAX,
       "Seconds: 2 checked, 0 error-free, 2 errored, 2 severely errored, 0 "
       "unavailable"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TScriptedSystem Sys;
    Script(Sys, C.Pieces, C.From, C.To, C.Flip);
    const TRun R = RunSeqchk(Sys, {"-prbs=7", "-keep=0", "-seconds"});
    EXPECT_EQ(LinesStarting(R.Err, "Seconds: "),
              std::vector<std::string>{C.Seconds})
        << R.Err;
  }
}

TEST(PrbsSeconds, TheStatusCountsErroredBytes) {
  TScriptedSystem Text;
  Script(Text, 30, 0, 0, 150);
  const TRun Log = RunSeqchk(Text, {"-prbs=7", "-keep", "-progress=1"});
  const std::vector<std::string> Status = LinesStarting(Log.Err, "Progress: ");
  ASSERT_FALSE(Status.empty());
  EXPECT_NE(Status.back().find(", 1 errored byte"), std::string::npos)
      << Status.back();

  TScriptedSystem Events;
  Script(Events, 30, 0, 0, 150);
  const TRun Json =
      RunSeqchk(Events, {"-prbs=7", "-keep", "-progress=1", "-json"});
  const std::vector<std::string> Progress =
      LinesStarting(Json.Out, "{\"event\":\"progress\"");
  ASSERT_FALSE(Progress.empty());
  EXPECT_NE(Progress.back().find("\"errored_bytes\":1"), std::string::npos)
      << Progress.back();
}

} // namespace
