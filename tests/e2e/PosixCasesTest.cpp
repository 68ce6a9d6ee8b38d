// End-to-end cases that only a POSIX system can stage: the fault matrix
// (device files, closed channels, readers that have gone, FIFOs, a stop
// and continue, an unprivileged user), an address-space limit, sparse
// files.
#include "EndToEnd.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

TEST(NamedFile, ThatIsADirectoryIsAnUnhandledError) {
  ExpectRun(RunProgram({"-count=x", "-file=/"}), "",
            Report("EOSError", "System Error.  Code: 21.\r\nIs a directory"),
            1);
}

TEST(NamedFile, MissingFileReportCarriesTheSystemText) {
  ExpectRun(RunProgram({"-file=/nonexistent/input"}), "",
            Report("EOSError",
                   "System Error.  Code: 2.\r\nNo such file or directory"),
            1);
}

// ------------------------------------------------------------ fault matrix

// One row of the fault matrix: how the run is staged, and exactly what
// the user must get.
struct TFault {
  const char *Name;
  std::vector<std::string> Args;
  std::string Input; // fed through a pipe unless the staging says otherwise
  std::function<void(TRunOptions &)> Stage;
  std::string Out;
  std::string Err;
  int Status;
};

void PrintTo(const TFault &F, std::ostream *Os) { *Os << F.Name; }

class FaultMatrix : public testing::TestWithParam<TFault> {};

TEST_P(FaultMatrix, UserGetsExactlyThisOutcome) {
  const TFault &F = GetParam();
  TRunOptions Options;
  Options.Feed = FeedBytes(F.Input);
  F.Stage(Options);
  ExpectRun(RunProgram(F.Args, Options), F.Out, F.Err, F.Status);
}

const auto OutputTo = [](std::string Path) {
  return [Path](TRunOptions &O) { O.OutputPath = Path; };
};
const auto ErrorTo = [](std::string Path) {
  return [Path](TRunOptions &O) { O.ErrorPath = Path; };
};
const auto OutputSink = [](TSink Sink) {
  return [Sink](TRunOptions &O) { O.OutputSink = Sink; };
};
const auto ErrorSink = [](TSink Sink) {
  return [Sink](TRunOptions &O) { O.ErrorSink = Sink; };
};
const auto InputFrom = [](std::string Path) {
  return [Path](TRunOptions &O) { O.InputPath = Path; };
};
const auto AsItIs = [](TRunOptions &) {};

std::string ReadError(long long After, int Code) {
  return Line(ReadErrorText(After, SystemErrorText(Code)));
}

INSTANTIATE_TEST_SUITE_P(
    Channels, FaultMatrix,
    testing::Values(
        // The success line fails while the run goes on: the handler says
        // why on standard error, and the run counts as handled.
        TFault{"StdoutIsDevFull",
               {"-count=1"},
               "aaaa",
               OutputTo("/dev/full"),
               "",
               Line("Disk full"),
               0},
        TFault{"StdoutClosed",
               {"-count=1"},
               "aaaa",
               OutputSink(TSink::Closed),
               "",
               Line("I/O error 105"),
               0},
        // Into a pipe the line waits for the end of the run, where a failed
        // hand-over is not reported.
        TFault{"StdoutReaderGone",
               {"-count=1"},
               "aaaa",
               OutputSink(TSink::ReaderGone),
               "",
               "",
               0},
        // A complaint or the handler's own line that cannot be written is
        // an unhandled error; its report cannot be written either.
        TFault{"StderrIsDevFullOnAComplaint",
               {},
               "",
               ErrorTo("/dev/full"),
               "",
               "",
               1},
        TFault{"StderrIsDevFullOnAMismatch",
               {"-count=4"},
               "abcdabcx",
               ErrorTo("/dev/full"),
               "",
               "",
               1},
        TFault{"StderrClosedOnAComplaint",
               {},
               "",
               ErrorSink(TSink::Closed),
               "",
               "",
               1},
        TFault{"StderrClosedOnAMismatch",
               {"-count=4"},
               "abcdabcx",
               ErrorSink(TSink::Closed),
               "",
               "",
               1},
        TFault{"StderrReaderGoneOnAMismatch",
               {"-count=4"},
               "abcdabcx",
               ErrorSink(TSink::ReaderGone),
               "",
               "",
               0},
        TFault{"SuccessWithStderrGone",
               {"-count=4"},
               "abcdabcd",
               ErrorSink(TSink::Closed),
               Success(8),
               "",
               0}),
    [](const auto &Info) { return std::string(Info.param.Name); });

