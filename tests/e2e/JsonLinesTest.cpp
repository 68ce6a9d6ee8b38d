// -json end to end, for every outcome of both programs: each line passes a
// strict parser, the end event says the outcome, and the exit status is
// the one it gives. -json=FILE leaves the lines as they are.
#include "JsonLines.h"
#include "EndToEnd.h"

#include <string>
#include <vector>

namespace {

// Runs seqchk and seqgen with -json and holds three accounts of each run against one another: what
// the end event says, the status the process left with, and what the case expects. A case brings
// its arguments and a Setup that fills the run options; the test body then replaces the
// placeholders in the arguments, runs the program once and gives the channel with the events to
// ReadJsonLines. The JsonFile tests send the events to a file instead, and check that the ordinary
// output is the same as without them, or that a file which cannot be opened ends the run.
struct TJsonCase {
  const char *Name;
  bool Generator; // seqgen, whose events go on standard error
  std::vector<std::string> Args;
  std::function<void(TRunOptions &)> Setup;
  std::string Outcome;
  int Status;
};

// The inner lambda captures Bytes by value, because the table is built before the tests run and
// the argument is gone by the time Setup is called.
const auto Input = [](std::string Bytes) {
  return [Bytes](TRunOptions &O) { O.Feed = FeedBytes(Bytes); };
};
// For the timeout case: while the feed waits the program sees no end of input, so -timeout=1 has
// to end the run. A failed write skips the wait through the &&.
const auto Quiet = [](std::string Bytes) {
  return [Bytes](TRunOptions &O) {
    O.Feed = [Bytes](TInputPipe &Pipe) {
      // The line stays open and says nothing more.
      Pipe.Write(Bytes) && Pipe.WaitForReaderToLeave(20000);
    };
  };
};
// For runs that need no feed: seqgen, or an input that is named by -file.
const auto Nothing = [](TRunOptions &) {};

// Nothing here creates this path, so it also serves as a missing directory when a name is added
// below it.
std::string Missing() { return ScratchPath() + "-missing"; }

class JsonLines : public testing::TestWithParam<TJsonCase> {};

TEST_P(JsonLines, EveryLineParsesAndTheStatusIsTheEndEvents) {
  const TJsonCase &C = GetParam();
  TempFile ShortMaster("ab");
  std::vector<std::string> Args = C.Args;
  // The table cannot hold these paths, which are known only once the test runs, so it holds
  // placeholders.
  for (std::string &A : Args) {
    if (A == "-master=SHORT")
      A = "-master=" + ShortMaster.Path();
    else if (A.size() > 8 && A.substr(A.size() - 8) == "=MISSING")
      A = A.substr(0, A.size() - 7) + Missing();
  }
  Args.push_back("-json");
  TRunOptions Options;
  if (C.Generator)
    Options.Program = GeneratorPath();
  C.Setup(Options);
  const TRunResult R = RunProgram(Args, Options);
  // Standard output of seqgen carries the generated bytes, so its events have to be read from
  // standard error.
  const TJsonLines Events = ReadJsonLines(C.Generator ? R.Err : R.Out);
  // Without an end event Outcome stays empty, which no case expects, so a log that breaks off
  // fails here too.
  EXPECT_EQ(Events.Outcome, C.Outcome);
  EXPECT_EQ(Events.ExitStatus, R.Status);
  EXPECT_EQ(R.Status, C.Status);
  // Nothing else goes on the events' channel, and seqchk writes no line.
  if (!C.Generator) {
    EXPECT_EQ(R.Err, "");
  }
}

// Has to stand before Flipped, which copies it during initialization: objects of one file are
// built from top to bottom.
const std::string Clean = Repeated("abcd", 4000);
// Offset 1000 is 250 whole copies of "abcd", so an 'a' far behind the first copy changes. Within
// the first four bytes it would have become part of the master.
const std::string Flipped = [] {
  std::string S = Clean;
  S[1000] = 'X';
  return S;
}();

// The name of a case becomes part of the test's name, so it must be unique and free of spaces and
// punctuation. The same flipped input is a mismatch without -keep and damaged with it. A reader
// that leaves is a normal end for seqgen without -size, status 0, but a failed write with
// -size=1M, status 1. Where a file cannot be opened or a line cannot be set, seqchk gives 2 and
// seqgen 1.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, JsonLines,
    testing::Values(
        TJsonCase{"Verified", false, {"-count=4"}, Input(Clean), "verified", 0},
        TJsonCase{
            "Mismatch", false, {"-count=4"}, Input(Flipped), "mismatch", 1},
        TJsonCase{"Damaged",
                  false,
                  {"-count=4", "-keep", "-dump", "-seconds", "-diagnose",
                   "-clock", "-progress=1"},
                  Input(Flipped),
                  "damaged",
                  1},
        TJsonCase{
            "MasterShort", false, {"-count=4"}, Input("ab"), "master_short", 1},
        TJsonCase{"TimedOut",
                  false,
                  {"-count=4", "-timeout=1", "-keep"},
                  Quiet("abcdab"),
                  "timed_out",
                  2},
        TJsonCase{"EndedEarly",
                  false,
                  {"-count=4", "-size=100"},
                  Input(Repeated("abcd", 40)),
                  "ended_early",
                  1},
        TJsonCase{
            "Usage", false, {"-count=x", "-keep=5"}, Input(Clean), "usage", 2},
        TJsonCase{"BadKeep",
                  false,
                  {"-count=4", "-keep=-1"},
                  Input(Clean),
                  "usage",
                  2},
        TJsonCase{"CannotOpenTheInput",
                  false,
                  {"-count=4", "-file=MISSING"},
                  Nothing,
                  "cannot_open",
                  2},
        TJsonCase{"CannotOpenTheMaster",
                  false,
                  {"-count=4", "-master=MISSING"},
                  Input(Clean),
                  "cannot_open",
                  2},
        TJsonCase{"MasterFileTooShort",
                  false,
                  {"-count=4", "-master=SHORT"},
                  Input(Clean),
                  "usage",
                  2},
        TJsonCase{"Complete",
                  true,
                  {"-count=7", "-size=100000"},
                  Nothing,
                  "complete",
                  0},
        TJsonCase{"ReaderGone",
                  true,
                  {"-count=7"},
                  [](TRunOptions &O) { O.OutputSink = TSink::ReaderGone; },
                  "reader_gone",
                  0},
        TJsonCase{"WriteFailed",
                  true,
                  {"-count=7", "-size=1M"},
                  [](TRunOptions &O) { O.OutputSink = TSink::ReaderGone; },
                  "write_failed",
                  1},
        // A pipe is no serial line; nothing is read or written.
        TJsonCase{"CannotSetLine",
                  false,
                  {"-count=4", "-line=9600"},
                  Input(Clean),
                  "cannot_set_line",
                  2},
        TJsonCase{"CannotOpenWhereToSend",
                  false,
                  {"-count=4", "-seed=1", "-send=MISSING/x"},
                  Input(Clean),
                  "cannot_open",
                  2},
        TJsonCase{"GeneratorCannotSetLine",
                  true,
                  {"-count=7", "-line=9600"},
                  Nothing,
                  "cannot_set_line",
                  1},
        TJsonCase{"GeneratorUsage", true, {"-count=0"}, Nothing, "usage", 2},
        TJsonCase{"GeneratorCannotOpen",
                  true,
                  {"-count=7", "-size=10", "-file=MISSING/x"},
                  Nothing,
                  "cannot_open",
                  1}),
    [](const testing::TestParamInfo<TJsonCase> &I) { return I.param.Name; });

