// Runs the built seqchk and compares standard output, standard error and
// the exit status byte for byte.
#include "Messages.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Written alone when there are no arguments, and after each of the complaints defined below.
const std::string Usage = "Usage: SEQCHK -count=count [-file=filename]\r\n";

std::string Line(const std::string &Text) { return Text + "\r\n"; }

// The report of an unhandled error names an address that changes with
// every build; everything else in it is fixed.
std::string MaskAddress(std::string Text) {
  // Only the first " at " is looked at. "Exception EOSError in module seqchk at 0040A1B2." becomes
  // the same text with XXXXXXXX for the eight digits.
  const std::size_t At = Text.find(" at ");
  // rfind with position 0 tests only the start of the text. The size test keeps the eight digits
  // inside the text, with at least one character after them, before all_of reads them. Lower-case
  // hex is refused, so a change in how the address is written shows up as a failure.
  if (Text.rfind("Exception ", 0) == 0 && At != std::string::npos &&
      At + 12 < Text.size() &&
      std::all_of(Text.begin() + static_cast<long>(At) + 4,
                  Text.begin() + static_cast<long>(At) + 12,
                  [](char C) { return std::isxdigit(C) && !std::islower(C); }))
    Text.replace(At + 4, 8, "XXXXXXXX");
  // Text of another form comes back unchanged, so ordinary complaints pass through as they are.
  return Text;
}

// Message comes without its final period, which is added here along with the blank line that
// closes the report.
std::string Report(const std::string &Class, const std::string &Message) {
  return "Exception " + Class + " in module seqchk at XXXXXXXX.\r\n" + Message +
         ".\r\n\r\n";
}

void ExpectRun(const TRunResult &R, const std::string &Out,
               const std::string &Err, int Status) {
  // EXPECT rather than ASSERT, so one failing run shows all three differences. Only R.Err is
  // masked; an expected report must already hold the XXXXXXXX that Report writes.
  EXPECT_EQ(R.Out, Out);
  EXPECT_EQ(MaskAddress(R.Err), Err);
  EXPECT_EQ(R.Status, Status);
}

class TempFile {
public:
  explicit TempFile(const std::string &Bytes = "") {
    // The serial number keeps files of one process apart, and the process id keeps apart test
    // programs running at the same time.
    static int Serial = 0;
    FPath = testing::TempDir() + "seqchk-e2e-" + std::to_string(::getpid()) +
            "-" + std::to_string(++Serial);
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before a program is started on it.
    std::ofstream(FPath, std::ios::binary) << Bytes;
  }
  ~TempFile() { std::remove(FPath.c_str()); }
  // Each object owns its file: with a copy, the first destructor would remove the file while the
  // other object still named it.
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  const std::string &Path() const { return FPath; }

private:
  std::string FPath;
};

// ------------------------------------------------ the command line and stdin

struct TCase {
  // Used as the last part of the test's name: unique within a suite, and only letters, digits and
  // underscores.
  const char *Name;
  std::vector<std::string> Args;
  std::string Input;
  std::string Out;
  std::string Err;
};

// Stateless; both suites below run the one test body through it.
class CommandLine : public testing::TestWithParam<TCase> {};

TEST_P(CommandLine, WritesExactlyTheseBytesAndExitsWithZero) {
  const TCase &C = GetParam();
  TRunOptions Options;
  Options.Feed = FeedBytes(C.Input);
  // All cases in the table exit with 0, even those that complain or find a difference. Runs that
  // end with 1 are in tests of their own further down.
  ExpectRun(RunProgram(C.Args, Options), C.Out, C.Err, 0);
}

// Total includes the master block itself: "abcd" with a count of 4 is a success of 4.
std::string Success(long long Total) { return Line(SuccessText(Total)); }
// At is counted from 0, over the whole input and not within a block.
std::string Mismatch(long long At) { return Line(MismatchText(At)); }
std::string Short(long long Read, long long Count) {
  return Line(ShortMasterText(Read, Count));
}

