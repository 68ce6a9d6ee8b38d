// FIFOs with a slow writer, as standard input and as the named file, and
// one whose writer never comes. The writer needs POSIX calls that the
// Windows build has no headers for.
#include "EndToEnd.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// A FIFO in the scratch folder, with a writer that trickles Bytes into it
// from a thread of its own.
class SlowFifo {
public:
  explicit SlowFifo(std::string Bytes) : FPath(ScratchPath() + ".fifo") {
    EXPECT_TRUE(MakeFifo(FPath));
    FWriter = std::thread([this, Bytes = std::move(Bytes)] {
      // Waits for the reader, but not for ever: a program that never opens
      // the FIFO must fail its test, not hang it.
      int Fd = -1;
      const auto Deadline =
          std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while ((Fd = ::open(FPath.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
             errno == ENXIO && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (Fd < 0)
        return;
      ::fcntl(Fd, F_SETFL, 0);
      for (std::size_t At = 0; At < Bytes.size(); At += 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::string Piece = Bytes.substr(At, 3);
        if (::write(Fd, Piece.data(), Piece.size()) < 0)
          break;
      }
      ::close(Fd);
    });
  }
  ~SlowFifo() {
    FWriter.join();
    std::remove(FPath.c_str());
  }
  const std::string &Path() const { return FPath; }

private:
  std::string FPath;
  std::thread FWriter;
};

TEST(Fifo, AsStandardInputWithASlowWriter) {
  SlowFifo Fifo("abcdabcdabcdab");
  TRunOptions Options;
  Options.InputPath = Fifo.Path();
  ExpectRun(RunProgram({"-count=4"}, Options), Success(14), "", 0);
}

TEST(Fifo, AsTheNamedFile) {
  SlowFifo Fifo("abcdabcdabcdax");
  ExpectRun(RunProgram({"-count=4", "-file=" + Fifo.Path()}), "", Mismatch(13),
            0);
}

TEST(Fifo, AWriterWithinTheTimeoutIsReadToTheEnd) {
  // Under -timeout the FIFO is opened without waiting for its writer; the
  // reads then wait for it, and for each slow piece.
  SlowFifo Fifo("abcdabcdabcdab");
  ExpectRun(RunProgram({"-count=4", "-timeout=5", "-file=" + Fifo.Path()}),
            Success(14), "", 0);
}

TEST(Fifo, TimeoutCoversTheWaitForAWriter) {
  const std::string Path = ScratchPath() + ".fifo";
  ASSERT_TRUE(MakeFifo(Path));
  const std::string Quiet =
      Line("Failed to read input after 0 characters - no data for 1 second");
  ExpectRun(RunProgram({"-count=4", "-timeout=1", "-file=" + Path}), "", Quiet,
            0);
  ExpectRun(RunProgram({"-count=4", "-timeout=1", "-status", "-file=" + Path}),
            "", Quiet, 2);
  std::remove(Path.c_str());
}

} // namespace
