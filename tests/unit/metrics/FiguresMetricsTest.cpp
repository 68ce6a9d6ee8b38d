// The metrics of the run's other figures: -limit's verdict, the ledger of a
// numbered stream, a PRBS's errors, -latency's histograms and seqgen's
// injected faults, over whole runs on a scripted clock, each write read by
// the strict reader.
#include "Exposition.h"
#include "MetricsSystem.h"
#include "Repeated.h"
#include "ScriptedSystem.h"
#include "WholeRun.h"
#include "masters/Generator.h"
#include "masters/NumberedStream.h"
#include "masters/Prbs.h"
#include "seqchk/latency/Histogram.h"
#include "seqchk/report/MetricsReport.h"
#include "seqgen/Seqgen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

// One millisecond in the units of the scripted clock; the times below are multiples of it.
constexpr std::int64_t Ms = TScriptedSystem::Ms;

// File is the path given to -metrics, in a folder of the test's own. The tests do not read it back
// from disk: they take the text of each write, in order, from the system's Files, so that earlier
// writes can be judged as well as the last.
class FigureMetrics : public ::testing::Test {
protected:
  void SetUp() override {
    FDir =
        std::filesystem::temp_directory_path() /
        ("seqchk-figure-metrics-" +
         std::string(
             ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
    File = (FDir / "link.prom").string();
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }

  static std::vector<TParsedExposition>
  Parsed(const std::vector<std::string> &Files) {
    std::vector<TParsedExposition> All;
    for (const std::string &Text : Files) {
      All.push_back(ParseExposition(Text));
      EXPECT_EQ(All.back().Error, "") << Text;
    }
    return All;
  }

  std::filesystem::path FDir;
  std::string File;
};

// Blocks of a numbered stream (count 100, seed 7), in the order given.
std::string Blocks(const std::vector<std::uint64_t> &Order) {
  constexpr std::size_t Count = 100;
  Masters::TNumberedStream S(Count, 7);
  // The master is filled from the same seed the stream is built with, and the runs are given
  // -seed=7 and -count=100 to match. A change here has to be made in those arguments too.
  Masters::FillSeeded(S.Master(), S.MasterLength(), 7);
  std::string Input;
  for (const std::uint64_t K : Order) {
    std::string Block(Count, '\0');
    // Fill takes a position in the stream, so block K starts at byte K * 100 and can be made
    // without the blocks before it. That is what allows lost, swapped and repeated blocks.
    S.Fill(K * Count, reinterpret_cast<unsigned char *>(Block.data()), Count);
    Input += Block;
  }
  return Input;
}

// Size bytes of PRBS-9 as O.150 sends it.
std::string Prbs9(std::size_t Size) {
  // The name is the one the runs pass as -prbs=9, so that generator and checker use the same
  // variant.
  Masters::TPrbsGenerator G(Masters::ParsePrbsName("9")->Variant);
  std::string Bytes(Size, '\0');
  G.Fill(reinterpret_cast<unsigned char *>(Bytes.data()), Size);
  return Bytes;
}

// Compares the last write with what each run's input was built to give, and checks that metrics
// that do not apply are absent rather than zero.
TEST_F(FigureMetrics, TheLastWriteHasTheLimitsAndTheLedger) {
  const std::string Clean = Repeated("abcd", 64);
  std::string Flipped = Clean;
  // Byte 9 turns from b to c: one damaged place with one changed byte. That meets places:1 and
  // breaks places:0. In the second case changed:5 is met all the same, so one broken limit is
  // enough for a verdict of 0.
  Flipped[9] ^= 1;
  const struct {
    const char *Name;
    std::vector<std::string> Args;
    std::string Input;
    std::map<std::string, double> Last; // metric: value
    std::vector<std::string> Absent;
  } Cases[] = {
      {"limits met",
       {"-count=4", "-keep", "-limit=places:1"},
       Flipped,
       {{"seqchk_limits_met", 1}},
       {"seqchk_stream_positions"}},
      {"limits not met",
       {"-count=4", "-keep", "-limit=places:0,changed:5"},
       Flipped,
       {{"seqchk_limits_met", 0}},
       {}},
      {"no limits", {"-count=4", "-keep"}, Clean, {}, {"seqchk_limits_met"}},
      // Blocks 3 and 4 swapped, 6 lost, 8 twice: positions up to 1000.
      {"the ledger",
       {"-count=100", "-seed=7", "-numbered", "-keep"},
       Blocks({0, 1, 2, 4, 3, 5, 7, 8, 8, 9}),
       {{"seqchk_stream_positions", 1000},
        {"seqchk_stream_lost_bytes", 100},
        {"seqchk_stream_out_of_order_bytes", 100},
        {"seqchk_stream_duplicated_bytes", 100}},
       {"seqchk_limits_met"}},
      {"no ledger without -keep",
       {"-count=100", "-seed=7", "-numbered"},
       Blocks({0, 1, 2, 3}),
       {},
       {"seqchk_stream_positions", "seqchk_stream_lost_bytes"}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TMetricsSystem Sys;
    Sys.Arrive(0, C.Input);
    // The input arrives at once but ends only at 12 s, so a write is made before the run knows its
    // result. The checks below need the first and the last write to be different ones.
    Sys.EndAt = 12000 * Ms;
    std::vector<std::string> Args = C.Args;
    Args.push_back("-metrics=" + File);
    const TRun R = RunSeqchk(Sys, Args);
    const std::vector<TParsedExposition> Writes = Parsed(Sys.Files);
    ASSERT_GE(Writes.size(), 2u) << R.Err;
    for (const auto &[Name, Value] : C.Last) {
      // Value gives an optional, so a metric that is missing fails here and does not pass for a
      // zero.
      EXPECT_EQ(Writes.back().Value(Name), Value) << Name << "\n" << R.Err;
      // Only the end knows them.
      EXPECT_EQ(Writes.front().Family(Name), nullptr) << Name;
    }
    for (const std::string &Name : C.Absent)
      EXPECT_EQ(Writes.back().Family(Name), nullptr) << Name;
    if (const TParsedFamily *Lost =
            Writes.back().Family("seqchk_stream_lost_bytes")) {
      EXPECT_EQ(Lost->Type, "gauge"); // a late receipt takes a loss back
    }
  }
}

// The exact totals depend on how the checker settles the noise, so they are not fixed here: the
// last write is compared with the run's own Checked line. The early write is held to bounds worked
// out from the flipped bits.
TEST_F(FigureMetrics, APrbsCountsItsErrorsAsTheyAreSettledAndExactAtTheEnd) {
  std::string Input = Prbs9(8000);
  for (const std::size_t At : {500, 900, 1500})
    Input[At] = static_cast<char>(Input[At] ^ 0x11); // 2 bits each
  // A stretch of noise loses the lock once.
  for (std::size_t At = 5000; At < 5300; ++At)
    Input[At] = static_cast<char>(At * 37);
  // One more flipped bit, well after the noise, in a stretch that follows the sequence again.
  Input[7000] = static_cast<char>(Input[7000] ^ 0x80);
  TMetricsSystem Sys;
  // With -progress=1 the three seconds between the pieces give writes that know only the first
  // 4000 bytes.
  Sys.Arrive(0, Input.substr(0, 4000));
  Sys.Arrive(3000 * Ms, Input.substr(4000));
  Sys.EndAt = 4000 * Ms;
  const TRun R =
      RunSeqchk(Sys, {"-prbs=9", "-keep=0", "-progress=1", "-metrics=" + File});
  const std::vector<std::string> Checked = LinesStarting(R.Err, "Checked ");
  ASSERT_EQ(Checked.size(), 1u) << R.Err;
  unsigned long long E = 0, F = 0, S = 0, U = 0;
  // Conversions with a star are read but neither stored nor counted, so a full match returns 4,
  // one for each variable.
  ASSERT_EQ(std::sscanf(Checked[0].c_str(),
                        "Checked %*u characters of PRBS-9 (%*[^)]): %llu bit "
                        "errors in %llu bytes, %llu sync %*s %llu",
                        &E, &F, &S, &U),
            4)
      << Checked[0];
  EXPECT_EQ(S, 1u);
  EXPECT_GT(U, 0u);
  const std::vector<TParsedExposition> Writes = Parsed(Sys.Files);
  ASSERT_GE(Writes.size(), 4u);
  const TParsedExposition &End = Writes.back();
  EXPECT_EQ(End.Value("seqchk_info", {{"mode", "prbs"}}), 1);
  EXPECT_EQ(End.Value("seqchk_bit_errors_total"), static_cast<double>(E));
  EXPECT_EQ(End.Value("seqchk_changed_bytes_total"), static_cast<double>(F));
  EXPECT_EQ(End.Value("seqchk_sync_losses_total"), static_cast<double>(S));
  EXPECT_EQ(End.Value("seqchk_unlocked_bit_total"), static_cast<double>(U));
  // A tick after the first piece has its errors told so far, and the
  // counts never go down from write to write
  // (the latest errored byte may still be held until the next is known).
  const std::optional<double> Early =
      Writes[1].Value("seqchk_bit_errors_total");
  // The three bytes flipped in the first piece make 6 bit errors. If the last of them is still
  // held back, 4 are told, hence the bounds of 4 and 6.
  ASSERT_TRUE(Early);
  EXPECT_GE(*Early, 4);
  EXPECT_LE(*Early, 6);
  EXPECT_EQ(Writes[1].Value("seqchk_sync_losses_total"), 0);
  // Before any loss of lock the loss count is already there as 0, while the count of unlocked bits
  // is missing altogether.
  EXPECT_EQ(Writes[1].Family("seqchk_unlocked_bit_total"), nullptr);
  // These compare optionals, and an empty one orders below any value: a metric may appear in a
  // later write, but one that disappears fails, as a falling count does.
  for (std::size_t I = 1; I < Writes.size(); ++I)
    for (const char *Name :
         {"seqchk_bit_errors_total", "seqchk_sync_losses_total"})
      EXPECT_LE(Writes[I - 1].Value(Name), Writes[I].Value(Name)) << Name;
}

TEST_F(FigureMetrics, TheDelayVariationIsAHistogramThatOnlyGrows) {
  // Pieces of 100 bytes at 100 bytes a second, each Late ms after its
  // last byte was due: the first sets the least delay, the fourth is
  // 2 ms below it and is the least from then on. Each delay is told less
  // the least up to it: 0, 0, 3, 0, 30 and 0 ms.
  const std::int64_t Late[] = {10, 10, 13, 8, 38, 8};
  TMetricsSystem Sys;
  for (std::size_t I = 0; I < 6; ++I) {
    const auto Due = static_cast<std::int64_t>(100 * I + 99) * 10 * Ms;
    Sys.Arrive(Due + Late[I] * Ms, Repeated("abcd", 100));
  }
  Sys.EndAt = 7000 * Ms;
  const TRun R = RunSeqchk(Sys, {"-count=4", "-latency", "-rate=100",
                                 "-progress=1", "-metrics=" + File});
  ASSERT_EQ(R.Status, 0) << R.Err;
  const std::vector<TParsedExposition> Writes = Parsed(Sys.Files);
  ASSERT_GE(Writes.size(), 4u);
  const TParsedExposition &End = Writes.back();
  const std::string Name = "seqchk_delay_variation_seconds";
  ASSERT_NE(End.Family(Name), nullptr);
  EXPECT_EQ(End.Family(Name)->Type, "histogram");
  // The run has no -send, so its samples are delay variation and the round trip metric must not
  // appear.
  EXPECT_EQ(End.Family("seqchk_round_trip_seconds"), nullptr);
  const std::vector<std::string> Bounds = {
      "0.0001", "0.0002", "0.0005", "0.001", "0.002", "0.005",
      "0.01",   "0.02",   "0.05",   "0.1",   "0.2",   "0.5",
      "1",      "2",      "5",      "10",    "+Inf"};
  // The four delays of 0 ms are in every bucket from the first on. The 3 ms one joins at 0.005 and
  // the 30 ms one at 0.05, after which the count stays at 6.
  const std::map<std::string, double> Counts = {
      {"0.0001", 4}, {"0.002", 4}, {"0.005", 5}, {"0.02", 5},
      {"0.05", 6},   {"10", 6},    {"+Inf", 6}};
  for (const auto &[Le, Count] : Counts)
    EXPECT_EQ(End.Value(Name + "_bucket", {{"le", Le}}), Count) << Le;
  EXPECT_EQ(End.Value(Name + "_count"), 6);
  // 3 ms and 30 ms make 0.033 s; the other four delays add nothing.
  EXPECT_NEAR(*End.Value(Name + "_sum"), 0.033, 1e-9);
  // Every bound in every write, and no count ever goes down.
  for (std::size_t I = 1; I < Writes.size(); ++I)
    for (const std::string &Le : Bounds) {
      // A bucket missing from this write fails at once. In the write before, a missing one counts
      // as 0, which can matter only for the first write, as later ones have passed this check
      // themselves.
      const std::optional<double> Now =
          Writes[I].Value(Name + "_bucket", {{"le", Le}});
      ASSERT_TRUE(Now) << I << " " << Le;
      EXPECT_LE(Writes[I - 1].Value(Name + "_bucket", {{"le", Le}}).value_or(0),
                *Now)
          << I << " " << Le;
    }
}

// Samples go in as nanoseconds and a bound includes its own value: 100000 ns still counts under
// 0.0001 s, while 100001 ns is first counted under 0.0002 s. The 20 s sample is above the last
// bound, so it shows only in the count of 6 and in the sum. The 16 buckets do not include +Inf.
TEST(MetricsHistogram, IsInSecondsOnThe125StepsExactlyAndNamedByItsKind) {
  Seqchk::THistogram Ns;
  for (const std::uint64_t Sample : {50000ull, 100000ull, 100001ull, 2000000ull,
                                     10000000000ull, 20000000000ull})
    Ns.Add(Sample);
  const Reports::THistogram H = Seqchk::SecondsHistogram(Ns);
  ASSERT_EQ(H.Buckets.size(), 16u);
  EXPECT_EQ(H.Buckets.front(), std::make_pair(0.0001, std::uint64_t{2}));
  EXPECT_EQ(H.Buckets[1], std::make_pair(0.0002, std::uint64_t{3}));
  EXPECT_EQ(H.Buckets[4], std::make_pair(0.002, std::uint64_t{4}));
  EXPECT_EQ(H.Buckets.back(), std::make_pair(10.0, std::uint64_t{5}));
  EXPECT_EQ(H.Count, 6u);
  EXPECT_NEAR(H.Sum, 30.002250001, 1e-6);

  // Under -send the round trips, else the delay's variation.
  for (const bool RoundTrip : {true, false}) {
    SCOPED_TRACE(RoundTrip);
    Seqchk::TMetricsFigures F;
    F.Latency = H;
    F.RoundTrip = RoundTrip;
    F.Outcome = "verified";
    std::string Text;
    // Every row is run both times. The one whose kind does not apply adds no sample and must then
    // write nothing, not even its HELP line, or the family would be found below.
    for (const auto &Row : Seqchk::SeqchkMetrics()) {
      Reports::TMetricSamples Samples;
      Row.Samples(F, Samples);
      Text += Reports::Exposition(Row.Name, Row.Type, Row.Help, Samples, {});
    }
    const TParsedExposition P = ParseExposition(Text);
    ASSERT_EQ(P.Error, "") << Text;
    const std::string Kept = RoundTrip ? "seqchk_round_trip_seconds"
                                       : "seqchk_delay_variation_seconds";
    const std::string Left = RoundTrip ? "seqchk_delay_variation_seconds"
                                       : "seqchk_round_trip_seconds";
    EXPECT_EQ(P.Value(Kept + "_bucket", {{"le", "0.0001"}}), 2);
    EXPECT_EQ(P.Value(Kept + "_bucket", {{"le", "+Inf"}}), 6);
    EXPECT_EQ(P.Family(Left), nullptr);
  }
}

struct TGenRun {
  std::string Out, Err;
  int Status = -1;
};

// Runs seqgen in this process with an argument vector made as main would get it. Args is a copy,
// so the program name can be put in front and the pointers can refer to strings that live until
// the run is over.
TGenRun RunSeqgen(TMetricsSystem &Sys, std::vector<std::string> Args) {
  Args.insert(Args.begin(), "seqgen");
  std::vector<char *> Argv;
  // The pointers are taken only after the insert, which moves the strings.
  for (std::string &A : Args)
    Argv.push_back(A.data());
  // The closing null is not part of the count passed on, which is why the size comes from Args and
  // not from Argv.
  Argv.push_back(nullptr);
  const int Status = Seqgen::Run(static_cast<int>(Args.size()), Argv.data());
  return {Sys.Written(Rtl::TStdHandleId::Output),
          Sys.Written(Rtl::TStdHandleId::Error), Status};
}

// The number of faults is left to chance, so the last write is compared with the Injected line
// that the same run prints.
TEST_F(FigureMetrics, SeqgenCountsTheFaultsItInjectsAsItGoes) {
  TMetricsSystem Sys;
  // 25 s at 1000 bytes a second: writes at 0, 10 and 20 s and the end.
  const TGenRun R = RunSeqgen(Sys, {"-count=16", "-size=25000", "-rate=1000",
                                    "-inject=flip:0.001,drop:0.002,extra:0.001",
                                    "-metrics=" + File});
  ASSERT_EQ(R.Status, 0) << R.Err;
  unsigned long long Flips = 0, Dropped = 0, Extra = 0;
  const std::vector<std::string> Line = LinesStarting(R.Err, "Injected ");
  ASSERT_EQ(Line.size(), 1u) << R.Err;
  ASSERT_EQ(std::sscanf(Line[0].c_str(),
                        "Injected %llu bit flips, %llu dropped, %llu extra",
                        &Flips, &Dropped, &Extra),
            3);
  const std::vector<TParsedExposition> Writes = Parsed(Sys.Files);
  ASSERT_EQ(Writes.size(), 4u);
  const auto Kind = [](const TParsedExposition &W, const char *K) {
    return W.Value("seqgen_injected_total", {{"kind", K}});
  };
  // Before the first fault the series is already there with 0; a missing one would fail this
  // comparison.
  EXPECT_EQ(Kind(Writes[0], "flip"), 0);
  EXPECT_EQ(Kind(Writes.back(), "flip"), static_cast<double>(Flips));
  EXPECT_EQ(Kind(Writes.back(), "drop"), static_cast<double>(Dropped));
  EXPECT_EQ(Kind(Writes.back(), "extra"), static_cast<double>(Extra));
  // Some 80 flips in the first 10000 bytes; the counts only grow.
  EXPECT_GT(*Kind(Writes[1], "flip"), 40);
  // Another 10000 bytes pass between these two writes, with some 80 more flips to be expected, so
  // strict growth is asked for. The loop over all kinds allows equal counts, as a kind need not
  // occur between two writes.
  EXPECT_LT(*Kind(Writes[1], "flip"), *Kind(Writes[2], "flip"));
  for (std::size_t I = 1; I < Writes.size(); ++I)
    for (const char *K : {"flip", "drop", "extra"})
      EXPECT_LE(Kind(Writes[I - 1], K), Kind(Writes[I], K)) << K;

  // Without -inject there is no such metric; a PRBS is its own mode.
  TMetricsSystem Plain;
  // Status and output are not looked at here; only the metrics written matter.
  RunSeqgen(Plain, {"-prbs=9", "-size=100", "-metrics=" + File});
  ASSERT_FALSE(Plain.Files.empty());
  const TParsedExposition P = ParseExposition(Plain.Files.back());
  EXPECT_EQ(P.Family("seqgen_injected_total"), nullptr);
  // A PRBS has no count of its own, and the info metric's count label is expected to be empty.
  EXPECT_EQ(P.Value("seqgen_info", {{"mode", "prbs"}, {"count", ""}}), 1);
}

} // namespace
