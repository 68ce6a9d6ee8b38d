// End-to-end cases that only a POSIX system can stage: device files, a
// directory as standard input, an address-space limit, sparse files.
#include "EndToEnd.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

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

TEST(Faults, ReadErrorIsReportedNotTakenForTheEnd) {
  TRunOptions Options;
  Options.InputPath = "/"; // a directory: every read fails
  ExpectRun(RunProgram({"-count=4"}, Options), "",
            Line(ReadErrorText(0, "Is a directory")), 0);
}

TEST(Faults, FailedSuccessLineIsReportedByTheHandler) {
  TRunOptions Options;
  Options.Feed = FeedBytes("aaaa");
  Options.OutputPath = "/dev/full";
  ExpectRun(RunProgram({"-count=1"}, Options), "", Line("Disk full"), 0);
}

TEST(Faults, FailedComplaintIsUnhandled) {
  TRunOptions Options;
  Options.ErrorPath = "/dev/full";
  ExpectRun(RunProgram({}, Options), "", "", 1);
}

TEST(Faults, BuffersThatDoNotFitAreOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
#endif
  TRunOptions Options;
  Options.Feed = FeedBytes("abc");
  Options.AddressSpace = 512u << 20;
  ExpectRun(RunProgram({"-count=2000000000"}, Options), "",
            Line("Out of memory"), 0);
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
