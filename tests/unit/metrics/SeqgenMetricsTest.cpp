// seqgen's metrics over whole runs on a scripted clock: paced by -rate,
// the writes come every 10 seconds, and one that fails ends the run.
#include "Exposition.h"
#include "MetricsSystem.h"
#include "platform/Error.h"
#include "seqgen/Seqgen.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Drives seqgen through its own Run on a scripted clock, then judges it by its output, its status
// and the metrics text caught at each rename. As no real time passes into the figures, -rate fixes
// how many bytes are out at a given moment, and a byte count tells when a write was made.
constexpr std::int64_t Ms = TScriptedSystem::Ms;

struct TGenRun {
  std::string Out, Err;
  int Status = -1;
};

// Args is taken by value because the program name is put in front and Run gets pointers into the
// strings. Nothing may be inserted once the pointers are taken, as that could move the strings.
// The closing null pointer is not part of the count passed, as for main.
TGenRun RunSeqgen(TMetricsSystem &Sys, std::vector<std::string> Args) {
  Args.insert(Args.begin(), "seqgen");
  std::vector<char *> Argv;
  for (std::string &A : Args)
    Argv.push_back(A.data());
  Argv.push_back(nullptr);
  const int Status = Seqgen::Run(static_cast<int>(Args.size()), Argv.data());
  return {Sys.Written(Rtl::TStdHandleId::Output),
          Sys.Written(Rtl::TStdHandleId::Error), Status};
}

class SeqgenMetrics : public ::testing::Test {
protected:
  void SetUp() override {
    FDir =
        std::filesystem::temp_directory_path() /
        ("seqgen-run-metrics-" +
         std::string(
             ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
    File = (FDir / "send.prom").string();
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }
  std::filesystem::path FDir;
  std::string File;
};

// The ticks at 10 s and 20 s fall inside the run, so with the start and the end there are four
// writes.
TEST_F(SeqgenMetrics, WrittenAtTheStartEveryTenSecondsAndAtTheEnd) {
  TMetricsSystem Sys;
  // 25 s of output at 1000 bytes a second.
  const TGenRun R =
      RunSeqgen(Sys, {"-count=16", "-size=25000", "-rate=1000", "-numbered",
                      "-metrics=" + File, "-name=lab1"});
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Out.size(), 25000u);
  ASSERT_EQ(Sys.Files.size(), 4u);
  const double Sent[] = {0, 10000, 20000, 25000};
  for (std::size_t I = 0; I < Sys.Files.size(); ++I) {
    SCOPED_TRACE(I);
    const TParsedExposition W = ParseExposition(Sys.Files[I]);
    ASSERT_EQ(W.Error, "") << Sys.Files[I];
    const bool Last = I + 1 == Sys.Files.size();
    EXPECT_EQ(W.Value("seqgen_running", {{"link", "lab1"}, {"output", "-"}}),
              Last ? 0 : 1);
    // A write goes out a millisecond's share at a time.
    const std::optional<double> Bytes = W.Value("seqgen_sent_bytes_total");
    ASSERT_TRUE(Bytes);
    EXPECT_NEAR(*Bytes, Sent[I], 10);
    EXPECT_EQ(W.Value("seqgen_rate_bytes_per_second"), 1000);
    EXPECT_EQ(W.Value("seqgen_info", {{"mode", "numbered"}, {"count", "16"}}),
              1);
    EXPECT_EQ(W.Value("seqgen_start_timestamp_seconds"),
              TScriptedSystem::StartOfDay / 1000.0);
    // Before the end the outcome is absent, not 0.
    EXPECT_EQ(W.Value("seqgen_outcome", {{"outcome", "complete"}}),
              Last ? std::optional<double>(1) : std::nullopt);
  }
}

// No -size is given, so the interruption is what ends the run. At 3 s it comes before the first
// tick at 10 s, which leaves two writes: the start and the end.
TEST_F(SeqgenMetrics, AnInterruptionIsTheLastWrite) {
  TMetricsSystem Sys;
  Sys.InterruptAt = 3000 * Ms;
  const TGenRun R =
      RunSeqgen(Sys, {"-count=16", "-rate=1000", "-metrics=" + File});
  EXPECT_EQ(R.Status, 130);
  ASSERT_EQ(Sys.Files.size(), 2u);
  const TParsedExposition End = ParseExposition(Sys.Files.back());
  EXPECT_EQ(End.Value("seqgen_outcome", {{"outcome", "interrupted"}}), 1);
  EXPECT_EQ(End.Value("seqgen_running"), 0);
}

TEST_F(SeqgenMetrics, AWriteThatFailsEndsTheRunWithTwo) {
  const std::string Text = "Cannot write metrics " + File + " - " +
                           Rtl::SysErrorMessage(28) + "\r\n";
  // FailFrom is also the number of writes that succeed before the refusal, and so the size Files
  // must have: 0 when the start fails, 1 when the tick at 10 s fails, after 10 * 1000 bytes.
  for (const int FailFrom : {0, 1}) {
    SCOPED_TRACE(FailFrom);
    TMetricsSystem Sys;
    Sys.FailFrom = FailFrom;
    const TGenRun R = RunSeqgen(
        Sys, {"-count=16", "-size=25000", "-rate=1000", "-metrics=" + File});
    EXPECT_EQ(R.Err, Text);
    EXPECT_EQ(R.Status, 2);
    // At the start nothing is written; at the first tick the output stops.
    EXPECT_EQ(R.Out.size(), FailFrom == 0 ? 0u : 10000u);
    EXPECT_EQ(Sys.Files.size(), static_cast<std::size_t>(FailFrom));
  }
}

} // namespace
