// Runs the built seqgen, alone and into seqchk, and compares both
// channels and the exit status byte for byte.
#include "EndToEnd.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Closes the expected error text of every case in SeqgenComplaints; with no arguments at all it is
// the whole text.
const std::string GenUsage =
    Line("Usage: SEQGEN -count=count [-size=size] [-seed=seed] "
         "[-master=file] [-rate=rate] [-file=filename]");

// Options is a copy, so the caller's stays as it was; a Program set in it is replaced by the
// generator.
TRunResult Generate(const std::vector<std::string> &Args,
                    TRunOptions Options = {}) {
  Options.Program = GeneratorPath();
  return RunProgram(Args, Options);
}

// Binary mode keeps line ends as they were written. A file that cannot be opened reads as an empty
// string, so a comparison with expected content still fails.
std::string ReadFile(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), {}};
}

// Name becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct TGenCase {
  const char *Name;
  std::vector<std::string> Args;
  std::string Err;
};

class SeqgenComplaints : public testing::TestWithParam<TGenCase> {};

// Status 2 stands for arguments that seqgen rejects; files it cannot use end with 1, as the later
// tests expect.
TEST_P(SeqgenComplaints, WriteNothingAndExitWithTwo) {
  ExpectRun(Generate(GetParam().Args), "", GetParam().Err, 2);
}

// The numeric limits are probed one past the end: 9223372036854775808 is 2^63, and 2147483648 is
// one more than the largest seed the round trips use.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeqgenComplaints,
    testing::Values(
        TGenCase{"NoArguments", {}, GenUsage},
        TGenCase{
            "NoCount", {"-size=10"}, Line("Count is not specified") + GenUsage},
        TGenCase{"CountZero",
                 {"-count=0"},
                 Line("Invalid count specified") + GenUsage},
        TGenCase{"CountNotAnInteger",
                 {"-count=x"},
                 Line("Invalid count specified") + GenUsage},
        TGenCase{"SizeWithoutValue",
                 {"-count=4", "-size"},
                 Line("Invalid size specified") + GenUsage},
        TGenCase{"SizeBadSuffix",
                 {"-count=4", "-size=1X"},
                 Line("Invalid size specified") + GenUsage},
        TGenCase{"SizePastTheLimit",
                 {"-count=4", "-size=9223372036854775808"},
                 Line("Invalid size specified") + GenUsage},
        TGenCase{"SeedNegative",
                 {"-count=4", "-seed=-1"},
                 Line("Invalid seed specified") + GenUsage},
        TGenCase{"SeedTooLarge",
                 {"-count=4", "-seed=2147483648"},
                 Line("Invalid seed specified") + GenUsage},
        TGenCase{"RateZero",
                 {"-count=4", "-rate=0"},
                 Line("Invalid rate specified") + GenUsage},
        TGenCase{"EmptyFileName",
                 {"-count=4", "-file="},
                 Line("File name is not specified") + GenUsage},
        TGenCase{"EmptyMasterName",
                 {"-count=4", "-master="},
                 Line("Master file name is not specified") + GenUsage},
        TGenCase{"SeedAndMaster",
                 {"-count=4", "-seed=1", "-master=m"},
                 Line("Give either a seed or a master file, not both") +
                     GenUsage}),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST(Seqgen, WritesTheMasterRepeatedAndCutsTheLastRepetition) {
  TempFile Master("abcdefgh");
  // Only the first 5 of the master's 8 characters are used: "abcde" twice makes 10, and "ab" fills
  // up to 12.
  ExpectRun(Generate({"-count=5", "-size=12", "-master=" + Master.Path()}),
            "abcdeabcdeab", "", 0);
  // A size of 0 is a valid request for nothing, unlike a missing -size, which makes the run
  // endless.
  ExpectRun(Generate({"-count=5", "-size=0", "-master=" + Master.Path()}), "",
            "", 0);
  // Also covers the slash, upper-case names, $3 read as 3 and 1k as 1024. As 1024 is 341 * 3 + 1,
  // the output ends in a lone "a".
  ExpectRun(
      Generate({"/COUNT=$3", "-SIZE=1k", "-master=" + Master.Path()}),
      [] {
        std::string All;
        // Whole repetitions overshoot to 1026 characters, so the result is cut back to 1024.
        while (All.size() < 1024)
          All += "abc";
        return All.substr(0, 1024);
      }(),
      "", 0);
}

