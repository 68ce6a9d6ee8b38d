// The G.821 seconds of whole runs, over a scripted input whose pieces come
// at chosen moments: each second of a case's script is clean, holds one
// flipped bit, a burst, or bytes out of step, or nothing comes in it. The
// seconds of a run that sends are fed as the check feeds them.
#include "seqchk/report/Seconds.h"
#include "ScriptedSystem.h"
#include "WholeRun.h"
#include "masters/Generator.h"
#include "masters/NumberedStream.h"
#include "seqchk/report/ReportTexts.h"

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

// Second k of Script, over the numbered blocks of seed 1: 'c' brings the
// stream's next PerSecond bytes half a second in, 'f' the same with the
// first byte's lowest bit flipped; 'l' brings nothing while the stream goes
// on by as many bytes (a link that lost them), 'p' brings nothing and the
// stream waits (a pause, or a sender yet to start). The input ends 0.9 s
// into the last second.
void Numbered(TScriptedSystem &Sys, const std::string &Seconds) {
  Masters::TNumberedStream Stream(Count, 1);
  Masters::FillSeeded(Stream.Master(), Stream.MasterLength(), 1);
  std::uint64_t Position = 0;
  for (std::size_t K = 0; K < Seconds.size(); ++K) {
    if (Seconds[K] == 'p')
      continue;
    if (Seconds[K] != 'l') {
      std::string Bytes(PerSecond, '\0');
      Stream.Fill(Position, reinterpret_cast<unsigned char *>(Bytes.data()),
                  PerSecond);
      if (Seconds[K] == 'f')
        Bytes[0] = static_cast<char>(Bytes[0] ^ 0x01);
      Sys.Arrive(static_cast<std::int64_t>(K) * 1000 * Ms + 500 * Ms, Bytes);
    }
    Position += PerSecond;
  }
  Sys.EndAt =
      static_cast<std::int64_t>(Seconds.size() - 1) * 1000 * Ms + 900 * Ms;
}

TEST(Seconds, ASilenceIsJudgedByTheBytesThatEndIt) {
  const struct {
    const char *Name;
    std::string Script;
    std::string Line;
  } Cases[] = {
      // The second without bytes and the one that brings the loss.
      {"a second in which the stream was lost", "cclccc",
       Seconds(6, 4, 2, 2, 0)},
      {"twelve seconds without a byte that lost the stream are unavailable",
       "cc" + std::string(11, 'l') + std::string(11, 'c'),
       Seconds(24, 12, 0, 0, 12)},
      {"a pause", "cc" + std::string(11, 'p') + "cc", Seconds(15, 15, 0, 0, 0)},
      {"a pause ended by a changed byte", "ccppfc", Seconds(6, 5, 1, 0, 0)},
      {"a late start", "ppppc", Seconds(1, 1, 0, 0, 0)},
      {"a late start, then a loss", "ppclc", Seconds(3, 1, 2, 2, 0)},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TScriptedSystem Sys;
    Numbered(Sys, C.Script);
    const TRun R =
        RunSeqchk(Sys, {"-count=1000", "-numbered", "-keep", "-seconds"});
    const std::vector<std::string> Lines = LinesStarting(R.Err, "Seconds: ");
    ASSERT_EQ(Lines.size(), 1u) << R.Err;
    EXPECT_EQ(Lines[0], C.Line) << R.Err;
  }
}

// While the run sends, nothing coming back is the stream lost, whatever
// follows; before the first byte there are no seconds all the same.
TEST(Seconds, WhileSendingEverySilenceIsSeverelyErrored) {
  const struct {
    const char *Name;
    std::string Script; // 'c': PerSecond bytes half a second in; 'p': none
    std::string Pausing, Sending;
  } Cases[] = {
      {"a silence", "cpppc", Seconds(5, 5, 0, 0, 0), Seconds(5, 2, 3, 3, 0)},
      {"a silence still going on at the end", "ccppp", Seconds(5, 5, 0, 0, 0),
       Seconds(5, 2, 3, 3, 0)},
      {"before the first byte", "ppcc", Seconds(2, 2, 0, 0, 0),
       Seconds(2, 2, 0, 0, 0)},
  };
  for (const auto &C : Cases)
    for (const bool Sending : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Sending ? ", sending" : ""));
      Seqchk::TSeconds S(Sending);
      S.Start(0);
      std::uint64_t Total = 0;
      for (std::size_t K = 0; K < C.Script.size(); ++K) {
        const std::int64_t At = static_cast<std::int64_t>(K) * 1000 * Ms;
        if (C.Script[K] == 'c')
          Total += PerSecond;
        S.Sample({.Now = At + 500 * Ms, .Total = Total});
      }
      const std::int64_t End =
          static_cast<std::int64_t>(C.Script.size() - 1) * 1000 * Ms + 900 * Ms;
      EXPECT_EQ(Seqchk::SecondsText(S.Figures(End)),
                Sending ? C.Sending : C.Pausing);
    }
}

// A silence counts as a pause until the place its bytes begin tells that
// the stream went on: a progress event in between has it error-free.
TEST(Seconds, ASilenceIsAPauseUntilItsPlaceIsTold) {
  Seqchk::TSeconds S;
  S.Start(0);
  S.Sample({.Now = 500 * Ms, .Total = PerSecond});
  for (int K = 1; K <= 3; ++K)
    S.Sample({.Now = K * 1000 * Ms + 500 * Ms, .Total = PerSecond});
  EXPECT_EQ(Seqchk::SecondsText(S.Figures(3600 * Ms)), Seconds(4, 4, 0, 0, 0));

  // The bytes that end it open a place, still open at the next sample.
  S.Sample({.Now = 4500 * Ms, .Total = 2 * PerSecond});
  S.Sample({.Now = 4600 * Ms,
            .Total = 2 * PerSecond,
            .Places = 0,
            .InPlace = true,
            .PlaceSince = 4500 * Ms});
  EXPECT_EQ(Seqchk::SecondsText(S.Figures(4600 * Ms, true, 4500 * Ms)),
            Seconds(5, 4, 1, 0, 0));

  Seqchk::TPlace Place;
  Place.Offset = PerSecond;
  Place.Missing = 3 * PerSecond;
  Seqchk::TPlaceView View;
  View.Began = 4500 * Ms;
  View.Ended = 4700 * Ms;
  S.Place(Place, View);
  S.Sample({.Now = 4800 * Ms, .Total = 2 * PerSecond, .Places = 1});
  EXPECT_EQ(Seqchk::SecondsText(S.Figures(4900 * Ms)), Seconds(5, 1, 4, 4, 0));
}

// After a jump of the numbered stream near 2^63 a place's counts are
// huge: its weight stops at the most rather than wrapping to nothing.
TEST(Seconds, AHugePlaceIsSevereWhateverItsCounts) {
  const struct {
    std::uint64_t Missing, Extra;
  } Cases[] = {{std::uint64_t{1} << 61, 0},
               {std::uint64_t{1} << 62, std::uint64_t{1} << 62},
               {UINT64_MAX, UINT64_MAX}};
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Missing);
    Seqchk::TSeconds S;
    S.Start(0);
    S.Sample({.Now = 500 * Ms, .Total = UINT64_MAX / 2});
    Seqchk::TPlace Place;
    Place.Missing = C.Missing;
    Place.Extra = C.Extra;
    Seqchk::TPlaceView View;
    View.Began = View.Ended = 500 * Ms;
    S.Place(Place, View);
    EXPECT_EQ(Seqchk::SecondsText(S.Figures(900 * Ms)), Seconds(1, 0, 1, 1, 0));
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
