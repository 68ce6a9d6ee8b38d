// --help and --version end to end, for both programs: on standard output,
// every line with CR LF, exit status 0, and nothing else done.
#include "EndToEnd.h"

#include <string>
#include <vector>

namespace {

struct TAskCase {
  const char *Name;
  std::string Program; // "" for seqchk
  std::vector<std::string> Args;
  std::string First; // the first line of what is written, CR LF and all
};

class AskedFor : public testing::TestWithParam<TAskCase> {};

TEST_P(AskedFor, GoesToStandardOutputAndReadsNothing) {
  const TAskCase &C = GetParam();
  TRunOptions Options;
  Options.Program = C.Program.empty() ? "" : GeneratorPath();
  // Standard input holds a stream that differs, which a check would find.
  Options.Feed = FeedBytes("abcdabcX");
  const TRunResult R = RunProgram(C.Args, Options);
  EXPECT_EQ(R.Out.substr(0, C.First.size()), C.First);
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(R.Status, 0);
  // Every line ends with CR LF, and none stands alone.
  for (std::size_t At = R.Out.find('\n'); At != std::string::npos;
       At = R.Out.find('\n', At + 1))
    EXPECT_TRUE(At > 0 && R.Out[At - 1] == '\r') << At;
  EXPECT_TRUE(R.Out.ends_with("\r\n"));
}

const std::string Version = std::string(" ") + SEQCHK_PROJECT_VERSION + "\r\n";
const std::string CheckUsage = Usage;
const std::string GenerateUsage =
    "Usage: SEQGEN -count=count [-size=size] [-seed=seed] [-master=file] "
    "[-rate=rate] [-file=filename]\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, AskedFor,
    testing::Values(
        TAskCase{"Help", "", {"--help"}, CheckUsage},
        TAskCase{"HelpOneDash", "", {"-help"}, CheckUsage},
        // Whatever else the command line holds: nothing is checked.
        TAskCase{"HelpWithACheck",
                 "",
                 {"-count=4", "-status", "--help"},
                 CheckUsage},
        TAskCase{"HelpUnderJson", "", {"-json", "--help"}, CheckUsage},
        TAskCase{"Version", "", {"--version"}, "seqchk" + Version},
        TAskCase{
            "VersionOneDash", "", {"-version", "-count=4"}, "seqchk" + Version},
        TAskCase{"GeneratorHelp", "seqgen", {"--help"}, GenerateUsage},
        TAskCase{"GeneratorHelpWithAStream",
                 "seqgen",
                 {"-count=4", "-size=1M", "-help"},
                 GenerateUsage},
        TAskCase{
            "GeneratorVersion", "seqgen", {"--version"}, "seqgen" + Version}),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST(AskedFor, VersionIsOneLine) {
  EXPECT_EQ(RunProgram({"--version"}).Out, "seqchk" + Version);
  TRunOptions Generator;
  Generator.Program = GeneratorPath();
  EXPECT_EQ(RunProgram({"-version"}, Generator).Out, "seqgen" + Version);
}

TEST(AskedFor, OpensNoFileOfTheCommandLine) {
  TempFile Events;
  std::remove(Events.Path().c_str());
  TRunOptions Generator;
  Generator.Program = GeneratorPath();
  const std::string Json = "-json=" + Events.Path();
  EXPECT_EQ(RunProgram({"-count=4", Json, "--help"}).Status, 0);
  EXPECT_EQ(
      RunProgram({"-count=4", "-file=" + Events.Path(), "--help"}, Generator)
          .Status,
      0);
  EXPECT_EQ(RunProgram({"-count=4", Json, "--version"}, Generator).Status, 0);
  std::FILE *Made = std::fopen(Events.Path().c_str(), "rb");
  EXPECT_EQ(Made, nullptr);
  if (Made)
    std::fclose(Made);
}

// The switches that were there before are not caught by the new ones.
TEST(AskedFor, AShortDashIsStillNoSwitch) {
  TRunOptions Options;
  Options.Feed = FeedBytes("abcdabcd");
  ExpectRun(RunProgram({"-count=4", "-h"}, Options), Success(8), "", 0);
  ExpectRun(RunProgram({"-h"}, Options), "", NoCount, 0);
  ExpectRun(RunProgram({"-v", "-count=4"}, Options), Success(8), "", 0);
}

} // namespace
