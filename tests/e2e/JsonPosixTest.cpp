// -json for the outcomes only POSIX can stage here: a read that fails, an
// interruption, no memory, a full device (written, or sent to).
#include "EndToEnd.h"
#include "JsonLines.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(JsonPosix, TheRestOfTheOutcomes) {
  const struct {
    const char *Name;
    bool Generator;
    std::vector<std::string> Args;
    std::function<void(TRunOptions &)> Setup;
    std::string Outcome;
    int Status;
  } Cases[] = {
    {"a read that fails",
     false,
     {"-count=4", "-keep"},
     [](TRunOptions &O) { O.InputPath = "/"; },
     "read_failed",
     2},
    {"interrupted",
     false,
     {"-count=4"},
     [](TRunOptions &O) {
       O.Feed = [](TInputPipe &Pipe) {
         // Time for the program to take it in and catch interruptions.
         Pipe.Write(Repeated("abcd", 4000));
         std::this_thread::sleep_for(std::chrono::milliseconds(500));
         Pipe.SignalReader(SIGINT) && Pipe.WaitForReaderToLeave(20000);
       };
     },
     "interrupted",
     2},
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer cannot stage an allocation that fails.
    {"no memory",
     false,
     {"-count=2000000000"},
     [](TRunOptions &O) { O.AddressSpace = 512u << 20; },
     "out_of_memory",
     2},
#endif
#if !defined(__SANITIZE_ADDRESS__)
    {"no memory for seqgen",
     true,
     {"-count=2000000000", "-size=1"},
     [](TRunOptions &O) { O.AddressSpace = 512u << 20; },
     "out_of_memory",
     1},
#endif
    {"a full device",
     true,
     {"-count=7", "-size=1M"},
     [](TRunOptions &O) { O.OutputPath = "/dev/full"; },
     "write_failed",
     1},
    {"sending to a full device",
     false,
     {"-count=4", "-seed=1", "-send=/dev/full", "-keep"},
     [](TRunOptions &O) {
       O.Feed = [](TInputPipe &Pipe) { Pipe.WaitForReaderToLeave(20000); };
     },
     "send_failed",
     2},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TRunOptions Options;
    if (C.Generator)
      Options.Program = GeneratorPath();
    C.Setup(Options);
    std::vector<std::string> Args = C.Args;
    Args.push_back("-json");
    const TRunResult R = RunProgram(Args, Options);
    const TJsonLines Events = ReadJsonLines(C.Generator ? R.Err : R.Out);
    EXPECT_EQ(Events.Outcome, C.Outcome);
    EXPECT_EQ(Events.ExitStatus, R.Status);
    EXPECT_EQ(R.Status, C.Status);
  }
}

// The success line cannot be written: the events' file still says so.
TEST(JsonPosix, AFailedWriteEndsTheEventsInTheFile) {
  TempFile Events;
  TRunOptions Options;
  Options.Feed = FeedBytes(Repeated("abcd", 4000));
  Options.OutputPath = "/dev/full";
  const TRunResult R =
      RunProgram({"-count=4", "-json=" + Events.Path()}, Options);
  EXPECT_EQ(R.Err, Line("Disk full"));
  EXPECT_EQ(R.Status, 2);
  const TJsonLines Read = ReadJsonLines(Events.Contents());
  EXPECT_EQ(Read.Outcome, "write_failed");
  EXPECT_EQ(Read.ExitStatus, 2);
}

// Writing what is also read is refused only where it spoils the input: a
// device such as /dev/null read and written loses nothing.
TEST(JsonPosix, EventsIntoTheDeviceReadAreWritten) {
  TRunOptions Options;
  Options.InputPath = "/dev/null";
  const TRunResult R = RunProgram({"-count=4", "-json=/dev/null"}, Options);
  // An empty input: the master is cut short, as it would be anywhere.
  EXPECT_EQ(R.Err, Line("Failed to read master sequence - 0 characters read, 4 "
                        "expected"));
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Status, 1);
}

// The events' channel is lost at the first event: a pipe whose reader has
// gone, or a full device. The run says so on standard error, ends as
// trouble, and neither program reads or writes its stream on for nobody:
// the input and the output here never end by themselves.
TEST(JsonPosix, ALostEventsChannelEndsTheRun) {
  const auto Endless = [](TInputPipe &Pipe) {
    const std::string Chunk = Repeated("abcd", 1 << 16);
    while (Pipe.Write(Chunk)) {
    }
  };
  const std::string BrokenPipe =
      Line("Failed to write events - " + SystemErrorText(ReaderGoneCode()));
  const std::string Full =
      Line("Failed to write events - " + SystemErrorText(ENOSPC));
  const struct {
    const char *Name;
    bool Generator;
    std::string Json;
    std::function<void(TRunOptions &)> Setup;
    std::string Err; // empty: standard error is where the events went
  } Cases[] = {
      {"seqchk, the reader gone", false, "-json",
       [](TRunOptions &O) { O.OutputSink = TSink::ReaderGone; }, BrokenPipe},
      {"seqchk, a full device", false, "-json=/dev/full", nullptr, Full},
      {"seqgen, the reader gone", true, "-json",
       [](TRunOptions &O) { O.ErrorSink = TSink::ReaderGone; }, ""},
      {"seqgen, a full device", true, "-json=/dev/full", nullptr, Full},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TRunOptions Options;
    if (C.Generator)
      Options.Program = GeneratorPath();
    else
      Options.Feed = Endless;
    if (C.Setup)
      C.Setup(Options);
    const TRunResult R = RunProgram({"-count=4", C.Json}, Options);
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err, C.Err);
    EXPECT_EQ(R.Status, 2);
  }
}

} // namespace
