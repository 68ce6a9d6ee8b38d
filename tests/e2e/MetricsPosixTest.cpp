// The metrics of the built programs as Prometheus's own checker takes
// them: every file written, for every way a run ends, interruptions and a
// timeout included.
#include "MetricsCases.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

// Runs the programs to each listed end, then puts the metrics file they leave through both the
// tests' own parser and promtool. Cases that end by themselves go through RunForMetrics; those
// that need a signal or a silent pipe go through RunStopped. A last test takes its copy of the
// file from inside the feed, while the checker is still running. Both tests are skipped where
// promtool cannot be executed.
const char *const Promtool = "/usr/bin/promtool";

// promtool's verdict on the file at Path: empty when it takes it.
std::string PromtoolRefuses(const std::string &Path) {
  // promtool takes the metrics on its standard input, and its exit status alone decides; what it
  // printed is returned so that a failed comparison shows the reason.
  TRunOptions Options;
  Options.Program = Promtool;
  Options.InputPath = Path;
  const TRunResult R = RunProgram({"check", "metrics"}, Options);
  return R.Status == 0 ? "" : R.Out + R.Err;
}

// Runs that end only when something from outside stops them.
std::vector<TMetricsCase> StoppedCases() {
  return {
      {"seqchk interrupted", false, {"-count=4", "-keep"}, "", "interrupted"},
      {"seqchk timed out", false, {"-count=4", "-timeout=1"}, "", "timed_out"},
      {"seqgen interrupted", true, {"-count=4", "-rate=1K"}, "", "interrupted"},
  };
}

// Sends its own bytes and does not use C.Input. The pipe stays open until the program leaves;
// closing it earlier would let the checker finish as verified before the signal or the timeout
// came.
TRunResult RunStopped(const TMetricsCase &C, const std::string &Path) {
  TRunOptions Options;
  if (C.Generator)
    Options.Program = GeneratorPath();
  const bool Signal = C.Outcome == "interrupted";
  Options.Feed = [Signal](TInputPipe &Pipe) {
    Pipe.Write("abcdabcd");
    // Long enough for the run to have written its first metrics.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (Signal)
      Pipe.SignalReader(SIGINT);
    Pipe.WaitForReaderToLeave(20000);
  };
  std::vector<std::string> Args = C.Args;
  Args.push_back("-metrics=" + Path);
  return RunProgram(Args, Options);
}

TEST(MetricsPromtool, TakesEveryFileForEveryEnd) {
  if (::access(Promtool, X_OK) != 0)
    GTEST_SKIP() << "promtool is not installed (Debian's prometheus package)";
  std::vector<TMetricsCase> Cases = MetricsCases();
  for (const TMetricsCase &C : StoppedCases())
    Cases.push_back(C);
  for (const TMetricsCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    const TempFile File;
    // Picks out the checker cases from StoppedCases: no input, none made, and not a run that fails
    // before reading. A new checker case that has empty input and ends by itself would land here
    // too and be held on an open pipe.
    if (C.Input.empty() && C.Made.empty() && C.Outcome != "usage" &&
        !C.Generator && C.Outcome != "cannot_open")
      RunStopped(C, File.Path());
    else if (C.Generator && C.Outcome == "interrupted")
      RunStopped(C, File.Path());
    else
      RunForMetrics(C, File.Path(), {"-name=lab1", "-seconds"});
    const TParsedExposition Parsed = ParseExposition(File.Contents());
    // Ends the whole test, not just this case, since nothing after it means much on a file that
    // does not parse.
    ASSERT_EQ(Parsed.Error, "") << File.Contents();
    const std::string Program = C.Generator ? "seqgen" : "seqchk";
    EXPECT_EQ(Parsed.Value(Program + "_outcome", {{"outcome", C.Outcome}}), 1);
    for (const std::string &Name : C.Has)
      EXPECT_NE(Parsed.Family(Name), nullptr) << Name;
    EXPECT_EQ(PromtoolRefuses(File.Path()), "");
  }
}

TEST(MetricsPromtool, TakesTheFileWhileARunIsUnderWay) {
  if (::access(Promtool, X_OK) != 0)
    GTEST_SKIP() << "promtool is not installed (Debian's prometheus package)";
  const TempFile File;
  std::string Seen;
  TRunOptions Options;
  Options.Feed = [&](TInputPipe &Pipe) {
    Pipe.Write("abcdabXdabcd");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Must be read inside the feed: the pipe is still open here, so the run cannot have finished,
    // and the file is written again when it does. The -keep switch carries the run past the damage
    // at offset 6.
    Seen = File.Contents();
  };
  RunProgram({"-count=4", "-keep", "-seconds", "-metrics=" + File.Path()},
             Options);
  const TParsedExposition Parsed = ParseExposition(Seen);
  ASSERT_EQ(Parsed.Error, "") << Seen;
  EXPECT_EQ(Parsed.Value("seqchk_running"), 1);
  // promtool is given the text seen during the run, because File holds the final metrics by now.
  const TempFile Copy(Seen);
  EXPECT_EQ(PromtoolRefuses(Copy.Path()), "");
}

} // namespace
