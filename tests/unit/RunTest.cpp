// Whole runs of seqchk, from the switches to the exit status, over a
// scripted standard input and a clock that only moves when the program
// waits: the timeout, the progress schedule, a stall, an interruption and
// the status line's width, exactly and without sleeping; the stamps of
// -clock and the bytes of -dump.
#include "Repeated.h"
#include "ScriptedSystem.h"
#include "WholeRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Times given to the scripted system are multiples of this: 1500 * Ms is one and a half seconds on
// its clock.
constexpr std::int64_t Ms = TScriptedSystem::Ms;

const std::string Usage = "Usage: SEQCHK -count=count [-file=filename]\r\n";

// Ends the line with CR LF, as the program's messages do; the texts are compared whole, so a bare
// line feed would fail.
std::string Summary(const std::string &Counts) {
  return "Checked " + Counts + "\r\n";
}

TEST(WholeRun, FromTheSwitchesToTheExitStatus) {
  const std::string Clean = Repeated("abcd", 8192);
  std::string Flipped = Clean;
  // Offset 5000 is a multiple of 4, so X (0x58) replaces an a (0x61). They differ by 0x39, which
  // is the 4 bits in Place; over 8192 x 8 bits that is the rate of 6.1e-05 expected below.
  Flipped[5000] = 'X';
  const std::string Place =
      "Mismatch at 5000 character: 1 changed (4 bits)\r\n";
  const std::string Quiet =
      "Failed to read input after 8192 characters - no data for 2 seconds\r\n";
  const struct {
    const char *Name;
    std::vector<std::string> Args;
    std::string Input;
    // When the input ends; Never leaves it open, so that only the timeout or the interruption can
    // finish the run.
    std::int64_t EndAt;
    std::int64_t InterruptAt;
    std::string Out, Err;
    // Without -status a timeout gives 0 and an interruption 130; with it both give 2, even where a
    // damaged place was found as well. A plain mismatch under it gives 1.
    int Status;
  } Cases[] = {
      {"no arguments", {}, Clean, 0, TScriptedSystem::Never, "", Usage, 0},
      {"verified",
       {"-count=4"},
       Clean,
       0,
       TScriptedSystem::Never,
       "Successfully verified 8192 characters\r\n",
       "",
       0},
      {"a missing file name, then the check",
       {"-file=", "-count=4", "-status"},
       Clean,
       0,
       TScriptedSystem::Never,
       "Successfully verified 8192 characters\r\n",
       "File name is not specified\r\n" + Usage,
       2},
      {"a mismatch",
       {"-count=4", "-status"},
       Flipped,
       0,
       TScriptedSystem::Never,
       "",
       "Mismatch at 5000 character\r\n",
       1},
      {"a quiet link times out",
       {"-count=4", "-timeout=2"},
       Clean,
       TScriptedSystem::Never,
       TScriptedSystem::Never,
       "",
       Quiet,
       0},
      {"a quiet link times out under -keep and -status",
       {"-count=4", "-timeout=2", "-keep", "-status"},
       Flipped,
       TScriptedSystem::Never,
       TScriptedSystem::Never,
       "",
       Place + Quiet +
           Summary("8192 characters: 1 damaged place, 1 changed (4 bits), 0 "
                   "missing, 0 extra, bit error rate 6.1e-05"),
       2},
      {"an end before the timeout is no timeout",
       {"-count=4", "-timeout=2"},
       Clean,
       1999 * Ms,
       TScriptedSystem::Never,
       "Successfully verified 8192 characters\r\n",
       "",
       0},
      {"interrupted under -keep",
       {"-count=4", "-keep"},
       Clean,
       TScriptedSystem::Never,
       1000 * Ms,
       "",
       "Interrupted after 8192 characters\r\n" +
           Summary("8192 characters: 0 damaged places, 0 changed (0 bits), 0 "
                   "missing, 0 extra, bit error rate 0.0e+00"),
       130},
      {"interrupted under -progress and -status",
       {"-count=4", "-progress", "-status"},
       Clean,
       TScriptedSystem::Never,
       1000 * Ms,
       "",
       "Interrupted after 8192 characters\r\n",
       2},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case gets its own system, so no clock or input carries over, and its script is complete
    // before RunSeqchk starts.
    TScriptedSystem Sys;
    Sys.Arrive(0, C.Input);
    Sys.EndAt = C.EndAt;
    Sys.InterruptAt = C.InterruptAt;
    const TRun R = RunSeqchk(Sys, C.Args);
    EXPECT_EQ(R.Out, C.Out);
    EXPECT_EQ(R.Err, C.Err);
    EXPECT_EQ(R.Status, C.Status);
  }
}

TEST(WholeRun, TheProgressLogComesOnSchedule) {
  // Four bytes every half second for three seconds.
  TScriptedSystem Sys;
  // Arrivals fall at 0, 0.5 and so on to 2.5 seconds. The one at exactly 1 second counts in that
  // second's report, hence 12 B and not 8.
  for (int I = 0; I < 6; ++I)
    Sys.Arrive(I * 500 * Ms, "abcd");
  Sys.EndAt = 3000 * Ms;
  const TRun R = RunSeqchk(Sys, {"-count=4", "-progress=1"});
  EXPECT_EQ(R.Out, "Successfully verified 24 characters\r\n");
  // The rates equal the total over the time elapsed: 12 / 1, 20 / 2 and 24 / 3. The report due at
  // 3 seconds, just when the input ends, still comes.
  EXPECT_EQ(R.Err, "Progress: 12 B checked, 12 B/s, 0:00:01 elapsed\r\n"
                   "Progress: 20 B checked, 10 B/s, 0:00:02 elapsed\r\n"
                   "Progress: 24 B checked, 8 B/s, 0:00:03 elapsed\r\n");
  EXPECT_EQ(R.Status, 0);
}

