// End-to-end cases that only Windows can stage: command lines exactly as
// CreateProcessA hands them over, share modes, Win32 error codes.
#include "EndToEnd.h"

#include "platform/Windows/WindowsSupport.h"

#include <string>

namespace {

using Rtl::Windows::TScopedHandle;

// One command line and the exact output it must give. Tail is joined straight onto the closing
// quote of the program name, so each case brings its own separator.
struct TLineCase {
  const char *Name;
  std::string Tail; // what follows the quoted program name
  std::string Out;
  std::string Err;
};

class CommandLineSplitting : public testing::TestWithParam<TLineCase> {};

TEST_P(CommandLineSplitting, FollowsTheSystemsCommandLine) {
  TRunOptions Options;
  // Eight bytes are two repetitions of four, so every tail that comes down to -count=4 must end in
  // Success(8).
  Options.Feed = FeedBytes("abcdabcd");
  Options.CommandLine = "\"" + ProgramPath() + "\"" + GetParam().Tail;
  // Status 0 is expected in every case, also where the usage or a complaint about the count is
  // printed.
  ExpectRun(RunProgram({}, Options), GetParam().Out, GetParam().Err, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineSplitting,
    testing::Values(
        TLineCase{"ProgramNameAlone", "", "", Usage},
        TLineCase{"Plain", " -count=4", Success(8), ""},
        TLineCase{"TabAndControlCharacters", "\t\x01-count=4\x1f", Success(8),
                  ""},
        TLineCase{"QuotedArgument", " \"-count=4\"", Success(8), ""},
        TLineCase{"QuotedStretchInside", " -cou\"nt=\"4", Success(8), ""},
        TLineCase{"QuotedBlankJoins", " -count=4\" \"", "", BadCount},
        TLineCase{"PairOfQuotesBeforeAnArgument", " \"\"-count=4", Success(8),
                  ""},
        TLineCase{"EmptyQuotesAreNoArgument", " \"\" \"\"", "", Usage},
        TLineCase{"LoneQuoteAtTheEnd", " \"", "", Usage},
        TLineCase{"UnterminatedQuote", " \"-count=4", Success(8), ""},
        // A backslash escapes nothing: the quote after it ends the stretch.
        TLineCase{"BackslashIsOrdinary", " \"-count=4\\\" -file=", "",
                  NoFileName + BadCount}),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST(NamedFile, NameWithBlanks) {
  const std::string Dir = testing::TempDir();
  // The process id keeps test processes that share the temporary directory from using the same
  // file.
  const std::string Name =
      "seqchk with blanks " + std::to_string(::GetCurrentProcessId()) + ".bin";
  // Ten bytes end in the middle of a repetition, which still counts as success. The unnamed stream
  // closes at the end of this statement, so the file is complete before the program opens it.
  std::ofstream(Dir + Name, std::ios::binary) << "abcdabcdab";
  ExpectRun(RunProgram({"-count=4", "-file=" + Dir + Name}), Success(10), "",
            0);
  // Quotes around the blanks alone make the same argument.
  std::string Quoted = Name;
  // One blank becomes three characters with the blank in the middle, so the search goes on 3
  // further. In "a b" the blank at 1 moves to 2 and the search resumes at 4; resuming at 2 would
  // find the same blank forever.
  for (std::size_t At = Quoted.find(' '); At != std::string::npos;
       At = Quoted.find(' ', At + 3))
    Quoted.replace(At, 1, "\" \"");
  TRunOptions Options;
  Options.CommandLine =
      "\"" + ProgramPath() + "\" -count=4 -file=" + Dir + Quoted;
  ExpectRun(RunProgram({}, Options), Success(10), "", 0);
  std::remove((Dir + Name).c_str());
}

TEST(NamedFile, HeldOpenElsewhereIsASharingViolation) {
  TempFile File("abcd");
  // Even a holder that shares everything shuts out an open that shares
  // nothing.
  TScopedHandle Holder(::CreateFileA(
      File.Path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Without the handle the run below would succeed, so the test stops here.
  ASSERT_TRUE(Holder);
  ExpectRun(RunProgram({"-count=4", "-file=" + File.Path()}), "",
            OSErrorReport(ERROR_SHARING_VIOLATION), 1);
  // The same command must succeed once the handle is closed, which shows that the open handle
  // alone caused the error.
  Holder.Reset();
  ExpectRun(RunProgram({"-count=4", "-file=" + File.Path()}), Success(4), "",
            0);
}

TEST(NamedFile, ThatIsADirectoryIsAccessDenied) {
  ExpectRun(RunProgram({"-count=4", "-file=" + testing::TempDir()}), "",
            OSErrorReport(ERROR_ACCESS_DENIED), 1);
}

TEST(Memory, TwoGigabyteMasterDoesNotFitA32BitProcess) {
  TRunOptions Options;
  // Three bytes of input are enough: it is the count, close to the 2 GiB a 32-bit process can
  // address by default, that must fail. The status is still 0, unlike the 1 of a file that can't
  // be opened.
  Options.Feed = FeedBytes("abc");
  ExpectRun(RunProgram({"-count=2000000000"}, Options), "",
            Line("Out of memory"), 0);
}

} // namespace
