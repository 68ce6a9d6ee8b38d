// Pass or fail from the outside: seqgen's injected faults counted by
// seqchk, a limit that the injection proves fails, -stop's end event, and
// seqgen's complaint about faults it cannot inject.
#include "EndToEnd.h"
#include "JsonLines.h"

#include <string>
#include <vector>

namespace {

TRunResult Generate(const std::vector<std::string> &Args) {
  TRunOptions Options;
  Options.Program = GeneratorPath();
  return RunProgram(Args, Options);
}

TRunResult Check(const std::vector<std::string> &Args,
                 const std::string &Bytes) {
  TRunOptions Feed;
  Feed.Feed = FeedBytes(Bytes);
  return RunProgram(Args, Feed);
}

std::string LastLine(const std::string &Text) {
  const std::size_t End = Text.rfind("\r\n");
  const std::size_t Begin =
      End == 0 || End == std::string::npos ? 0 : Text.rfind("\r\n", End - 1);
  return Text.substr(Begin == std::string::npos ? 0 : Begin + 2,
                     End - (Begin == std::string::npos ? 0 : Begin + 2));
}

// The numbers of "Injected F bit flips, D dropped, X extra".
struct TCounts {
  long long Flips = -1, Dropped = -1, Extra = -1;
};

TCounts Injected(const std::string &Err) {
  TCounts C;
  std::sscanf(Err.c_str(), "Injected %lld bit flips, %lld dropped, %lld extra",
              &C.Flips, &C.Dropped, &C.Extra);
  return C;
}

TEST(Injection, SeqchkCountsWhatSeqgenInjected) {
  const struct {
    const char *Faults;
    const char *Count;
    bool Numbered;
  } Cases[] = {
      {"flip:5e-7", "7", false},
      {"drop:4e-6", "7", false},
      {"extra:4e-6", "7", false},
      {"flip:5e-7", "4096", false},
      {"drop:4e-6", "4096", false},
      {"extra:4e-6", "4096", false},
      {"flip:5e-7", "65537", false},
      {"drop:4e-6", "65537", false},
      {"extra:4e-6", "65537", false},
      {"flip:5e-7", "4096", true},
      {"drop:4e-6", "4096", true},
      {"extra:4e-6", "4096", true},
      {"flip:3e-7,drop:2e-6,extra:2e-6", "65537", true},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(std::string(C.Faults) + " " + C.Count +
                 (C.Numbered ? " numbered" : ""));
    std::vector<std::string> Args = {std::string("-count=") + C.Count,
                                     "-seed=3", "-size=2M",
                                     std::string("-inject=") + C.Faults};
    if (C.Numbered)
      Args.push_back("-numbered");
    const TRunResult Sent = Generate(Args);
    ASSERT_EQ(Sent.Status, 0) << Sent.Err;
    // -size counts what is written, extra bytes and all.
    EXPECT_EQ(Sent.Out.size(), 2u * 1024 * 1024);
    const TCounts N = Injected(Sent.Err);
    ASSERT_GE(N.Flips, 0) << Sent.Err;
    EXPECT_GT(N.Flips + N.Dropped + N.Extra, 2);
    Args.erase(Args.begin() + 2, Args.begin() + 4);
    Args.push_back("-keep=0");
    const TRunResult R = Check(Args, Sent.Out);
    const std::string Counts = " changed (" + std::to_string(N.Flips) + " bit" +
                               (N.Flips == 1 ? "" : "s") + "), " +
                               std::to_string(N.Dropped) + " missing, " +
                               std::to_string(N.Extra) + " extra, ";
    EXPECT_NE(R.Err.find(Counts), std::string::npos) << R.Err << Counts;
  }
}

// The faults come from a generator of fixed arithmetic: the same command
// damages the same bytes on every system and in every build (an FNV-1a
// hash of them, worked out once).
// Over a PRBS the checker counts each flipped bit as one bit error, since
// the first bytes it locks on are left alone; a byte left out or put in
// slips the sequence, and is a sync loss.
TEST(Injection, IntoAPrbs) {
  const struct {
    const char *Prbs;
    const char *Faults;
  } Cases[] = {
      {"7", "flip:2e-6"},  {"23", "flip:2e-6"},  {"31", "flip:2e-6"},
      {"23", "drop:1e-5"}, {"31", "extra:1e-5"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(std::string(C.Prbs) + " " + C.Faults);
    const std::string Prbs = std::string("-prbs=") + C.Prbs;
    const TRunResult Sent =
        Generate({Prbs, "-size=2M", std::string("-inject=") + C.Faults});
    ASSERT_EQ(Sent.Status, 0) << Sent.Err;
    const TCounts N = Injected(Sent.Err);
    ASSERT_GT(N.Flips + N.Dropped + N.Extra, 2) << Sent.Err;
    const TRunResult R = Check({Prbs, "-keep=0"}, Sent.Out);
    const std::string Checked = LastLine(R.Err);
    if (N.Flips > 0) {
      const std::string Counts = ": " + std::to_string(N.Flips) +
                                 " bit errors in " + std::to_string(N.Flips) +
                                 " bytes, 0 sync losses, 0 unlocked bits";
      EXPECT_NE(Checked.find(Counts), std::string::npos) << Checked;
    } else {
      const std::string Losses =
          std::to_string(N.Dropped + N.Extra) + " sync losses";
      EXPECT_NE(Checked.find(Losses), std::string::npos) << Checked;
    }
  }
}

// The flips a lab injects into a PRBS fail its limit on the rate of bit
// errors; the clean sequence meets it, bounded at 95 %.
TEST(Injection, ProvesAPrbsLimitFails) {
  const std::vector<std::string> Asked = {"-prbs=31", "-limit=ber:1e-6",
                                          "-confidence=95"};
  const TRunResult Clean = Generate({"-prbs=31", "-size=4M"});
  const TRunResult Clear = Check(Asked, Clean.Out);
  EXPECT_TRUE(LastLine(Clear.Err).starts_with("Limits met: ber ")) << Clear.Err;
  EXPECT_EQ(Clear.Status, 0);
  const TRunResult Damaged =
      Generate({"-prbs=31", "-size=4M", "-inject=flip:1e-5"});
  const TRunResult Failed = Check(Asked, Damaged.Out);
  EXPECT_TRUE(LastLine(Failed.Err).starts_with("Limits not met: ber "))
      << Failed.Err;
  EXPECT_EQ(Failed.Status, 1);
}

TEST(Injection, TheSameDamageOnEverySystem) {
  const TRunResult Sent = Generate({"-count=4096", "-size=2M", "-seed=9",
                                    "-inject=flip:1e-4,drop:1e-4,extra:1e-4"});
  EXPECT_EQ(Sent.Err, Line("Injected 1704 bit flips, 163 dropped, 211 extra"));
  std::uint64_t Hash = 0xcbf29ce484222325ULL;
  for (const char C : Sent.Out)
    Hash = (Hash ^ static_cast<unsigned char>(C)) * 0x100000001b3ULL;
  EXPECT_EQ(Hash, 0x502e9c0e6417fb33ULL);
}

// What a lab asks of a link, and the damage that must fail it.
TEST(Injection, ProvesALimitFails) {
  const std::vector<std::string> Asked = {
      "-count=4096", "-seed=3", "-limit=ber:1e-6,ses:0", "-confidence=95"};
  const TRunResult Clean = Generate({"-count=4096", "-seed=3", "-size=4M"});
  const TRunResult Clear = Check(Asked, Clean.Out);
  EXPECT_EQ(Clear.Out, Success(4194304));
  EXPECT_EQ(Clear.Err,
            Line("Bit error rate below 8.93e-08 at 95 % "
                 "confidence") +
                Line("Limits met: ber 8.93e-08 <= 1e-6, ses 0 <= 0"));
  EXPECT_EQ(Clear.Status, 0);
  const TRunResult Damaged =
      Generate({"-count=4096", "-seed=3", "-size=4M", "-inject=flip:1e-5"});
  const TRunResult Failed = Check(Asked, Damaged.Out);
  EXPECT_TRUE(LastLine(Failed.Err).starts_with("Limits not met: ber "))
      << Failed.Err;
  EXPECT_EQ(Failed.Status, 1);
}

TEST(Injection, StopAndTheEndEvents) {
  const TRunResult Sent =
      Generate({"-count=4096", "-seed=3", "-size=4M", "-inject=flip:1e-6",
                "-json=" + std::string()});
  const TJsonLines Gen = ReadJsonLines(Sent.Err);
  ASSERT_FALSE(Gen.Lines.empty());
  EXPECT_NE(Gen.Lines.back().find("\"injected\":{\"flips\":"),
            std::string::npos)
      << Gen.Lines.back();
  const TRunResult Bytes =
      Generate({"-count=4096", "-seed=3", "-size=4M", "-inject=flip:1e-6"});
  const TRunResult R =
      Check({"-count=4096", "-seed=3", "-limit=places:2", "-stop", "-json"},
            Bytes.Out);
  const TJsonLines Events = ReadJsonLines(R.Out);
  EXPECT_EQ(Events.Outcome, "stopped");
  EXPECT_EQ(Events.ExitStatus, 1);
  EXPECT_NE(Events.Lines.back().find(
                "\"message\":\"Stopped: places 3 > 2\",\"bytes\":"),
            std::string::npos)
      << Events.Lines.back();
  EXPECT_NE(Events.Lines.back().find(
                "\"limits\":{\"met\":false,\"checked\":[{\"name\":\"places\","
                "\"value\":2,\"figure\":3,\"met\":false}]}"),
            std::string::npos)
      << Events.Lines.back();
  EXPECT_EQ(R.Status, 1);
}

TEST(Injection, FaultsItCannotInjectAreComplainedAbout) {
  const std::string Usage =
      Line("Usage: SEQGEN -count=count [-size=size] [-seed=seed] "
           "[-master=file] [-rate=rate] [-file=filename]");
  for (const char *Bad : {"-inject=", "-inject=flip:0.02", "-inject=flip"}) {
    SCOPED_TRACE(Bad);
    ExpectRun(Generate({"-count=7", "-size=100", Bad}), "",
              Line("Invalid fault injection specified") + Usage, 2);
  }
}

} // namespace