// These are built from Usage when the program starts, in the order they stand in the file, so
// Usage must stay above them.
const std::string NoCount = Line("Count is not specified") + Usage;
const std::string BadCount = Line("Invalid count specified") + Usage;
const std::string NoFileName = Line("File name is not specified") + Usage;

// "-count" and "-count=" are taken as no count given, while 0, -3, "abc" and 2147483648, one past
// the signed 32-bit range, are bad counts. After an empty file name the run goes on: with a good
// count it checks standard input, and without one it adds the second complaint, usage text
// included.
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

// The input is compared with its own first count bytes repeated: in "abcdabcdax" offset 9 holds
// 'x' where master byte 9 mod 4 = 1, 'b', is due. "$4" is hexadecimal, and the switch is taken in
// capitals with a slash. The count of 2000000000 fits a signed 32-bit integer, so three bytes of
// input make a short master, not a bad count.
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
        TCase{"HugeCountSmallInput",
              {"-count=2000000000"},
              "abc",
              "",
              Short(3, 2000000000)}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// ------------------------------------------------------------- named files

TEST(NamedFile, GivesTheSameOutcomesAsStandardInput) {
  const struct {
    std::string Input, Out, Err;
  } Cases[] = {{"abcd", Success(4), ""},      {"abcdabcdab", Success(10), ""},
               {"abcdabed", "", Mismatch(6)}, {"abcdabcdax", "", Mismatch(9)},
               {"abc", "", Short(3, 4)},      {"", "", Short(0, 4)}};
  for (const auto &C : Cases) {
    // Names the input in a failure, as the cases all fail at the same line.
    SCOPED_TRACE(C.Input);
    TempFile File(C.Input);
    ExpectRun(RunProgram({"-count=4", "-file=" + File.Path()}), C.Out, C.Err,
              0);
  }
}

TEST(NamedFile, ThatCannotBeOpenedIsAnUnhandledErrorBeforeTheCount) {
  const std::string Missing = Report(
      "EOSError", "System Error.  Code: 2.\r\nNo such file or directory");
  ExpectRun(RunProgram({"-file=/nonexistent/input", "-count=4"}), "", Missing,
            1);
  // No count is given here, yet the missing file is reported and not NoCount, which shows that the
  // file is opened first.
  ExpectRun(RunProgram({"-file=/nonexistent/input"}), "", Missing, 1);
  // The count is bad as well, but the directory is reported first. Named by -file it is an
  // unhandled error with status 1; as standard input, in the Faults tests, it is a read error with
  // status 0.
  ExpectRun(RunProgram({"-count=x", "-file=/"}), "",
            Report("EOSError", "System Error.  Code: 21.\r\nIs a directory"),
            1);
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
  // Joins both channels in R.Out, the only way to compare their order; hence the empty Err.
  Options.ErrorToOutput = true;
  ExpectRun(RunProgram({"-file=", "-count=4"}, Options),
            Success(4) + NoFileName, "", 0);
}

TEST(Pipe, ByteAtATimeGivesTheOutcomeOfTheWholeInput) {
  TRunOptions Options;
  Options.Feed = [](int Fd) {
    for (char C : std::string("abcdabcdab")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      // A failed write ends the feed early; the comparison of the outcome then decides the test.
      if (::write(Fd, &C, 1) != 1)
        return;
    }
  };
  ExpectRun(RunProgram({"-count=4"}, Options), Success(10), "", 0);
}

