// Runs the built seqchk and compares standard output, standard error and
// the exit status byte for byte: the cases every system can stage.
#include "EndToEnd.h"

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// ------------------------------------------------ the command line and stdin

struct TCase {
  // Becomes the last part of the test's name, so it has to be unique within its suite and hold
  // only letters, digits and underscores.
  const char *Name;
  std::vector<std::string> Args;
  std::string Input;
  std::string Out;
  // Compared after MaskAddress, whereas Out is compared as it stands; both include their CR LF.
  std::string Err;
};

// Holds no state: it lets the two suites below share one test body.
class CommandLine : public testing::TestWithParam<TCase> {};

TEST_P(CommandLine, WritesExactlyTheseBytesAndExitsWithZero) {
  const TCase &C = GetParam();
  TRunOptions Options;
  Options.Feed = FeedBytes(C.Input);
  // Status 0 is fixed for the whole table: complaints, differences and short inputs differ only in
  // their texts. A case that exits with another status needs a test of its own.
  ExpectRun(RunProgram(C.Args, Options), C.Out, C.Err, 0);
}

// Each complaint carries the usage text after it, so two complaints write it twice, the file
// name's first. 2147483648 is one more than a signed 32-bit integer holds. An empty file name
// doesn't end the run if the count is good: standard input is checked, and "abcdab" passes with 6
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Complaints, CommandLine,
    testing::Values(
        TCase{"NoArguments", {}, "abcd", "", Usage},
        TCase{"UnrelatedWord", {"word"}, "", "", NoCount},
        TCase{"CountWithoutValue", {"-count"}, "", "", NoCount},
        TCase{"CountWithEmptyValue", {"-count="}, "", "", NoCount},
        TCase{"CountZero", {"-count=0"}, "", "", BadCount},
        TCase{"CountNegative", {"-count=-3"}, "", "", BadCount},
        TCase{"CountNotAnInteger", {"-count=abc"}, "", "", BadCount},
        TCase{"CountOutOfRange", {"-count=2147483648"}, "", "", BadCount},
        TCase{"EmptyFileNameThenStdin",
              {"-file=", "-count=4"},
              "abcdab",
              Success(6),
              NoFileName},
        TCase{"EmptyFileNameAndNoCount",
              {"-file="},
              "",
              "",
              NoFileName + NoCount}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// The first count bytes are the master, and what follows must repeat it. Offsets start at 0: in
// "abcdabed" offset 6 holds 'e' where master byte 6 mod 4 = 2, 'c', is due. A line end counts as
// data, so "abab\r\n" differs at 4.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CommandLine,
    testing::Values(
        TCase{"ExactlyTheMaster", {"-count=4"}, "abcd", Success(4), ""},
        TCase{"PartialLastBlock", {"-count=4"}, "abcdabcdab", Success(10), ""},
        TCase{"DifferenceInABlock", {"-count=4"}, "abcdabed", "", Mismatch(6)},
        TCase{
            "DifferenceInTheTail", {"-count=4"}, "abcdabcdax", "", Mismatch(9)},
        TCase{"ShortMaster", {"-count=4"}, "abc", "", Short(3, 4)},
        TCase{"NoInput", {"-count=4"}, "", "", Short(0, 4)},
        TCase{"TrailingLineEnd", {"-count=2"}, "abab\r\n", "", Mismatch(4)},
        TCase{"SlashAndHexCount", {"/COUNT=$4"}, "abcdabcd", Success(8), ""},
        TCase{"LargeCountSmallInput",
              {"-count=200000000"},
              "abc",
              "",
              Short(3, 200000000)}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// ------------------------------------------------------------- named files

TEST(NamedFile, GivesTheSameOutcomesAsStandardInput) {
  const struct {
    std::string Input, Out, Err;
  } Cases[] = {{"abcd", Success(4), ""},      {"abcdabcdab", Success(10), ""},
               {"abcdabed", "", Mismatch(6)}, {"abcdabcdax", "", Mismatch(9)},
               {"abc", "", Short(3, 4)},      {"", "", Short(0, 4)}};
  for (const auto &C : Cases) {
    // The cases share one ExpectRun call, so the trace is what tells which input failed.
    SCOPED_TRACE(C.Input);
    TempFile File(C.Input);
    ExpectRun(RunProgram({"-count=4", "-file=" + File.Path()}), C.Out, C.Err,
              0);
  }
}

TEST(NamedFile, ThatIsMissingIsAnUnhandledErrorBeforeTheCount) {
  // The code for a missing file is 2 on both kinds of system.
  const std::string Missing = ScratchPath() + "-missing";
  ExpectRun(RunProgram({"-file=" + Missing, "-count=4"}), "", OSErrorReport(2),
            1);
  // With no count either, the missing file is still what gets reported, so the open comes first.
  // If the count were looked at first, this run would give NoCount and status 0.
  ExpectRun(RunProgram({"-file=" + Missing}), "", OSErrorReport(2), 1);
}

TEST(NamedFile, IsOpenedEvenWhenTheCountIsMissing) {
  TempFile File("abcd");
  ExpectRun(RunProgram({"-file=" + File.Path()}), "", NoCount, 0);
}

// -------------------------------------------------------- pipes and faults

TEST(Channels, OutputIsHandedOverBeforeErrorsAtTheEnd) {
  // Into a pipe both channels hold their lines until the end, and standard
  // output goes first: with 2>&1 the verdict comes before the complaint.
  TRunOptions Options;
  Options.Feed = FeedBytes("abcd");
  // Both channels arrive in R.Out, which makes their order visible and leaves the expected Err
  // empty.
  Options.ErrorToOutput = true;
  ExpectRun(RunProgram({"-file=", "-count=4"}, Options),
            Success(4) + NoFileName, "", 0);
}

TEST(Pipe, ByteAtATimeGivesTheOutcomeOfTheWholeInput) {
  TRunOptions Options;
  // The pauses let reads return less than a block, so the program has to put its blocks of 4
  // together from several pieces.
  Options.Feed = [](TInputPipe &Pipe) {
    for (char C : std::string("abcdabcdab")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (!Pipe.Write(std::string_view(&C, 1)))
        return;
    }
  };
  ExpectRun(RunProgram({"-count=4"}, Options), Success(10), "", 0);
}

TEST(Pipe, DifferenceIsReportedWhileTheWriterStillHoldsThePipe) {
  // Set inside the feed and read after the run, so it is declared out here and captured by
  // reference.
  bool ReaderLeft = false;
  TRunOptions Options;
  Options.Feed = [&ReaderLeft](TInputPipe &Pipe) {
    // Keep the line open, as a slow device would; the verdict must not
    // wait for more.
    ReaderLeft = Pipe.Write("abcdabcX") && Pipe.WaitForReaderToLeave(20000);
  };
  ExpectRun(RunProgram({"-count=4"}, Options), "", Mismatch(7), 0);
  // The texts alone would also match if the program had waited for the end of input; this shows
  // that it left while the pipe was still open.
  EXPECT_TRUE(ReaderLeft);
}

} // namespace