TEST(Seqgen, DefaultSeedIsOne) {
  const TRunResult Default = Generate({"-count=16", "-size=16"});
  const TRunResult One = Generate({"-count=16", "-size=16", "-seed=1"});
  EXPECT_EQ(Default.Out, One.Out);
  EXPECT_EQ(Default.Out.size(), 16u);
  // Without this the equality above would also hold for a generator that ignores its seed.
  EXPECT_NE(Default.Out, Generate({"-count=16", "-size=16", "-seed=2"}).Out);
}

TEST(Seqgen, WritesANamedFileAfterEmptyingIt) {
  // Longer than the 10 characters written later, so any content left in place would show up in the
  // comparison.
  TempFile Target(std::string(100, 'x'));
  TempFile Master("0123456789");
  ExpectRun(Generate({"-count=4", "-size=10", "-master=" + Master.Path(),
                      "-file=" + Target.Path()}),
            "", "", 0);
  EXPECT_EQ(ReadFile(Target.Path()), "0123012301");
}

TEST(Seqgen, FilesThatCannotBeUsedEndWithOne) {
  TempFile Short("abc");
  const std::string Missing = ScratchPath() + "-missing";
  // Code 2 means "no such file" on both POSIX and Windows, so the literal serves either system.
  ExpectRun(Generate({"-count=4", "-master=" + Missing}), "",
            Line("Cannot open " + Missing + " - " + SystemErrorText(2)), 1);
  ExpectRun(
      Generate({"-count=4", "-master=" + Short.Path()}), "",
      Line("Master file " + Short.Path() + " is shorter than 4 characters"), 1);
  const std::string NoDir = Missing + "/out";
  const TRunResult R = Generate({"-count=4", "-size=4", "-file=" + NoDir});
  EXPECT_EQ(R.Out, "");
  // A missing directory need not give the same error code on each system, so only the start of the
  // message is compared; rfind from position 0 matches nowhere else.
  EXPECT_EQ(R.Err.rfind("Cannot open " + NoDir + " - ", 0), 0u) << R.Err;
  EXPECT_EQ(R.Status, 1);
}

TEST(Seqgen, ReaderGoneEndsAnEndlessRunAndFailsASizedOne) {
  TRunOptions Gone;
  Gone.OutputSink = TSink::ReaderGone;
  // Without -size there is no promised amount, so losing the reader is the normal end and gives
  // status 0.
  ExpectRun(Generate({"-count=7"}, Gone), "", "", 0);
  // Here 10M were asked for and none could be delivered, so the same event is an error.
  ExpectRun(Generate({"-count=7", "-size=10M"}, Gone), "",
            Line("Failed to write output after 0 characters - " +
                 SystemErrorText(ReaderGoneCode())),
            1);
}

TEST(Seqgen, RateSpreadsTheOutputWithoutAnOpeningBurst) {
  // 12000 bytes at 24000 a second take half a second at least; a burst at
  // the start would finish at once. The upper bound only catches a hang.
  const auto Start = std::chrono::steady_clock::now();
  const TRunResult R = Generate({"-count=10", "-size=12000", "-rate=24000"});
  const double Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start)
          .count();
  EXPECT_EQ(R.Out.size(), 12000u);
  EXPECT_EQ(R.Status, 0);
  // The 0.01 seconds below the computed 12000 / 24000 = 0.5 allow for timer inaccuracy; starting
  // the process can only add time.
  EXPECT_GE(Seconds, 0.49);
  EXPECT_LT(Seconds, 20.0);
}

// ------------------------------------------------------ into seqchk

TEST(RoundTrip, SeqgenIntoSeqchkSucceedsForEveryCountAndSeed) {
  // The seeds include both ends of the range, 0 and 2147483647.
  for (const int Count : {1, 7, 4096, 65537})
    for (const int Seed : {0, 1, 2147483647}) {
      SCOPED_TRACE(std::to_string(Count) + " " + std::to_string(Seed));
      // Three blocks, half a block and 5 more: a count of 7 gives 21 + 3 + 5 = 29, four full
      // blocks and 1 character, so the stream ends inside a block. A count of 1 gives 8 and has no
      // partial block.
      const std::string Size = std::to_string(3 * Count + Count / 2 + 5);
      const std::string C = "-count=" + std::to_string(Count);
      const std::string S = "-seed=" + std::to_string(Seed);
      const TRunResult Sent = Generate({C, S, "-size=" + Size});
      ASSERT_EQ(Sent.Status, 0);
      TRunOptions Feed;
      Feed.Feed = FeedBytes(Sent.Out);
      // The first run takes the master from the stream's first block; the second computes it from
      // the seed, so both programs must derive the same characters.
      ExpectRun(RunProgram({C}, Feed), Success(std::stoll(Size)), "", 0);
      ExpectRun(RunProgram({C, S}, Feed), Success(std::stoll(Size)), "", 0);
    }
}

