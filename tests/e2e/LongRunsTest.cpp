// -size, -timeout and -progress end to end, on every system: what a long
// run over a pipe shows, and how it ends.
#include "EndToEnd.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the checker on data fed through a pipe and compares its output, error text and exit status
// with what bad switch values, a set size, a stalled feed or progress lines should give.
// Parameterised tables drive the first two groups; local case arrays or single runs drive the
// rest. A test puts a feed into TRunOptions and hands it to RunProgram, and flags set by the feed
// are looked at after that call returns. Several feeds hold the pipe open until the reader leaves,
// so the program has to end by its own decision, not because its input closed.
struct TComplaint {
  const char *Name;
  std::vector<std::string> Args;
  std::string Err;
};

class LongRunComplaints : public testing::TestWithParam<TComplaint> {};

// The bytes fed are two clean copies of the four-character pattern and would verify, so the empty
// expected output shows that the run stopped at the complaint. The status is 0 because no case
// passes -status.
TEST_P(LongRunComplaints, ComeBeforeAnythingIsRead) {
  TRunOptions Options;
  Options.Feed = FeedBytes("abcdabcd");
  ExpectRun(RunProgram(GetParam().Args, Options), "", GetParam().Err, 0);
}

// The lambda at the end turns Name into part of the test's name. GoogleTest wants such names
// unique within the suite and free of blanks, so these are single words, unlike the phrases given
// to SCOPED_TRACE further down.
INSTANTIATE_TEST_SUITE_P(
    Cases, LongRunComplaints,
    testing::Values(
        TComplaint{"ProgressZero",
                   {"-count=4", "-progress=0"},
                   Line("Invalid progress interval specified") + Usage},
        TComplaint{"ProgressText",
                   {"-count=4", "-progress=x"},
                   Line("Invalid progress interval specified") + Usage},
        TComplaint{"TimeoutWithoutValue",
                   {"-count=4", "-timeout"},
                   Line("Invalid timeout specified") + Usage},
        TComplaint{"TimeoutZero",
                   {"-count=4", "-timeout=0"},
                   Line("Invalid timeout specified") + Usage},
        TComplaint{"TimeoutNegative",
                   {"-count=4", "-timeout=-5"},
                   Line("Invalid timeout specified") + Usage},
        TComplaint{"SizeBelowTheCount",
                   {"-count=4", "-size=3"},
                   Line("Invalid size specified") + Usage},
        TComplaint{"SizeWithoutValue",
                   {"-count=4", "-size"},
                   Line("Invalid size specified") + Usage},
        TComplaint{"SizeBadSuffix",
                   {"-count=4", "-size=1Q"},
                   Line("Invalid size specified") + Usage}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// ------------------------------------------------------------- -size

struct TSizeCase {
  const char *Name;
  std::vector<std::string> Args;
  // May be shorter or longer than -size; the count expected in Out or Err is the smaller of the
  // two.
  std::string Input;
  std::string Out;
  std::string Err;
  // Stays 0 even when the input ends early, unless Args holds -status, which makes that 1.
  int Status;
};

class SizeOnAPipe : public testing::TestWithParam<TSizeCase> {};

TEST_P(SizeOnAPipe, ChecksExactlyWhatWasSent) {
  TRunOptions Options;
  Options.Feed = FeedBytes(GetParam().Input);
  ExpectRun(RunProgram(GetParam().Args, Options), GetParam().Out,
            GetParam().Err, GetParam().Status);
}

// Three cases share this text and differ only in switches: -status changes the exit status and
// -keep adds a summary of the 40 characters that did arrive.
const std::string EndedEarly =
    Line("Input ended after 40 characters - 50 expected");

// A size need not be a multiple of the count: 50 characters of a pattern of 4 are twelve whole
// copies and "ab". In DamageAfterTheSizeIsNotRead the first X stands at offset 8, the first one
// past -size=8, so a check that went one character too far would report it. Suffix sends 5000
// characters and expects 1024 to be checked, which pins K to 1024 and not 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, SizeOnAPipe,
    testing::Values(TSizeCase{"Exactly",
                              {"-count=4", "-size=50"},
                              Repeated("abcd", 50),
                              Success(50),
                              "",
                              0},
                    TSizeCase{"MoreThanSent",
                              {"-count=4", "-size=50"},
                              Repeated("abcd", 80),
                              Success(50),
                              "",
                              0},
                    TSizeCase{"DamageAfterTheSizeIsNotRead",
                              {"-count=4", "-size=8"},
                              "abcdabcdXXXX",
                              Success(8),
                              "",
                              0},
                    TSizeCase{"EndedEarly",
                              {"-count=4", "-size=50"},
                              Repeated("abcd", 40),
                              "",
                              EndedEarly,
                              0},
                    TSizeCase{"EndedEarlyStatus",
                              {"-count=4", "-size=50", "-status"},
                              Repeated("abcd", 40),
                              "",
                              EndedEarly,
                              1},
                    TSizeCase{"EndedEarlyKeep",
                              {"-count=4", "-size=50", "-keep"},
                              Repeated("abcd", 40),
                              "",
                              EndedEarly + ZeroSummary(40),
                              0},
                    TSizeCase{"Suffix",
                              {"-count=4", "-size=1K"},
                              Repeated("abcd", 5000),
                              Success(1024),
                              "",
                              0}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// The feed sends exactly the 64 characters and then keeps the pipe open. A checker that tried to
// read once more before finishing would block there, and the wait would run out with ReaderLeft
// still false.
TEST(Size, StopsAtTheSizeWithoutWaitingForMore) {
  bool ReaderLeft = false;
  TRunOptions Options;
  Options.Feed = [&ReaderLeft](TInputPipe &Pipe) {
    ReaderLeft =
        Pipe.Write(Repeated("abcd", 64)) && Pipe.WaitForReaderToLeave(20000);
  };
  ExpectRun(RunProgram({"-count=4", "-size=64"}, Options), Success(64), "", 0);
  EXPECT_TRUE(ReaderLeft);
}

// With a known master under -keep, -size is the stream's: the check ends
// at its last byte whatever was lost or added, on a pipe that stays open
// until the checker leaves, as a loopback does.
TEST(Size, OfAKnownStreamEndsAtItsLastByte) {
  // The generator gets the same -count, -seed and -size as the checker below, so the checker can
  // work out the stream for itself and tell lost or added characters from changed ones. All three
  // must be altered together in both places.
  TRunOptions Generate;
  Generate.Program = GeneratorPath();
  const std::string Clean =
      RunProgram({"-count=4096", "-seed=3", "-size=64K"}, Generate).Out;
  // Stops the test at once if the stream has another length, since the edits at 30000 and the
  // totals below are worked out from 65536.
  ASSERT_EQ(Clean.size(), 65536u);
  const auto Place = [](const std::string &Counts) {
    return Line("Mismatch at 30000 character: " + Counts);
  };
  // Total counts the characters that arrived, not the length of the stream: 65536 - 5 = 65531 when
  // five are lost, 65536 + 5 = 65541 when five are added. No character is changed in either case,
  // so the bit error rate stays zero.
  const auto Sums = [](long long Total, const std::string &Counts) {
    return Line("Checked " + std::to_string(Total) +
                " characters: 1 damaged place, 0 changed (0 bits), " + Counts +
                ", bit error rate 0.0e+00");
  };
  // Counting arrivals alone would fail both ways: with five lost, the checker would wait for
  // characters that never come, and with five added it would stop five short of the end. Each
  // input is edited on its own copy, so Clean serves both cases.
  const struct {
    const char *Name;
    std::string Input, Err;
  } Cases[] = {
      {"lost", std::string(Clean).erase(30000, 5),
       Place("5 missing") + Sums(65531, "5 missing, 0 extra")},
      {"added", std::string(Clean).insert(30000, "extra"),
       Place("5 extra") + Sums(65541, "0 missing, 5 extra")},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    bool ReaderLeft = false;
    TRunOptions Options;
    Options.Feed = [&](TInputPipe &Pipe) {
      ReaderLeft = Pipe.Write(C.Input) && Pipe.WaitForReaderToLeave(20000);
    };
    // The -timeout turns a checker that waits for more into a run with a different error text, so
    // such a mistake shows up as a failed comparison. Damage under -status gives 1.
    ExpectRun(RunProgram({"-count=4096", "-seed=3", "-size=64K", "-keep",
                          "-status", "-timeout=20"},
                         Options),
              "", C.Err, 1);
    EXPECT_TRUE(ReaderLeft);
  }
}

// ----------------------------------------------------------- -timeout

TEST(Timeout, ALinkThatGoesQuietIsAFailure) {
  // A timeout gives status 2 with -status and 0 without it. A stall after 2 of the 4 master
  // characters brings no summary even under -keep, as nothing has been compared yet. In the last
  // case 'c' (0x63) became 'X' (0x58), which differ in 5 bits, and 5 of the 64 bits in 8
  // characters is 7.8e-02.
  const struct {
    const char *Name;
    std::vector<std::string> Args;
    std::string Sent;
    std::string Err;
    int Status;
  } Cases[] = {
      {"silent from the start",
       {"-count=4", "-timeout=1"},
       "",
       Line("Failed to read input after 0 characters - no data for 1 second"),
       0},
      {"stalls after some",
       {"-count=4", "-timeout=1", "-status"},
       "abcdabcdab",
       Line("Failed to read input after 10 characters - no data for 1 "
            "second"),
       2},
      {"stalls inside the master",
       {"-count=4", "-timeout=2", "-keep"},
       "ab",
       Line("Failed to read input after 2 characters - no data for 2 "
            "seconds"),
       0},
      {"stalls under -keep",
       {"-count=4", "-timeout=1", "-keep"},
       "abcdabXd",
       Line("Mismatch at 6 character: 1 changed (5 bits)") +
           Line("Failed to read input after 8 characters - no data for 1 "
                "second") +
           Line("Checked 8 characters: 1 damaged place, 1 changed (5 bits), "
                "0 missing, 0 extra, bit error rate 7.8e-02"),
       0},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    bool ReaderLeft = false;
    TRunOptions Options;
    // For the case that sends nothing, Write has to report success for an empty string, or the
    // wait would be skipped and ReaderLeft would stay false.
    Options.Feed = [&](TInputPipe &Pipe) {
      // The line stays open and says nothing more.
      ReaderLeft = Pipe.Write(C.Sent) && Pipe.WaitForReaderToLeave(20000);
    };
    const auto Start = std::chrono::steady_clock::now();
    ExpectRun(RunProgram(C.Args, Options), "", C.Err, C.Status);
    EXPECT_TRUE(ReaderLeft);
    // Shows that the program did wait and did not give up at once. The bound lies a little under
    // the shortest timeout used, one second, and serves the two-second case as well.
    EXPECT_GE(std::chrono::steady_clock::now() - Start,
              std::chrono::milliseconds(900));
  }
}

// Six pauses of 400 ms add up to 2.4 seconds, well over the timeout, while each single pause is
// under it. The run therefore passes only if the clock starts again whenever data arrives. The
// total is 6 * 4 = 24 characters.
TEST(Timeout, DataThatKeepsComingNeverTimesOut) {
  TRunOptions Options;
  Options.Feed = [](TInputPipe &Pipe) {
    for (int I = 0; I < 6; ++I) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      if (!Pipe.Write("abcd"))
        return;
    }
  };
  ExpectRun(RunProgram({"-count=4", "-timeout=1"}, Options), Success(24), "",
            0);
}

// ---------------------------------------------------------- -progress

TEST(Progress, ALogGetsAWholeLineEveryInterval) {
  // 25 writes of 4096 characters make the 102400 given as -size; with the size known, the lines
  // can show a percentage and an ETA.
  TRunOptions Options;
  Options.Feed = [](TInputPipe &Pipe) {
    for (int I = 0; I < 25; ++I) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!Pipe.Write(Repeated("abcd", 4096)))
        return;
    }
  };
  const TRunResult R =
      RunProgram({"-count=4", "-progress=1", "-size=102400", "-keep"}, Options);
  EXPECT_EQ(R.Out, Success(102400));
  EXPECT_EQ(R.Status, 0);
  // About 2.5 seconds: one line after each whole second, none at the end,
  // each with every field in its place.
  int Lines = 0;
  // Each turn takes one line ended by CR LF and steps over both characters. Text left without that
  // ending fails the test, so a partly written line is caught. With no error output the loop does
  // not run, and the lower bound on Lines catches that.
  for (std::size_t At = 0; At < R.Err.size(); ++Lines) {
    const std::size_t End = R.Err.find("\r\n", At);
    ASSERT_NE(End, std::string::npos) << R.Err;
    const std::string L = R.Err.substr(At, End - At);
    At = End + 2;
    std::size_t From = 0;
    // Each search starts where the previous part was found, so the parts must appear in this
    // order. The fixed "0:00:0" also requires an elapsed time under ten seconds.
    for (const char *Part : {"Progress: ", " checked, ", "/s, 0:00:0",
                             " elapsed, ", "%, ETA ", ", 0 damaged places"}) {
      From = L.find(Part, From);
      ASSERT_NE(From, std::string::npos) << Part << " in " << L;
    }
    EXPECT_EQ(L.rfind("Progress: ", 0), 0u) << L;
    // 18 is the length of ", 0 damaged places" and must change with it. The line is long enough
    // for the subtraction, because the loop above has already found that text in it.
    EXPECT_EQ(L.substr(L.size() - 18), ", 0 damaged places") << L;
  }
  // A loaded machine may stretch the feed; more lines than seconds would
  // still be wrong.
  EXPECT_GE(Lines, 1) << R.Err;
  EXPECT_LE(Lines, 6) << R.Err;
}

TEST(Progress, WithoutTheSwitchesNothingChanges) {
  // The same damaged input, with and without the new switches that only
  // watch: -progress adds its own lines alone, and -timeout nothing.
  TRunOptions Options;
  Options.Feed = FeedBytes("abcdabXdabcd");
  // The X stands at offset 6, counted from zero. The error text is compared whole in all three
  // runs, so the one with -progress also has to finish before its first line is due.
  ExpectRun(RunProgram({"-count=4"}, Options), "", Mismatch(6), 0);
  ExpectRun(RunProgram({"-count=4", "-timeout=5"}, Options), "", Mismatch(6),
            0);
  ExpectRun(RunProgram({"-count=4", "-progress"}, Options), "", Mismatch(6), 0);
}

} // namespace
