// Standard output and standard error on one pipe (2>&1, a log that tee
// writes): the closing lines on standard error (the seconds, and what
// came before them) must come before the success line on standard output,
// which is the run's last.
#include "EndToEnd.h"

#include <string>
#include <vector>

namespace {

// The lines of Text, each without its CR LF; a last piece without one is
// kept as it is, so that a missing line end shows.
std::vector<std::string> Lines(const std::string &Text) {
  std::vector<std::string> Result;
  std::size_t From = 0;
  while (From < Text.size()) {
    const std::size_t End = Text.find("\r\n", From);
    if (End == std::string::npos) {
      Result.push_back(Text.substr(From));
      break;
    }
    Result.push_back(Text.substr(From, End - From));
    From = End + 2;
  }
  return Result;
}

struct TSharedCase {
  const char *Name;
  std::vector<std::string> Args;
  // The start of each line, in order: the seconds' figures depend on the
  // clock, so only their label is compared.
  std::vector<std::string> Starts;
};

class SharedChannel : public testing::TestWithParam<TSharedCase> {};

TEST_P(SharedChannel, KeepsTheLinesInTheOrderTheyAreWritten) {
  TempFile Input(Repeated("abcdefgh", 64));
  TRunOptions Options;
  Options.InputPath = Input.Path();
  Options.ErrorToOutput = true;
  const TRunResult R = RunProgram(GetParam().Args, Options);
  const std::vector<std::string> Got = Lines(R.Out + R.Err);
  ASSERT_EQ(Got.size(), GetParam().Starts.size()) << R.Out + R.Err;
  for (std::size_t I = 0; I < Got.size(); ++I)
    EXPECT_EQ(Got[I].substr(0, GetParam().Starts[I].size()),
              GetParam().Starts[I])
        << "line " << I << " of:\n"
        << R.Out + R.Err;
  EXPECT_EQ(R.Status, 0);
}

const std::string Seconds = "Seconds: ";
const std::string Verified = SuccessText(64);

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedChannel,
    testing::Values(
        // The seconds go to standard error, the success line to output.
        TSharedCase{"SecondsThenSuccess",
                    {"-count=8", "-seconds"},
                    {Seconds, Verified}},
        // A complaint the run goes on past, then the closing lines.
        TSharedCase{"ComplaintSecondsThenSuccess",
                    {"-count=8", "-file=", "-seconds"},
                    {"File name is not specified",
                     "Usage: SEQCHK -count=count [-file=filename]", Seconds,
                     Verified}},
        // -keep hands over every line as it goes: the order holds too.
        TSharedCase{"KeepSecondsThenSuccess",
                    {"-count=8", "-keep", "-seconds"},
                    {Seconds, Verified}}),
    [](const auto &Info) { return std::string(Info.param.Name); });

} // namespace
