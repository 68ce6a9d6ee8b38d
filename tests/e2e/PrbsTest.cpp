// -prbs from the outside: the first bytes of each sequence, seqgen into
// seqchk, the lines of a damaged run and the complaints.
#include "EndToEnd.h"
#include "JsonLines.h"

#include <gtest/gtest.h>

namespace {

// Runs seqgen and seqchk with -prbs and compares the bytes, report lines, exit statuses and JSON
// events they give. Where a stream is checked, seqgen writes it to a TempFile, the test may cut it
// or flip bits in memory, and the result becomes the standard input of seqchk. This helper serves
// the runs whose generator output or complaint is examined directly. Runs that end before a lock
// are fed fixed bytes, and refused command lines get no input at all.
TRunResult Seqgen(const std::vector<std::string> &Args) {
  TRunOptions Options;
  Options.Program = GeneratorPath();
  return RunProgram(Args, Options);
}

std::string Hex(const std::string &Bytes) {
  std::string Text;
  for (const char C : Bytes) {
    char Two[3];
    // Without the cast a negative char would be widened with leading ff digits, and the cut to two
    // digits would show 80 as ff.
    std::snprintf(Two, sizeof Two, "%02x", static_cast<unsigned char>(C));
    Text += Two;
  }
  return Text;
}

// Name is used both after -prbs= and in the PRBS- part of the report. Found is the polarity the
// report must give for that plain name, so -prbs=15 means the inverted form and -prbs=7 the one
// that is not.
struct TSequence {
  const char *Name;
  const char *First16; // as the README gives them
  const char *Found;
};
const TSequence Sequences[] = {
    {"7", "7f20188a279a2b5f3892adbdb17467aa", "not inverted"},
    {"9", "ffc1fbe84c90728be7b3518963ab2323", "not inverted"},
    {"11", "ff0730e0c18c7f031dd234cfe7f16cbe", "not inverted"},
    {"15", "0080ffdfffe7fff57ff8dffd67fe557f", "inverted"},
    {"20", "ffff8fe338b1134bb114b4be64a8be5b", "not inverted"},
    {"23", "000080ffffc1ff07e01f7c700000c6ff", "inverted"},
    {"29", "000000e0fffffffcffff87ffff3ff3ff", "inverted"},
    {"31", "00000080ffffffc7ffff7fe0ffffc7f1", "inverted"},
};

TEST(Prbs, FirstBytesAndACleanCheckOfEachSequence) {
  for (const TSequence &S : Sequences) {
    SCOPED_TRACE(S.Name);
    const std::string Prbs = std::string("-prbs=") + S.Name;
    const TRunResult First = Seqgen({Prbs, "-size=16"});
    EXPECT_EQ(Hex(First.Out), S.First16);
    EXPECT_EQ(First.Status, 0);
    TempFile File;
    TRunOptions ToFile;
    ToFile.Program = GeneratorPath();
    // 300000 bytes are 2400000 bits, so the sequences up to PRBS-20, which repeats after 1048575
    // bits, start over within the file.
    ASSERT_EQ(RunProgram({Prbs, "-size=300000", "-file=" + File.Path()}, ToFile)
                  .Status,
              0);
    TRunOptions Options;
    Options.InputPath = File.Path();
    ExpectRun(RunProgram({Prbs}, Options), Success(300000), "", 0);
    // A clean run under -keep puts its summary on standard output. Zero unlocked bits means that
    // even the bits used to find the lock are accounted for.
    ExpectRun(RunProgram({Prbs, "-keep", "-status"}, Options),
              Line("Checked 300000 characters of PRBS-" + std::string(S.Name) +
                   " (" + S.Found +
                   ", least significant bit first): 0 bit errors in 0 bytes, "
                   "0 sync losses, 0 unlocked bits, bit error rate 0.0e+00"),
              "", 0);
  }
}

TEST(Prbs, AStreamThatStartsMidSequenceWithFlipsAndALostStretch) {
  TempFile Whole;
  TRunOptions ToFile;
  ToFile.Program = GeneratorPath();
  ASSERT_EQ(
      RunProgram({"-prbs=23m", "-size=70000", "-file=" + Whole.Path()}, ToFile)
          .Status,
      0);
  // Drops the first 12345 bytes, so the checker has to lock in mid-sequence. Offsets from here on
  // count from the cut, as the reported ones do.
  std::string Bytes = Whole.Contents().substr(12345);
  // 05 has two bits set and 80 below has one, which gives the 3 bit errors in 2 bytes expected of
  // the summary.
  Bytes[1000] = static_cast<char>(Bytes[1000] ^ 0x05);
  Bytes[30000] = static_cast<char>(Bytes[30000] ^ 0x80);
  // 512 bytes of zeros: two windows or more lost, and locked again after.
  std::fill_n(Bytes.begin() + 40000, 512, '\0');
  TempFile Input(Bytes);
  TRunOptions Options;
  Options.InputPath = Input.Path();
  // auto23 fixes the length but leaves polarity and bit order to be found. -keep=1 lists the byte
  // at 1000 only, and the one at 30000 brings the line about further bytes.
  const TRunResult R =
      RunProgram({"-prbs=auto23", "-keep=1", "-status"}, Options);
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Status, 1);
  // Compares only the lines before the summary, whose sync loss and unlocked bit figures are not
  // pinned to exact values.
  EXPECT_EQ(R.Err.substr(0, R.Err.find("Checked")),
            Line("Bit errors at 1000: 05 (2 bits)") +
                Line("Further errored bytes are not listed"));
  // The zeroed stretch adds nothing to these figures: what is lost with the lock is not counted as
  // bit errors.
  EXPECT_NE(R.Err.find("of PRBS-23 (inverted, most significant bit "
                       "first): 3 bit errors in 2 bytes, "),
            std::string::npos)
      << R.Err;
  // The leading space keeps a count such as 10 from matching. Its absence means at least one loss
  // was reported.
  EXPECT_EQ(R.Err.find(" 0 sync losses"), std::string::npos) << R.Err;
  ExpectRun(RunProgram({"-prbs=23m"}, Options), "", Mismatch(1000), 0);
}

