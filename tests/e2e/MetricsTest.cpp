// The metrics file of the built programs, on every system: written for
// every way a run ends, read by the strict reader, and replaced whole.
#include "MetricsCases.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Runs the built checker and generator with -metrics and examines the file once the run is over.
// The first three tests hand a run the path of a TempFile, parse what it left with
// ParseExposition, and look values up by family name and labels. The last names a path that cannot
// be opened, so it looks at standard error and the exit status instead. Tests share no files, so
// they can run in any order.
TEST(MetricsFile, EveryEndIsTheLastWriteAndItParses) {
  for (const TMetricsCase &C : MetricsCases()) {
    SCOPED_TRACE(C.Name);
    const TempFile File;
    RunForMetrics(C, File.Path(), {"-name=lab-1"});
    const TParsedExposition Parsed = ParseExposition(File.Contents());
    ASSERT_EQ(Parsed.Error, "") << File.Contents();
    const std::string Program = C.Generator ? "seqgen" : "seqchk";
    // Zero here means the file holds the write made at the end, not one from the middle of the
    // run.
    EXPECT_EQ(Parsed.Value(Program + "_running", {{"link", "lab-1"}}), 0);
    EXPECT_EQ(Parsed.Value(Program + "_outcome", {{"outcome", C.Outcome}}), 1);
    for (const std::string &Name : C.Has)
      EXPECT_NE(Parsed.Family(Name), nullptr) << Name;
    EXPECT_FALSE(std::ifstream(File.Path() + ".tmp").good());
  }
}

TEST(MetricsFile, AFileThereAlreadyIsReplaced) {
  const TempFile File("old contents\n");
  // The order of the table matters here: case 0 must be a verified seqchk run and case 1 a
  // mismatch.
  const std::vector<TMetricsCase> Cases = MetricsCases();
  RunForMetrics(Cases[0], File.Path());
  const std::string First = File.Contents();
  EXPECT_EQ(
      ParseExposition(First).Value("seqchk_outcome", {{"outcome", "verified"}}),
      1);
  RunForMetrics(Cases[1], File.Path());
  const TParsedExposition Second = ParseExposition(File.Contents());
  ASSERT_EQ(Second.Error, "");
  EXPECT_EQ(Second.Value("seqchk_outcome", {{"outcome", "mismatch"}}), 1);
  // One sample only: the "verified" line of the first run must not survive beside "mismatch".
  EXPECT_EQ(Second.Family("seqchk_outcome")->Samples.size(), 1u);
}

TEST(MetricsFile, TheLabelsNameTheLinkAndTheStreams) {
  const TempFile Input("abcdabcd");
  const TempFile File;
  RunProgram({"-count=4", "-file=" + Input.Path(), "-metrics=" + File.Path(),
              "-name=rack3/port.7:a_b"});
  const TParsedExposition Check = ParseExposition(File.Contents());
  ASSERT_EQ(Check.Error, "");
  EXPECT_EQ(
      Check.Value("seqchk_checked_bytes_total",
                  {{"link", "rack3/port.7:a_b"}, {"input", Input.Path()}}),
      8);
  // Neither -name nor -file is given, so the output label is "-" and the link label is absent, not
  // empty.
  TRunOptions Options;
  Options.Program = GeneratorPath();
  RunProgram({"-count=4", "-size=10", "-rate=5000", "-metrics=" + File.Path()},
             Options);
  const TParsedExposition Gen = ParseExposition(File.Contents());
  ASSERT_EQ(Gen.Error, "");
  EXPECT_EQ(Gen.Value("seqgen_sent_bytes_total", {{"output", "-"}}), 10);
  EXPECT_EQ(Gen.Value("seqgen_rate_bytes_per_second"), 5000);
  EXPECT_EQ(
      Gen.Family("seqgen_sent_bytes_total")->Samples[0].Labels.count("link"),
      0u);
}

TEST(MetricsFile, OneThatCannotBeWrittenEndsTheRunWithTwo) {
  const std::string Path = "no-such-folder/link.prom";
  // ENOENT and ERROR_PATH_NOT_FOUND: the system's own text.
  const std::string Text = "Cannot write metrics " + Path + " - ";
  for (const bool Generator : {false, true}) {
    SCOPED_TRACE(Generator ? "seqgen" : "seqchk");
    TRunOptions Options;
    if (Generator)
      Options.Program = GeneratorPath();
    else
      Options.Feed = FeedBytes("abcdabcd");
    const TRunResult R =
        RunProgram({"-count=4", "-size=8", "-metrics=" + Path}, Options);
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err.rfind(Text, 0), 0u) << R.Err;
    // The first line end is also the last two characters, so the complaint is one line with no
    // usage text after it.
    EXPECT_EQ(R.Err.find("\r\n"), R.Err.size() - 2);
    EXPECT_EQ(R.Status, 2);
  }
}

} // namespace