INSTANTIATE_TEST_SUITE_P(
    Input, FaultMatrix,
    testing::Values(
        TFault{"StdinClosed",
               {"-count=4"},
               "",
               [](TRunOptions &O) { O.InputClosed = true; },
               "",
               ReadError(0, EBADF),
               0},
        TFault{"StdinIsDevNull",
               {"-count=4"},
               "",
               InputFrom("/dev/null"),
               "",
               Short(0, 4),
               0},
        TFault{"StdinIsADirectory",
               {"-count=4"},
               "",
               InputFrom("/"),
               "",
               ReadError(0, EISDIR),
               0},
        TFault{
            "CountOfOne", {"-count=1"}, "xxxxxy", AsItIs, "", Mismatch(5), 0},
        TFault{"LargestCount",
               {"-count=2147483647"},
               "abc",
               AsItIs,
               "",
               Short(3, 2147483647),
               0},
        TFault{"CountPastTheLargest",
               {"-count=2147483648"},
               "abc",
               AsItIs,
               "",
               BadCount,
               0},
        TFault{"HexCountPastTheLargestIsNegative",
               {"-count=$80000000"},
               "abc",
               AsItIs,
               "",
               BadCount,
               0}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// Under -status, trouble of every kind exits with 2, whatever the channel
// it shows on.
INSTANTIATE_TEST_SUITE_P(
    Status, FaultMatrix,
    testing::Values(TFault{"ReadFailure",
                           {"-count=4", "-status"},
                           "",
                           InputFrom("/"),
                           "",
                           ReadError(0, EISDIR),
                           2},
                    TFault{"ClosedInputUnderTimeoutIsAReadFailure",
                           {"-count=4", "-status", "-timeout=5"},
                           "",
                           [](TRunOptions &O) { O.InputClosed = true; },
                           "",
                           ReadError(0, EBADF),
                           2},
                    TFault{"ReadFailureUnderKeepIsAsWithout",
                           {"-count=4", "-status", "-keep"},
                           "",
                           InputFrom("/"),
                           "",
                           ReadError(0, EISDIR),
                           2},
                    TFault{"SuccessLineCannotBeWritten",
                           {"-count=1", "-status"},
                           "aaaa",
                           OutputTo("/dev/full"),
                           "",
                           Line("Disk full"),
                           2},
                    TFault{"ComplaintCannotBeWritten",
                           {"-status"},
                           "",
                           ErrorTo("/dev/full"),
                           "",
                           "",
                           2},
                    TFault{"PlaceCannotBeWritten",
                           {"-count=4", "-status", "-keep"},
                           "abcdabXdabcdabcdabcdabcdabcdabcdabcdabcdabcd",
                           ErrorTo("/dev/full"),
                           "",
                           "",
                           2}),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST(NamedFile, ThatCannotBeReadIsAnUnhandledError) {
  TempFile File("abcd");
  std::filesystem::permissions(File.Path(), std::filesystem::perms::none);
  // Root reads everything; then the program runs as nobody.
  const auto Wrapper = UnprivilegedWrapper();
  if (!Wrapper)
    GTEST_SKIP() << "running as root without setpriv";
  TRunOptions Options;
  Options.Wrapper = *Wrapper;
  ExpectRun(RunProgram({"-count=4", "-file=" + File.Path()}, Options), "",
            OSErrorReport(EACCES), 1);
}

TEST(Signals, StoppedAndContinuedMidRun) {
  const std::string Master = "0123456789abcdef";
  std::string Input;
  for (int I = 0; I < 40000; ++I)
    Input += Master;
  bool Paused = false;
  TRunOptions Options;
  Options.Feed = [&](TInputPipe &Pipe) {
    const std::size_t Half = Input.size() / 2;
    if (!Pipe.Write(std::string_view(Input).substr(0, Half)))
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Paused = Pipe.PauseReader(200);
    Pipe.Write(std::string_view(Input).substr(Half));
  };
  ExpectRun(RunProgram({"-count=16"}, Options), Success(640000), "", 0);
  EXPECT_TRUE(Paused);
}

TEST(Faults, BuffersThatDoNotFitAreOutOfMemory) {
  TRunOptions Options;
  Options.Feed = FeedBytes("abc");
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves far more address space than any limit that
  // would leave the buffers out, so its allocator sets the limit instead.
  // Its warning about the refused allocation goes to a log of its own; a
  // real error there would still change the exit status.
  const std::string Log = ScratchPath() + ".asan";
  const char *Asan = std::getenv("ASAN_OPTIONS");
  Options.Environment = {std::string("ASAN_OPTIONS=") + (Asan ? Asan : "") +
                         ":allocator_may_return_null=1"
                         ":max_allocation_size_mb=512:log_path=" +
                         Log};
  struct TRemoveLogs {
    std::string Prefix;
    ~TRemoveLogs() {
      const std::filesystem::path Dir =
          std::filesystem::path(Prefix).parent_path();
      const std::string Name = std::filesystem::path(Prefix).filename();
      for (const auto &Entry : std::filesystem::directory_iterator(Dir))
        if (Entry.path().filename().string().rfind(Name, 0) == 0)
          std::filesystem::remove(Entry.path());
    }
  } RemoveLogs{Log};
#else
  Options.AddressSpace = 512u << 20;
#endif
  ExpectRun(RunProgram({"-count=2000000000"}, Options), "",
            Line("Out of memory"), 0);
  ExpectRun(RunProgram({"-count=2000000000", "-status"}, Options), "",
            Line("Out of memory"), 2);
#if !defined(__SANITIZE_ADDRESS__)
  // Under -keep the master fits, but its index does not: the first
  // damaged place finds out. (AddressSanitizer's allocator does not let a
  // refused allocation come back as an error the program handles.)
  Options.Feed = FeedBytes(std::string(4096, 'x'));
  ExpectRun(
      RunProgram({"-count=314572800", "-seed=1", "-keep", "-status"}, Options),
      "", Line("Out of memory"), 2);
#endif
}

// ------------------------------------------------------------ large inputs

// A file of Size zero bytes, with an "x" at offset At if given. On POSIX
// file systems it is sparse, so it costs no disk space.
class SparseFile : public TempFile {
public:
  SparseFile(long long Size, long long At = -1) {
    std::filesystem::resize_file(Path(), static_cast<std::uintmax_t>(Size));
    if (At >= 0) {
      std::fstream File(Path(),
                        std::ios::binary | std::ios::in | std::ios::out);
      File.seekp(At);
      File.put('x');
      EXPECT_TRUE(File.good());
    }
  }
};

TEST(LargeInput, CountsPastTwoGiB) {
  const long long Size = (2LL << 30) + 3;
  SparseFile File(Size);
  ExpectRun(RunProgram({"-count=3", "-file=" + File.Path()}), Success(Size), "",
            0);
}

TEST(LargeInput, CountsPastFourGiB) {
  const long long Size = 5LL << 30;
  SparseFile File(Size);
  ExpectRun(RunProgram({"-count=1", "-file=" + File.Path()}), Success(Size), "",
            0);
}

TEST(LargeInput, ReportsTheTrueOffsetPastFourGiB) {
  const long long At = (4LL << 30) + 5;
  SparseFile File(At + 100, At);
  ExpectRun(RunProgram({"-count=4096", "-file=" + File.Path()}), "",
            Mismatch(At), 0);
}

} // namespace