TEST(WholeRun, AStallShowsInPlaceOfTheRate) {
  TScriptedSystem Sys;
  Sys.Arrive(0, "abcdabcd");
  // Ending half a second past a report shows that none is added at the end: the last is the one at
  // 4 seconds.
  Sys.EndAt = 4500 * Ms;
  const TRun R = RunSeqchk(Sys, {"-count=4", "-progress=1", "-keep"});
  // After one second without data the rate still shows, 8 B over 1 second; from 2 seconds on the
  // time since the last arrival takes its place. -keep adds the count of places even at zero, but
  // this clean, finished run prints no summary line.
  EXPECT_EQ(
      R.Err,
      "Progress: 8 B checked, 8 B/s, 0:00:01 elapsed, 0 damaged places\r\n"
      "Progress: 8 B checked, no data for 2 s, 0:00:02 elapsed, 0 "
      "damaged places\r\n"
      "Progress: 8 B checked, no data for 3 s, 0:00:03 elapsed, 0 "
      "damaged places\r\n"
      "Progress: 8 B checked, no data for 4 s, 0:00:04 elapsed, 0 "
      "damaged places\r\n");
  EXPECT_EQ(R.Out, "Successfully verified 8 characters\r\n");
}

TEST(WholeRun, TheStatusLineNeverOutgrowsTheTerminal) {
  for (const int Columns : {80, 30, 12}) {
    SCOPED_TRACE(Columns);
    TScriptedSystem Sys;
    Sys.Columns = Columns;
    for (int I = 0; I < 8; ++I)
      Sys.Arrive(I * 500 * Ms, Repeated("abcd", 4096));
    // Eight arrivals of 4096 bytes make exactly the 32K given to -size.
    Sys.EndAt = 4000 * Ms;
    const TRun R =
        RunSeqchk(Sys, {"-count=4", "-progress", "-keep", "-size=32K"});
    // Every drawing of the line, and every blanking of it, fits in the
    // columns but the last.
    std::size_t Drawn = 0;
    for (std::size_t At = 0; (At = R.Err.find('\r', At)) != std::string::npos;
         ++At) {
      // After the last carriage return Next is npos; the length then comes out huge and substr
      // stops at the end of the text.
      const std::size_t Next = R.Err.find('\r', At + 1);
      const std::string Piece = R.Err.substr(At + 1, Next - At - 1);
      EXPECT_LE(Piece.size(), static_cast<std::size_t>(Columns - 1)) << Piece;
      // A piece that starts with a space is taken for a blanking and not counted as a drawing.
      Drawn += !Piece.empty() && Piece[0] != ' ';
    }
    // Without this a run that drew nothing would pass the width check.
    EXPECT_GE(Drawn, 5u);
    EXPECT_EQ(R.Out, "Successfully verified 32768 characters\r\n");
  }
}

TEST(Clock, StampsEveryLineOfTheCheckButNotTheComplaints) {
  std::string Flipped = Repeated("abcd", 4000);
  Flipped[1000] = 'X';
  TScriptedSystem Sys;
  Sys.Arrive(1500 * Ms, Flipped);
  const TRun R = RunSeqchk(
      Sys, {"-count=4", "-keep=0", "-clock", "-dump", "-file=", "-progress=1"});
  // The report 1 second in is stamped 02.123, so the clock began at 01.123 and the data at 1.5
  // seconds bears 02.623. The complaint about -file= and the usage come unstamped. Under -keep=0
  // no place is listed, so -dump has nothing to show, yet the place still counts in the summary.
  EXPECT_EQ(
      R.Err,
      "File name is not specified\r\n"
      "Usage: SEQCHK -count=count [-file=filename]\r\n"
      "2026-12-24 09:30:02.123 Progress: 0 B checked, 0 B/s, 0:00:01 "
      "elapsed, 0 damaged places\r\n"
      "2026-12-24 09:30:02.623 Further damaged places are not listed\r\n"
      "2026-12-24 09:30:02.623 Checked 4000 characters: 1 damaged place, 1 "
      "changed (4 bits), 0 missing, 0 extra, bit error rate 1.3e-04\r\n");
}

TEST(Dump, ShowsWhatWasExpectedAndWhatCame) {
  // Three bytes lost at 1000, and the input ends 5 bytes after a flip.
  std::string Input = Repeated("0123456789", 2000);
  Input.erase(1000, 3);
  // Set after the erase, so 1992 counts in the shortened input. That is position 1995 of the
  // sequence, where a 5 (0x35) was due; # is 0x23, which differs in 3 bits.
  Input[1992] = '#';
  TScriptedSystem Sys;
  Sys.Arrive(0, Input);
  const TRun R = RunSeqchk(Sys, {"-count=10", "-keep", "-dump"});
  // The input is now 1997 bytes, so only 5 remain from 1992 and the received row is short, while
  // the expected row keeps its 16. The 3 missing bytes stay out of the bit error rate: 3 / (1997 x
  // 8) is 1.9e-04.
  EXPECT_EQ(R.Err,
            "Mismatch at 1000 character: 3 missing\r\n"
            "  expected: 30 31 32 33 34 35 36 37 38 39 30 31 32 33 34 35\r\n"
            "  received: 33 34 35 36 37 38 39 30 31 32 33 34 35 36 37 38\r\n"
            "Mismatch at 1992 character: 1 changed (3 bits)\r\n"
            "  expected: 35 36 37 38 39 30 31 32 33 34 35 36 37 38 39 30\r\n"
            "  received: 23 36 37 38 39\r\n"
            "Checked 1997 characters: 2 damaged places, 1 changed (3 bits), 3 "
            "missing, 0 extra, bit error rate 1.9e-04\r\n");
}

} // namespace