TEST(Prbs, TheEndEventCarriesTheFigures) {
  TempFile Whole;
  TRunOptions ToFile;
  ToFile.Program = GeneratorPath();
  ASSERT_EQ(
      RunProgram({"-prbs=9i", "-size=5000", "-file=" + Whole.Path()}, ToFile)
          .Status,
      0);
  std::string Bytes = Whole.Contents();
  // 21 has two bits set, hence 2 bit errors in 1 errored byte. The damage must come before the
  // table, which copies Bytes.
  Bytes[2000] = static_cast<char>(Bytes[2000] ^ 0x21);
  // The last case never locks, so all 50 bytes count as unlocked: 400 bits.
  struct TCase {
    std::vector<std::string> Args;
    std::string Input;
    std::string Outcome;
    int Status;
    std::string Prbs; // the object, or "" for none expected
  } const Cases[] = {
      {{"-prbs=auto9", "-keep"},
       Bytes,
       "damaged",
       1,
       "\"prbs\":{\"sequence\":\"9\",\"inverted\":true,\"lsb_first\":true,"
       "\"bit_errors\":2,\"errored_bytes\":1,\"sync_losses\":0,"
       "\"unlocked_bits\":0}"},
      {{"-prbs=9i"}, Bytes, "mismatch", 1, ""},
      // Ones on an inverted sequence: a register of zeros.
      {{"-prbs=31"},
       std::string(50, '\xff'),
       "not_locked",
       1,
       "\"prbs\":{\"sequence\":\"31\",\"inverted\":true,\"lsb_first\":true,"
       "\"bit_errors\":0,\"errored_bytes\":0,\"sync_losses\":0,"
       "\"unlocked_bits\":400}"},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Outcome);
    TempFile Input(C.Input);
    TRunOptions Options;
    Options.InputPath = Input.Path();
    std::vector<std::string> Args = C.Args;
    // With no file name, -json sends the events to standard output, where R.Out picks them up.
    Args.push_back("-json");
    const TRunResult R = RunProgram(Args, Options);
    const TJsonLines Events = ReadJsonLines(R.Out);
    EXPECT_EQ(Events.Outcome, C.Outcome);
    // These runs exit with 1 although -status is not among their arguments.
    EXPECT_EQ(R.Status, C.Status);
    if (!C.Prbs.empty()) {
      EXPECT_NE(R.Out.find(C.Prbs), std::string::npos) << R.Out;
    }
  }
}

