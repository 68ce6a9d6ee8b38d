// seqgen cases that only a POSIX system can stage: a device that is full,
// and round trips through a pseudo-terminal, in raw mode and cooked.
#include "EndToEnd.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(SeqgenDevices, AFullDeviceFailsTheFirstWrite) {
  TRunOptions Full;
  Full.OutputPath = "/dev/full";
  Full.Program = GeneratorPath();
  const std::string Err = Line("Failed to write output after 0 characters - " +
                               SystemErrorText(ENOSPC));
  ExpectRun(RunProgram({"-count=7"}, Full), "", Err, 1);
  ExpectRun(RunProgram({"-count=7", "-size=1M"}, Full), "", Err, 1);
  TRunOptions Named;
  Named.Program = GeneratorPath();
  ExpectRun(RunProgram({"-count=7", "-size=100", "-file=/dev/full"}, Named), "",
            Err, 1);
}

// What seqgen writes into a pseudo-terminal's slave side, as its master
// side reads it: in raw mode every byte as it is, or as a terminal left
// in cooked mode makes of it. The relay stops once seqgen has gone and the
// line is quiet.
std::string ThroughAPseudoTerminal(bool Raw, int Size, int &Status,
                                   std::vector<std::string> Args = {}) {
  const int Master = ::posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(Master, 0);
  EXPECT_EQ(::grantpt(Master), 0);
  EXPECT_EQ(::unlockpt(Master), 0);
  const std::string Slave = ::ptsname(Master);
  const int Hold = ::open(Slave.c_str(), O_RDWR | O_NOCTTY);
  EXPECT_GE(Hold, 0);
  if (Raw) {
    termios Mode{};
    EXPECT_EQ(::tcgetattr(Hold, &Mode), 0);
    ::cfmakeraw(&Mode);
    EXPECT_EQ(::tcsetattr(Hold, TCSANOW, &Mode), 0);
  }
  std::string Relayed;
  std::atomic<bool> Sent{false};
  std::thread Relay([&] {
    char Buffer[4096];
    for (;;) {
      pollfd Wait{Master, POLLIN, 0};
      if (::poll(&Wait, 1, 200) > 0) {
        const ssize_t Got = ::read(Master, Buffer, sizeof Buffer);
        if (Got > 0)
          Relayed.append(Buffer, static_cast<std::size_t>(Got));
        else if (errno != EINTR)
          break;
      } else if (Sent) {
        break;
      }
    }
  });
  TRunOptions O;
  O.Program = GeneratorPath();
  Args.insert(Args.end(), {"-count=4096", "-seed=3",
                           "-size=" + std::to_string(Size), "-file=" + Slave});
  const TRunResult R = RunProgram(Args, O);
  Sent = true;
  Relay.join();
  ::close(Hold);
  ::close(Master);
  EXPECT_EQ(R.Err, "");
  Status = R.Status;
  return Relayed;
}

TEST(SeqgenDevices, RoundTripThroughARawPseudoTerminal) {
  constexpr int Size = 200000;
  int Status = -1;
  const std::string Relayed = ThroughAPseudoTerminal(true, Size, Status);
  EXPECT_EQ(Status, 0);
  ASSERT_EQ(Relayed.size(), static_cast<std::size_t>(Size));
  TRunOptions Feed;
  Feed.Feed = FeedBytes(Relayed);
  ExpectRun(RunProgram({"-count=4096", "-seed=3"}, Feed), Success(Size), "", 0);
}

TEST(SeqgenDevices, NumberedBlocksRoundTripThroughARawPseudoTerminal) {
  constexpr int Size = 200000;
  int Status = -1;
  const std::string Relayed =
      ThroughAPseudoTerminal(true, Size, Status, {"-numbered"});
  EXPECT_EQ(Status, 0);
  ASSERT_EQ(Relayed.size(), static_cast<std::size_t>(Size));
  TRunOptions Feed;
  Feed.Feed = FeedBytes(Relayed);
  ExpectRun(RunProgram({"-numbered", "-count=4096", "-seed=3", "-keep"}, Feed),
            Success(Size), "", 0);
}

TEST(SeqgenDevices, ACookedPseudoTerminalIsDiagnosed) {
  // Left in cooked mode, the terminal turns each LF into CR LF.
  int Status = -1;
  const std::string Relayed = ThroughAPseudoTerminal(false, 200000, Status);
  EXPECT_EQ(Status, 0);
  EXPECT_GT(Relayed.size(), 200000u);
  TRunOptions Feed;
  Feed.Feed = FeedBytes(Relayed);
  const TRunResult R = RunProgram(
      {"-count=4096", "-seed=3", "-keep=0", "-diagnose", "-status"}, Feed);
  EXPECT_NE(R.Err.find(Line("Hint: every damaged place is a CR added before "
                            "an LF: the line turns LF into CR LF (onlcr); use "
                            "raw mode") +
                       "Checked "),
            std::string::npos)
      << R.Err;
  EXPECT_EQ(R.Status, 1);
}

} // namespace
