// Soak runs whose log must hold up: read while the run goes on, after the
// run is killed, after its terminal hangs up; and a FIFO whose writer never
// comes. Signals and FIFOs need POSIX.
#include "EndToEnd.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

std::string Slurp(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), {}};
}

void Pause(int Ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

// 8192 bytes of "abcd" with one flipped byte at 5000.
std::string Damaged() {
  std::string Bytes = Repeated("abcd", 8192);
  Bytes[5000] = 'X';
  return Bytes;
}

TEST(SoakLog, HoldsEveryLineWhileTheRunGoesOnAndAfterAKill) {
  const std::string Place =
      Line("Mismatch at 5000 character: 1 changed (4 bits)");
  const struct {
    const char *Name;
    std::vector<std::string> Args;
    std::string Input;
    std::string Expected; // what the log must begin with
  } Cases[] = {
      {"keep", {"-count=4", "-keep"}, Damaged(), Place},
      {"progress",
       {"-count=4", "-progress=1"},
       Repeated("abcd", 8192),
       "Progress: 8.0 KiB checked"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TempFile Log;
    std::string WhileRunning;
    bool Killed = false;
    TRunOptions Options;
    Options.ErrorPath = Log.Path();
    Options.Feed = [&](TInputPipe &Pipe) {
      Pipe.Write(C.Input);
      // A line is handed over within 200 ms; the progress line is due
      // after a second.
      Pause(1600);
      WhileRunning = Slurp(Log.Path());
      Killed = Pipe.SignalReader(SIGKILL) && Pipe.WaitForReaderToLeave(20000);
    };
    const TRunResult R = RunProgram(C.Args, Options);
    EXPECT_TRUE(Killed);
    EXPECT_EQ(R.Status, -1);
    EXPECT_EQ(WhileRunning.rfind(C.Expected, 0), 0u) << WhileRunning;
    EXPECT_EQ(Slurp(Log.Path()).rfind(C.Expected, 0), 0u);
  }
}

TEST(SoakLog, AHangUpEndsTheRunAsAnInterruption) {
  const struct {
    const char *Name;
    std::vector<std::string> Args;
    std::string Err;
    int Status;
  } Cases[] = {
      {"keep",
       {"-count=4", "-keep"},
       Line("Mismatch at 5000 character: 1 changed (4 bits)") +
           Line("Interrupted after 8192 characters") +
           Line("Checked 8192 characters: 1 damaged place, 1 changed (4 "
                "bits), 0 missing, 0 extra, bit error rate 6.1e-05"),
       130},
      {"progress and status",
       {"-count=4", "-progress", "-status"},
       Line("Interrupted after 5000 characters"),
       2},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    bool HungUp = false;
    TRunOptions Options;
    Options.Feed = [&](TInputPipe &Pipe) {
      Pipe.Write(C.Status == 2 ? Repeated("abcd", 5000) : Damaged());
      Pause(1000);
      HungUp = Pipe.SignalReader(SIGHUP) && Pipe.WaitForReaderToLeave(20000);
    };
    ExpectRun(RunProgram(C.Args, Options), "", C.Err, C.Status);
    EXPECT_TRUE(HungUp);
  }
}

TEST(SoakLog, WithoutTheSwitchesAHangUpKillsAsBefore) {
  TRunOptions Options;
  Options.Feed = [](TInputPipe &Pipe) {
    Pipe.Write(Repeated("abcd", 8192));
    Pause(300);
    Pipe.SignalReader(SIGHUP);
    Pipe.WaitForReaderToLeave(20000);
  };
  ExpectRun(RunProgram({"-count=4", "-timeout=30"}, Options), "", "", -1);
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