TEST(JsonFile, TheLinesStayAsTheyAreAndTheEventsGoToTheFile) {
  for (const bool Generator : {false, true}) {
    SCOPED_TRACE(Generator ? "seqgen" : "seqchk");
    TempFile Events;
    TRunOptions Options;
    std::vector<std::string> Args = {"-count=4", "-keep"};
    if (Generator) {
      Options.Program = GeneratorPath();
      Options.OutputSink = TSink::ReaderGone;
      Args = {"-count=4", "-size=1M"};
    } else {
      Options.Feed = FeedBytes(Flipped);
    }
    // Both runs share Options, so -json is the only difference between them. Their statuses are
    // not compared, since damage under -keep alone exits with 0 and the logged run must exit with
    // 1.
    const TRunResult Plain = RunProgram(Args, Options);
    Args.push_back("-json=" + Events.Path());
    const TRunResult Logged = RunProgram(Args, Options);
    EXPECT_EQ(Logged.Out, Plain.Out);
    EXPECT_EQ(Logged.Err, Plain.Err);
    const TJsonLines Read = ReadJsonLines(Events.Contents());
    EXPECT_EQ(Read.Outcome, Generator ? "write_failed" : "damaged");
    // The status tells the outcome, as -status would.
    EXPECT_EQ(Logged.Status, 1);
    EXPECT_EQ(Read.ExitStatus, 1);
  }
}

TEST(JsonFile, ThatCannotBeOpenedStopsTheRun) {
  // The parent directory is missing, so the file cannot be created either.
  const std::string Path = Missing() + "/events";
  for (const bool Generator : {false, true}) {
    SCOPED_TRACE(Generator ? "seqgen" : "seqchk");
    TRunOptions Options;
    TempFile Output;
    std::vector<std::string> Args = {"-count=4", "-json=" + Path};
    if (Generator) {
      Options.Program = GeneratorPath();
      Args.push_back("-size=10");
      Args.push_back("-file=" + Output.Path());
    } else {
      Options.Feed = FeedBytes(Clean);
    }
    const TRunResult R = RunProgram(Args, Options);
    // Has seqgen open the same path as its output, to get the system's own wording of the reason
    // instead of writing it into the test for each platform.
    const TRunResult Open = [&] {
      TRunOptions Check;
      Check.Program = GeneratorPath();
      return RunProgram({"-count=4", "-size=1", "-file=" + Path}, Check);
    }();
    EXPECT_EQ(R.Out, "");
    // The same reason seqgen gives for that file as its output.
    EXPECT_EQ(R.Err, Open.Err);
    // Searching backwards from position 0 matches at the very start or not at all. It also keeps
    // two equal but empty messages from passing.
    EXPECT_EQ(R.Err.rfind("Cannot open " + Path + " - ", 0), 0u);
    EXPECT_EQ(R.Status, 2);
    // Nothing was written to seqgen's output.
    if (Generator) {
      // The run was asked for 10 bytes, so an empty file shows that it stopped before generating.
      EXPECT_EQ(Output.Contents(), "");
    }
  }
}

} // namespace
