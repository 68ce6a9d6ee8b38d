// seqgen cases that only a POSIX system can stage: a device that is full,
// and a round trip through a pseudo-terminal in raw mode.
#include "EndToEnd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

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

TEST(SeqgenDevices, RoundTripThroughARawPseudoTerminal) {
  // seqgen writes the terminal's slave side; seqchk reads the master side
  // through a relay. Raw mode keeps every byte as it is; a second of
  // silence (VTIME) ends seqchk's input.
  const int Master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(Master, 0);
  ASSERT_EQ(::grantpt(Master), 0);
  ASSERT_EQ(::unlockpt(Master), 0);
  const std::string Slave = ::ptsname(Master);
  const int Hold = ::open(Slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(Hold, 0);
  termios Mode{};
  ASSERT_EQ(::tcgetattr(Hold, &Mode), 0);
  ::cfmakeraw(&Mode);
  ASSERT_EQ(::tcsetattr(Hold, TCSANOW, &Mode), 0);

  constexpr int Size = 200000;
  std::string Relayed;
  std::thread Relay([&] {
    char Buffer[4096];
    while (Relayed.size() < static_cast<std::size_t>(Size)) {
      const ssize_t Got = ::read(Master, Buffer, sizeof Buffer);
      if (Got <= 0 && errno != EINTR)
        break;
      if (Got > 0)
        Relayed.append(Buffer, static_cast<std::size_t>(Got));
    }
  });
  const TRunResult Sent =
      RunProgram({"-count=4096", "-seed=3", "-size=" + std::to_string(Size),
                  "-file=" + Slave},
                 [] {
                   TRunOptions O;
                   O.Program = GeneratorPath();
                   return O;
                 }());
  Relay.join();
  ::close(Hold);
  ::close(Master);
  EXPECT_EQ(Sent.Status, 0) << Sent.Err;
  ASSERT_EQ(Relayed.size(), static_cast<std::size_t>(Size));
  TRunOptions Feed;
  Feed.Feed = FeedBytes(Relayed);
  ExpectRun(RunProgram({"-count=4096", "-seed=3"}, Feed), Success(Size), "", 0);
}

} // namespace