TEST(Pipe, DifferenceIsReportedWhileTheWriterStillHoldsThePipe) {
  // Stays false if the write falls short or the wait runs out, so either one fails the test.
  bool ReaderLeft = false;
  TRunOptions Options;
  Options.Feed = [&ReaderLeft](int Fd) {
    const std::string Bytes = "abcdabcX";
    if (::write(Fd, Bytes.data(), Bytes.size()) !=
        static_cast<ssize_t>(Bytes.size()))
      return;
    // Keep the line open, as a slow device would; the verdict must not
    // wait for more. The write end reports an error once the reader is gone.
    pollfd Wait{Fd, 0, 0};
    // No events are asked for, because poll reports POLLERR regardless. It returns 1 once the
    // reader has gone, or 0 after 20 seconds.
    ReaderLeft = ::poll(&Wait, 1, 20000) == 1 && (Wait.revents & POLLERR);
  };
  ExpectRun(RunProgram({"-count=4"}, Options), "", Mismatch(7), 0);
  EXPECT_TRUE(ReaderLeft);
}

TEST(Faults, ReadErrorIsReportedNotTakenForTheEnd) {
  TRunOptions Options;
  Options.InputPath = "/"; // a directory: every read fails
  // No byte was read before the failure. Had it been taken for the end of input, the text would be
  // Short(0, 4).
  ExpectRun(RunProgram({"-count=4"}, Options), "",
            Line(ReadErrorText(0, "Is a directory")), 0);
}

TEST(Faults, FailedSuccessLineIsReportedByTheHandler) {
  TRunOptions Options;
  Options.Feed = FeedBytes("aaaa");
  // Every write to /dev/full fails for lack of space. The check of "aaaa" itself succeeds, so the
  // only thing that can fail is writing its verdict.
  Options.OutputPath = "/dev/full";
  ExpectRun(RunProgram({"-count=1"}, Options), "", Line("Disk full"), 0);
}

TEST(Faults, FailedComplaintIsUnhandled) {
  TRunOptions Options;
  Options.ErrorPath = "/dev/full";
  // Without arguments the usage text goes to standard error, which can't take it. No channel is
  // left for a report, so status 1 is the only sign.
  ExpectRun(RunProgram({}, Options), "", "", 1);
}

TEST(Faults, BuffersThatDoNotFitAreOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
#endif
  TRunOptions Options;
  Options.Feed = FeedBytes("abc");
  // 512 MiB, far less than the count of 2000000000 bytes. HugeCountSmallInput gives the same count
  // and input without this limit and gets as far as the short master.
  Options.AddressSpace = 512u << 20;
  ExpectRun(RunProgram({"-count=2000000000"}, Options), "",
            Line("Out of memory"), 0);
}

// ------------------------------------------------------------ large inputs

// A sparse file of Size zero bytes, with Mark written at offset At if given.
class SparseFile : public TempFile {
public:
  // TempFile has already made the empty file, which is reopened here by its path. Growing it with
  // ftruncate gives zeros without writing them, so gigabytes take little disk space where the file
  // system supports holes. At must lie below Size, or the mark would lengthen the file.
  SparseFile(long long Size, long long At = -1) {
    const int Fd = ::open(Path().c_str(), O_WRONLY);
    EXPECT_GE(Fd, 0);
    EXPECT_EQ(::ftruncate(Fd, Size), 0);
    if (At >= 0) {
      EXPECT_EQ(::pwrite(Fd, "x", 1, At), 1);
    }
    ::close(Fd);
  }
};

TEST(LargeInput, CountsPastFourGiB) {
  // 5368709120 bytes; a 32-bit count would wrap round to 1073741824. The LL matters, since 5 << 30
  // doesn't fit an int.
  const long long Size = 5LL << 30;
  SparseFile File(Size);
  ExpectRun(RunProgram({"-count=1", "-file=" + File.Path()}), Success(Size), "",
            0);
}

TEST(LargeInput, ReportsTheTrueOffsetPastFourGiB) {
  // 4294967301, which a 32-bit offset would report as 5. The first 4096 bytes are zeros, so the
  // master is all zeros and the mark is the only difference.
  const long long At = (4LL << 30) + 5;
  // The 100 places the mark and 99 zeros at the end, so the difference isn't in the last byte.
  SparseFile File(At + 100, At);
  ExpectRun(RunProgram({"-count=4096", "-file=" + File.Path()}), "",
            Mismatch(At), 0);
}

} // namespace
