// Soak runs whose log must hold up: read while the run goes on and after
// the run is killed. Signals need POSIX. (A hang-up is with Ctrl-C in
// LongRunsPosixTest.cpp.)
#include "EndToEnd.h"

#include <chrono>
#include <csignal>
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

} // namespace
