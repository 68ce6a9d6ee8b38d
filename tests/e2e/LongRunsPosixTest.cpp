// Long runs where only a POSIX system can stage them: the live status on
// a pseudo-terminal, Ctrl-C and a hang-up on a live pipe, and a source
// that never ends.
#include "EndToEnd.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// What a terminal shows after these bytes: a carriage return goes back to
// the start of the line, a line feed to the next line, anything else
// overwrites where it stands. Lines lose their trailing blanks.
std::vector<std::string> Screen(const std::string &Bytes) {
  std::vector<std::string> Lines(1);
  std::size_t Column = 0;
  for (const char C : Bytes) {
    if (C == '\r') {
      Column = 0;
    } else if (C == '\n') {
      Lines.emplace_back();
      Column = 0;
    } else {
      std::string &L = Lines.back();
      if (L.size() <= Column)
        L.resize(Column + 1, ' ');
      L[Column++] = C;
    }
  }
  for (std::string &L : Lines)
    L.erase(L.find_last_not_of(' ') + 1);
  while (!Lines.empty() && Lines.back().empty())
    Lines.pop_back();
  return Lines;
}

// A pseudo-terminal whose screen side collects what the program writes.
class TTerminal {
public:
  TTerminal() {
    FMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(FMaster, 0);
    EXPECT_EQ(::grantpt(FMaster), 0);
    EXPECT_EQ(::unlockpt(FMaster), 0);
    FSlave = ::ptsname(FMaster);
    // Held open here, so the screen side never sees the line hang up.
    FHold = ::open(FSlave.c_str(), O_RDWR | O_NOCTTY);
    FReader = std::thread([this] {
      char Buffer[4096];
      while (!FStop) {
        pollfd Wait{FMaster, POLLIN, 0};
        if (::poll(&Wait, 1, 50) <= 0)
          continue;
        const ssize_t Got = ::read(FMaster, Buffer, sizeof Buffer);
        if (Got > 0)
          FBytes.append(Buffer, static_cast<std::size_t>(Got));
      }
    });
  }
  ~TTerminal() {
    FStop = true;
    if (FReader.joinable())
      FReader.join();
    ::close(FHold);
    ::close(FMaster);
  }
  const std::string &Path() const { return FSlave; }
  // Everything written so far, once the program has gone.
  std::string Bytes() {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    FStop = true;
    if (FReader.joinable())
      FReader.join();
    return FBytes;
  }

private:
  int FMaster = -1, FHold = -1;
  std::string FSlave;
  std::string FBytes;
  std::atomic<bool> FStop{false};
  std::thread FReader;
};

TEST(ProgressOnATerminal, ShowsTheStatusThenLeavesTheScreenAsWithout) {
  const auto RunOnTerminal = [](const std::vector<std::string> &Args) {
    TTerminal Terminal;
    TRunOptions Options;
    Options.OutputPath = Terminal.Path();
    Options.ErrorPath = Terminal.Path();
    Options.Feed = [](TInputPipe &Pipe) {
      // Enough time for the status to be drawn a few times.
      for (int I = 0; I < 16; ++I) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!Pipe.Write(Repeated("abcd", 1024)))
          return;
      }
      Pipe.Write("abcX");
    };
    const TRunResult R = RunProgram(Args, Options);
    EXPECT_EQ(R.Status, 0);
    return Terminal.Bytes();
  };
  const std::string Plain = RunOnTerminal({"-count=4", "-keep"});
  const std::string Live =
      RunOnTerminal({"-count=4", "-keep", "-progress", "-size=16388"});
  const std::vector<std::string> Expected = {
      "Mismatch at 16387 character: 1 changed (4 bits)",
      "Checked 16388 characters: 1 damaged place, 1 changed (4 bits), 0 "
      "missing, 0 extra, bit error rate 3.1e-05"};
  EXPECT_EQ(Screen(Plain), Expected);
  EXPECT_EQ(Screen(Live), Expected) << Live;
  // On the way the status carried its fields: bytes, rate, time, share,
  // time left and the damage so far.
  EXPECT_NE(Live.find(" KiB  "), std::string::npos) << Live;
  EXPECT_NE(Live.find("/s  0:00:0"), std::string::npos) << Live;
  EXPECT_NE(Live.find("%  ETA "), std::string::npos) << Live;
  EXPECT_NE(Live.find("  0 damaged places"), std::string::npos) << Live;
  EXPECT_EQ(Plain.find("damaged places  "), std::string::npos);
}

TEST(Interrupt, StopsALivePipeAndSaysHowFarItGot) {
  // Ctrl-C, and a hang-up (the terminal of a soak run closed), alike.
  const struct {
    const char *Name;
    int Signal;
    std::vector<std::string> Args;
    std::string Err;
    int Status;
  } Cases[] = {
      {"keep",
       SIGINT,
       {"-count=4", "-keep"},
       Line("Interrupted after 8192 characters") + ZeroSummary(8192),
       130},
      {"keep and status",
       SIGINT,
       {"-count=4", "-keep", "-status"},
       Line("Interrupted after 8192 characters") + ZeroSummary(8192),
       2},
      {"progress",
       SIGINT,
       {"-count=4", "-progress"},
       Line("Interrupted after 8192 characters"),
       130},
      {"inside the master",
       SIGINT,
       {"-count=10000", "-keep"},
       Line("Interrupted after 8192 characters") + ZeroSummary(8192),
       130},
      {"hang-up under keep, after a damaged place",
       SIGHUP,
       {"-count=4", "-keep"},
       Line("Mismatch at 5000 character: 1 changed (4 bits)") +
           Line("Interrupted after 8192 characters") +
           Line("Checked 8192 characters: 1 damaged place, 1 changed (4 "
                "bits), 0 missing, 0 extra, bit error rate 6.1e-05"),
       130},
      {"hang-up under progress and status",
       SIGHUP,
       {"-count=4", "-progress", "-status"},
       Line("Interrupted after 8192 characters"),
       2},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    bool Interrupted = false;
    TRunOptions Options;
    Options.Feed = [&](TInputPipe &Pipe) {
      // Time enough for the reader to take in all of it, even on a loaded
      // machine, so the offset is exact.
      std::string Bytes = Repeated("abcd", 8192);
      if (C.Err.rfind("Mismatch", 0) == 0)
        Bytes[5000] = 'X';
      Pipe.Write(Bytes);
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      Interrupted =
          Pipe.SignalReader(C.Signal) && Pipe.WaitForReaderToLeave(20000);
    };
    ExpectRun(RunProgram(C.Args, Options), "", C.Err, C.Status);
    EXPECT_TRUE(Interrupted);
  }
}

TEST(Interrupt, WithoutTheSwitchesEndsTheProgramAsBefore) {
  for (const int Signal : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(Signal);
    TRunOptions Options;
    Options.Feed = [Signal](TInputPipe &Pipe) {
      Pipe.Write(Repeated("abcd", 8192));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Pipe.SignalReader(Signal);
      Pipe.WaitForReaderToLeave(20000);
    };
    // Killed by the signal: no exit status, nothing said.
    ExpectRun(RunProgram({"-count=4", "-timeout=30"}, Options), "", "", -1);
  }
}

TEST(Size, ChecksExactlyThatMuchOfASourceThatNeverEnds) {
  ExpectRun(RunProgram({"-count=1", "-size=10M", "-file=/dev/zero"}),
            Success(10485760), "", 0);
  ExpectRun(RunProgram({"-count=7", "-size=1M", "-seed=3", "-file=/dev/zero",
                        "-status"}),
            "", Mismatch(0), 1);
}

} // namespace