TEST(Prbs, EndsBeforeTheLock) {
  // A run of zeros is the one register state a sequence that is not inverted never reaches, and
  // "abc" has 24 bits, fewer than the 31 that PRBS-31 needs. The message repeats the name as it
  // was given, and the status is 1 only under -status.
  struct TCase {
    std::vector<std::string> Args;
    std::string Input;
    std::string Err;
    int Status;
  } const Cases[] = {
      {{"-prbs=7"},
       std::string(100, '\0'),
       Line("Failed to lock on PRBS-7 after 100 characters"),
       0},
      {{"-prbs=auto", "-status"},
       std::string(100, '\0'),
       Line("Failed to lock on PRBS-auto after 100 characters"),
       1},
      {{"-prbs=31i", "-keep", "-status"},
       "abc",
       Line("Failed to lock on PRBS-31i after 3 characters"),
       1},
  };
  for (const TCase &C : Cases) {
    TRunOptions Options;
    Options.Feed = FeedBytes(C.Input);
    ExpectRun(RunProgram(C.Args, Options), "", C.Err, C.Status);
  }
}

TEST(Prbs, Complaints) {
  const std::string Usage2 =
      "Usage: SEQGEN -count=count [-size=size] [-seed=seed] [-master=file] "
      "[-rate=rate] [-file=filename]\r\n";
  const std::string Bad = Line("Invalid PRBS specified");
  const std::string Both = Line("Give -prbs or a master, not both");
  // auto7i is refused because auto already leaves the polarity open. Anything that describes a
  // master, even -count or -seed alone, conflicts with -prbs.
  struct TCase {
    std::vector<std::string> Args;
    std::string Err;
  } const Checker[] = {
      {{"-prbs=8"}, Bad + Usage},
      {{"-prbs="}, Bad + Usage},
      {{"-prbs=auto7i"}, Bad + Usage},
      {{"-prbs=7", "-count=5"}, Both + Usage},
      {{"-prbs=7", "-seed=3"}, Both + Usage},
      {{"-prbs=7", "-master=x"}, Both + Usage},
      {{"-prbs=7", "-numbered"}, Both + Usage},
      {{"-prbs=7", "-keep", "-dump"},
       Line("-dump and -diagnose do not apply to -prbs") + Usage},
      {{"-prbs=7", "-keep", "-diagnose"},
       Line("-dump and -diagnose do not apply to -prbs") + Usage},
  };
  for (const TCase &C : Checker)
    ExpectRun(RunProgram(C.Args), "", C.Err, 0);
  // auto23 is good for seqchk but not here: a generator has nothing to detect and must be told the
  // exact form.
  const TCase Generator[] = {
      {{"-prbs=32"}, Bad + Usage2},
      {{"-prbs=auto23"}, Bad + Usage2},
      {{"-prbs=31", "-count=4"}, Both + Usage2},
      {{"-prbs=31", "-master=x"}, Both + Usage2},
  };
  for (const TCase &C : Generator) {
    const TRunResult R = Seqgen(C.Args);
    // The complaint comes before the stream, so not one byte of it may appear.
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err, C.Err);
  }
}

} // namespace
