// seqchk's metrics over whole runs on a scripted clock: every write is
// caught as it replaces the file, read by the strict reader, and held to
// the run's figures, its schedule and its end.
#include "Exposition.h"
#include "MetricsSystem.h"
#include "Repeated.h"
#include "ScriptedSystem.h"
#include "WholeRun.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Runs seqchk whole, from its arguments to its status, against a system whose clock, input and
// failures are set before the run. A case scripts the arrivals and the end, then judges the text
// caught at each rename, the console output and the status. The metrics files are real ones on
// disk, as the catching system opens them by name. Caught files and counters pile up in the system
// object, so a run needs a new one.
constexpr std::int64_t Ms = TScriptedSystem::Ms;
// StartOfDay is in milliseconds while the metrics give seconds; dividing by 1000.0 keeps a
// fraction that an integer division would drop.
constexpr double StartSeconds = TScriptedSystem::StartOfDay / 1000.0;
const std::string Usage = "Usage: SEQCHK -count=count [-file=filename]\r\n";

class Metrics : public ::testing::Test {
protected:
  void SetUp() override {
    FDir =
        std::filesystem::temp_directory_path() /
        ("seqchk-run-metrics-" +
         std::string(
             ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that died before TearDown leaves its directory behind; an old link.prom in it would
    // fail the test that expects no file to exist.
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
    File = (FDir / "link.prom").string();
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }

  // Every write parses, and every counter ends in _total.
  static std::vector<TParsedExposition>
  Parsed(const std::vector<std::string> &Files) {
    std::vector<TParsedExposition> All;
    for (const std::string &Text : Files) {
      All.push_back(ParseExposition(Text));
      // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
      // result cannot do. A write that does not parse still keeps its place in the list.
      EXPECT_EQ(All.back().Error, "") << Text;
      for (const TParsedFamily &F : All.back().Families) {
        if (F.Type == "counter") {
          EXPECT_TRUE(F.Name.ends_with("_total")) << F.Name;
        }
      }
    }
    return All;
  }

  std::filesystem::path FDir;
  std::string File;
};

// The end lies half a second past a tick, so the last write is one of its own. With -progress=5
// the tick at 5 s sees the arrivals of seconds 0 to 5, 6 * 4 = 24 bytes, and the one at 10 s sees
// 11 * 4 = 44. With -progress=1 there are 14 writes: the start, the ticks from 1 s to 12 s and the
// end. The last three say 48, since the last bytes came at 11 s.
TEST_F(Metrics, WrittenAtTheStartAtEveryTickAndAtTheEnd) {
  const struct {
    const char *Name;
    std::vector<std::string> Args;
    std::vector<double> Checked; // at each write
  } Cases[] = {
      // Four bytes a second for 12 s, from 0 s on; the end at 12.5 s. A
      // tick counts the bytes that came at its moment.
      {"every 5 s of -progress=5", {"-progress=5"}, {0, 24, 44, 48}},
      {"every 10 s without -progress", {}, {0, 44, 48}},
      {"the ticks of -progress=1 under -json",
       {"-progress=1", "-json"},
       {0, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 48, 48}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TMetricsSystem Sys;
    for (int I = 0; I < 12; ++I)
      Sys.Arrive(I * 1000 * Ms, "abcd");
    Sys.EndAt = 12500 * Ms;
    std::vector<std::string> Args = {"-count=4", "-keep", "-metrics=" + File,
                                     "-name=lab1"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    const TRun R = RunSeqchk(Sys, Args);
    const std::vector<TParsedExposition> Writes = Parsed(Sys.Files);
    ASSERT_EQ(Writes.size(), C.Checked.size());
    for (std::size_t I = 0; I < Writes.size(); ++I) {
      SCOPED_TRACE(I);
      const TParsedExposition &W = Writes[I];
      const bool Last = I + 1 == Writes.size();
      const std::map<std::string, std::string> Link = {{"link", "lab1"},
                                                       {"input", "-"}};
      EXPECT_EQ(W.Value("seqchk_running", Link), Last ? 0 : 1);
      EXPECT_EQ(W.Value("seqchk_checked_bytes_total", Link), C.Checked[I]);
      EXPECT_EQ(W.Value("seqchk_start_timestamp_seconds"), StartSeconds);
      EXPECT_EQ(W.Value("seqchk_info", {{"mode", "repeated"},
                                        {"count", "4"},
                                        {"version", SEQCHK_VERSION}}),
                1);
      EXPECT_EQ(W.Value("seqchk_damaged_places_total"), 0);
      // Without damage there is no moment to give, so the family is left out instead of standing
      // at 0.
      EXPECT_EQ(W.Family("seqchk_last_damage_timestamp_seconds"), nullptr);
      EXPECT_EQ(W.Family("seqchk_outcome") != nullptr, Last);
    }
    EXPECT_EQ(Writes.back().Value("seqchk_outcome", {{"outcome", "verified"}}),
              1);
    EXPECT_EQ(R.Status, 0);
  }
}

// The flip turns the 'c' at 10 (0x63) into 0x6C: one changed byte, four changed bits. The cut
// takes the 'e' and 'f' at 100 and 101. The flip is in the first 64 bytes and the cut in the rest,
// so their bytes come 3 s apart.
TEST_F(Metrics, CountTheDamageAndWhenItWasLastFound) {
  TMetricsSystem Sys;
  std::string Damaged = Repeated("abcdefgh", 256);
  Damaged[10] ^= 0x0F;   // 4 bits
  Damaged.erase(100, 2); // 2 missing
  Sys.Arrive(0, Damaged.substr(0, 64));
  Sys.Arrive(3000 * Ms, Damaged.substr(64));
  Sys.EndAt = 4000 * Ms;
  RunSeqchk(Sys, {"-count=8", "-keep", "-metrics=" + File});
  const std::vector<TParsedExposition> Writes = Parsed(Sys.Files);
  ASSERT_FALSE(Writes.empty());
  const TParsedExposition &End = Writes.back();
  EXPECT_EQ(End.Value("seqchk_damaged_places_total"), 2);
  EXPECT_EQ(End.Value("seqchk_changed_bytes_total"), 1);
  EXPECT_EQ(End.Value("seqchk_bit_errors_total"), 4);
  EXPECT_EQ(End.Value("seqchk_missing_bytes_total"), 2);
  EXPECT_EQ(End.Value("seqchk_extra_bytes_total"), 0);
  // The second place was found when its bytes came, 3 s in.
  const std::optional<double> Last =
      End.Value("seqchk_last_damage_timestamp_seconds");
  ASSERT_TRUE(Last);
  // A stamp left at the first place would be about StartSeconds and fall below the lower bound.
  // The upper bound is the end of the input.
  EXPECT_GE(*Last, StartSeconds + 3);
  EXPECT_LE(*Last, StartSeconds + 4);
  EXPECT_EQ(End.Value("seqchk_outcome", {{"outcome", "damaged"}}), 1);
}

// Never as EndAt keeps the input open, so that the timeout or the interruption ends the run; 0
// ends the input right after its bytes. "ab" cannot fill a master of 4, and -size=100 asks for
// more than the input holds. The damage counts are expected just where -keep is passed.
TEST_F(Metrics, TheLastWriteTellsHowTheRunEnded) {
  const std::string Clean = Repeated("abcd", 64);
  std::string Flipped = Clean;
  Flipped[9] = 'X';
  const struct {
    const char *Name;
    std::vector<std::string> Args;
    std::string Input;
    std::int64_t EndAt, InterruptAt;
    std::string Outcome;
    bool Damage; // the damage counts are there
  } Cases[] = {
      {"verified", {}, Clean, 0, TScriptedSystem::Never, "verified", false},
      {"a mismatch", {}, Flipped, 0, TScriptedSystem::Never, "mismatch", false},
      {"damaged",
       {"-keep"},
       Flipped,
       0,
       TScriptedSystem::Never,
       "damaged",
       true},
      {"a short master",
       {},
       "ab",
       0,
       TScriptedSystem::Never,
       "master_short",
       false},
      {"ended early",
       {"-size=100"},
       Clean,
       0,
       TScriptedSystem::Never,
       "ended_early",
       false},
      {"timed out",
       {"-timeout=2", "-keep"},
       Clean,
       TScriptedSystem::Never,
       TScriptedSystem::Never,
       "timed_out",
       true},
      {"interrupted",
       {"-status"},
       Clean,
       TScriptedSystem::Never,
       3000 * Ms,
       "interrupted",
       false},
      {"a complaint",
       {"-size=x"},
       Clean,
       0,
       TScriptedSystem::Never,
       "usage",
       false},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TMetricsSystem Sys;
    Sys.Arrive(0, C.Input);
    Sys.EndAt = C.EndAt;
    Sys.InterruptAt = C.InterruptAt;
    std::vector<std::string> Args = {"-count=4", "-seconds",
                                     "-metrics=" + File};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    RunSeqchk(Sys, Args);
    const std::vector<TParsedExposition> Writes = Parsed(Sys.Files);
    ASSERT_FALSE(Writes.empty());
    const TParsedExposition &End = Writes.back();
    EXPECT_EQ(End.Value("seqchk_running"), 0);
    const TParsedFamily *Outcome = End.Family("seqchk_outcome");
    ASSERT_NE(Outcome, nullptr);
    // One sample alone: the outcome that holds is written, with no 0 for the others.
    ASSERT_EQ(Outcome->Samples.size(), 1u);
    EXPECT_EQ(Outcome->Samples[0].Labels.at("outcome"), C.Outcome);
    // No -name: no link label.
    EXPECT_EQ(Outcome->Samples[0].Labels.count("link"), 0u);
    EXPECT_EQ(End.Family("seqchk_changed_bytes_total") != nullptr, C.Damage);
    // A complaint's run is written once, at its end.
    EXPECT_EQ(Writes.size() == 1, C.Outcome == "usage");
    if (C.Outcome == "usage")
      continue;
    // The optional is only asked to hold a value, so a class whose count is 0 passes but a class
    // left out does not.
    for (const char *Class :
         {"error_free", "errored", "severely_errored", "unavailable"})
      EXPECT_TRUE(End.Value("seqchk_seconds_total", {{"class", Class}}))
          << Class;
  }
}

// FailFrom = 0 refuses the very first temporary file with code 28, whose system text ends the
// complaint. The first write has to come before the first read, or input would be taken from a
// pipe and lost to a run that cannot go on.
TEST_F(Metrics, AFileThatCannotBeWrittenStopsTheRunBeforeAnyRead) {
  const std::string Text = "Cannot write metrics " + File + " - " +
                           Rtl::SysErrorMessage(28) + "\r\n";
  const struct {
    std::vector<std::string> Args;
    std::string Err;
  } Cases[] = {
      {{}, Text},
      {{"-status"}, Text},
      {{"-keep", "-progress"}, Text},
      // Under -json the end event says it.
      {{"-json"}, ""},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Args.empty() ? "" : C.Args[0]);
    TMetricsSystem Sys;
    Sys.FailFrom = 0;
    Sys.Arrive(0, Repeated("abcd", 64));
    std::vector<std::string> Args = {"-count=4", "-metrics=" + File};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    const TRun R = RunSeqchk(Sys, Args);
    EXPECT_EQ(R.Err, C.Err);
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(Sys.InputReads, 0);
    EXPECT_FALSE(std::filesystem::exists(File));
    if (C.Err.empty()) {
      EXPECT_NE(R.Out.find("\"outcome\":\"write_failed\""), std::string::npos)
          << R.Out;
      EXPECT_NE(R.Out.find("Cannot write metrics"), std::string::npos);
    }
  }
}

// The write at the start is number 0 and succeeds; the tick at 2 s is number 1 and is refused. By
// then the bytes of 0 s, 1 s and 2 s have come, hence 12 characters; those of 3 s and 4 s are not
// counted.
TEST_F(Metrics, ALaterWriteThatFailsStopsTheRunWithItsSummary) {
  TMetricsSystem Sys;
  Sys.FailFrom = 1; // the first tick
  for (int I = 0; I < 5; ++I)
    Sys.Arrive(I * 1000 * Ms, "abcd");
  Sys.EndAt = 5000 * Ms;
  const TRun R =
      RunSeqchk(Sys, {"-count=4", "-keep", "-progress=2", "-metrics=" + File});
  const std::string Complaint = "Cannot write metrics " + File + " - " +
                                Rtl::SysErrorMessage(28) + "\r\n";
  const std::vector<std::string> Err = LinesStarting(R.Err, "");
  // Err.size() - 2 is unsigned and would wrap round with fewer than two lines. Counting from the
  // end leaves open what stands before the complaint.
  ASSERT_GE(Err.size(), 2u);
  EXPECT_EQ(Err[Err.size() - 2] + "\r\n", Complaint);
  EXPECT_EQ(Err.back().rfind("Checked 12 characters: 0 damaged places", 0), 0u)
      << R.Err;
  EXPECT_EQ(R.Status, 2);
  // The file keeps its last whole write.
  ASSERT_EQ(Sys.Files.size(), 1u);
  EXPECT_EQ(ParseExposition(Sys.Files[0]).Value("seqchk_running"), 1);
}

// Unlike the complaint about -size=x, which still gets its one write, a complaint about the
// metrics options themselves leaves no file. The names are empty, hold a space, are 65 characters
// long or hold bytes beyond ASCII.
TEST_F(Metrics, ABadNameOrNoFileNameIsAComplaintAndNothingIsWritten) {
  const struct {
    std::string Arg, Err;
  } Cases[] = {
      {"-name=", "Invalid name specified\r\n"},
      {"-name=a b", "Invalid name specified\r\n"},
      {"-name=" + std::string(65, 'n'), "Invalid name specified\r\n"},
      {"-name=caf\xc3\xa9", "Invalid name specified\r\n"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Arg);
    TMetricsSystem Sys;
    Sys.Arrive(0, "abcd");
    const TRun R = RunSeqchk(Sys, {"-count=4", "-metrics=" + File, C.Arg});
    EXPECT_EQ(R.Err, C.Err + Usage);
    EXPECT_EQ(R.Out, "");
    EXPECT_TRUE(Sys.Files.empty());
    EXPECT_EQ(Sys.InputReads, 0);
  }
  TMetricsSystem Sys;
  const TRun R = RunSeqchk(Sys, {"-count=4", "-metrics="});
  EXPECT_EQ(R.Err, "Metrics file name is not specified\r\n" + Usage);
  EXPECT_TRUE(Sys.Files.empty());
}

} // namespace