TEST(RoundTrip, AKnownMasterFindsDamageInTheFirstBlock) {
  std::string Bytes = Generate({"-count=100", "-seed=5", "-size=1000"}).Out;
  ASSERT_EQ(Bytes.size(), 1000u);
  // Flipping one bit always changes the byte, whatever the generator put there.
  Bytes[3] = static_cast<char>(Bytes[3] ^ 0x10);
  TRunOptions Feed;
  Feed.Feed = FeedBytes(Bytes);
  // Taken from the input, the damaged block becomes the master and the
  // next block is blamed; known in advance, the damage is found where it is.
  ExpectRun(RunProgram({"-count=100"}, Feed), "", Mismatch(103), 0);
  // The same bytes now fail at 3 instead of 103, which is 100 + 3, the same place one block later.
  ExpectRun(RunProgram({"-count=100", "-seed=5"}, Feed), "", Mismatch(3), 0);
  // The first 100 undamaged characters of the same seed, saved as a file, must act just like
  // -seed=5.
  TempFile Master(Generate({"-count=100", "-seed=5", "-size=100"}).Out);
  ExpectRun(RunProgram({"-count=100", "-master=" + Master.Path()}, Feed), "",
            Mismatch(3), 0);
}

TEST(RoundTrip, AWrongCountIsNamedWithTheStreamsPeriod) {
  // 256K holds 64 full repetitions of 4096, so the period can be recognised although -count is
  // wrong.
  const std::string Bytes = Generate({"-count=4096", "-size=256K"}).Out;
  TRunOptions Feed;
  Feed.Feed = FeedBytes(Bytes);
  // Covers near misses by one on either side of 4096 as well as counts far off.
  for (const char *Count : {"1000", "4095", "4097", "5000"}) {
    SCOPED_TRACE(Count);
    const TRunResult R = RunProgram(
        {std::string("-count=") + Count, "-keep=0", "-diagnose", "-status"},
        Feed);
    // Looks for the hint directly followed by "Checked " and leaves the rest of the report open,
    // since its figures depend on the count.
    EXPECT_NE(R.Err.find(Line("Hint: the input repeats every 4096 characters, "
                              "not every " +
                              std::string(Count) + ": check -count") +
                         "Checked "),
              std::string::npos)
        << R.Err;
    EXPECT_EQ(R.Status, 1);
  }
}

TEST(RoundTrip, AKnownMasterChecksAShortInputAsALastBlock) {
  const std::string Bytes = Generate({"-count=100", "-seed=5", "-size=40"}).Out;
  TRunOptions Feed;
  Feed.Feed = FeedBytes(Bytes);
  // The 40 characters are compared with the start of the 100-character master; a first block taken
  // from the input would have nothing to be compared with.
  ExpectRun(RunProgram({"-count=100", "-seed=5"}, Feed), Success(40), "", 0);
  // An empty input is not a success: nothing came in for the master.
  ExpectRun(RunProgram({"-count=100", "-seed=5"}), "", Short(0, 100), 0);
  // The report is the same as without -status; the option only turns the exit status from 0 into
  // 1.
  ExpectRun(RunProgram({"-count=100", "-seed=5", "-status"}), "", Short(0, 100),
            1);
  // With a known master any size of 1 or more is a valid -size.
  ExpectRun(RunProgram({"-count=100", "-seed=5", "-size=40"}, Feed),
            Success(40), "", 0);
}

TEST(Seqchk, KnownMasterComplaintsAndFailures) {
  TempFile Short("abc");
  const std::string Missing = ScratchPath() + "-missing";
  TRunOptions Feed;
  // Two equal blocks of 4, so the complaints below come from the master or seed argument and not
  // from the data.
  Feed.Feed = FeedBytes("abcdabcd");
  // Without -status seqchk exits with 0 even here, where seqgen ends with 1 for the same missing
  // file.
  ExpectRun(RunProgram({"-count=4", "-master=" + Missing}, Feed), "",
            Line("Cannot open " + Missing + " - " + SystemErrorText(2)), 0);
  ExpectRun(
      RunProgram({"-count=4", "-master=" + Short.Path()}, Feed), "",
      Line("Master file " + Short.Path() + " is shorter than 4 characters"), 0);
  ExpectRun(RunProgram({"-count=4", "-seed=x"}, Feed), "",
            Line("Invalid seed specified") + Usage, 0);
  ExpectRun(RunProgram({"-count=4", "-master="}, Feed), "",
            Line("Master file name is not specified") + Usage, 0);
}

} // namespace
