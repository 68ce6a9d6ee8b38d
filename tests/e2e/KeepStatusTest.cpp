// -keep and -status end to end: the damage report and the exit statuses,
// byte for byte on both channels.
#include "EndToEnd.h"

#include <random>
#include <string>
#include <vector>

namespace {

// Pins down the exact output and exit status of seqchk for clean, damaged and short input and for
// bad options. Each case of the table runs twice, without and with -status, and only the status
// may differ between the two. Most of the longer inputs are copies of one fixed pseudorandom
// master with damage put in at known offsets, so that the expected reports can be worked out by
// hand. The constants are built from top to bottom, and each must follow those it uses.
std::string Master1000() {
  // The engine's sequence for a given seed is fixed by the C++ standard, while that of a
  // distribution is not, so the raw values are cut to a byte. Seeding anew in each call gives
  // every caller the same master.
  std::mt19937 Random(5);
  std::string M(1000, '\0');
  for (char &C : M)
    C = static_cast<char>(Random());
  return M;
}

// Appends whole masters until there are enough bytes, then cuts: 3000 takes three copies, 1500
// would take two and lose half of the second.
std::string Clean(std::size_t Size) {
  const std::string M = Master1000();
  std::string All;
  while (All.size() < Size)
    All += M;
  All.resize(Size);
  return All;
}

// Takes S by value, so the caller's string stays as it is and calls can be nested. Each bit set in
// Mask is one flipped bit: 0xFF gives 8, 0x03 gives 2. At must lie inside S.
std::string Flip(std::string S, std::size_t At, int Mask) {
  S[At] = static_cast<char>(S[At] ^ Mask);
  return S;
}

std::string Summary(const std::string &Rest) { return Line("Checked " + Rest); }

struct TKeepCase {
  const char *Name;
  std::vector<std::string> Args;
  std::string Input;
  std::string Out;
  std::string Err;
  int Status;       // without -status
  int StatusStatus; // with -status
};

class KeepAndStatus : public testing::TestWithParam<TKeepCase> {};

// Master must live until both runs are over, as each may read it by its path.
TEST_P(KeepAndStatus, WritesExactlyTheseBytes) {
  const TKeepCase &C = GetParam();
  // "-master=MASTER" names a file that holds the cases' master.
  TempFile Master(Master1000());
  std::vector<std::string> Args = C.Args;
  for (std::string &A : Args)
    if (A == "-master=MASTER")
      A = "-master=" + Master.Path();
  TRunOptions Options;
  Options.Feed = FeedBytes(C.Input);
  ExpectRun(RunProgram(Args, Options), C.Out, C.Err, C.Status);
  // Copied after the placeholder is replaced, so both runs name the same master file.
  std::vector<std::string> WithStatus = Args;
  WithStatus.push_back("-status");
  ExpectRun(RunProgram(WithStatus, Options), C.Out, C.Err, C.StatusStatus);
}

// The edits go from front to back, so each offset is also the position in the finished input,
// which the report gives. The length is 100000 - 17 + 4 = 99987. The inserted text holds no zero
// byte, which would end it early. The last three flips lie within six bytes and count as one
// place.
const std::string Damaged = [] {
  std::string S = Flip(Clean(100000), 5000, 0x10);
  S.erase(20000, 17);
  S.insert(30000, "\x01\x02\x03\x04");
  return Flip(Flip(Flip(S, 40000, 0xFF), 40003, 0x01), 40005, 0x03);
}();

// Kept apart from the other two places because the case with /KEEP=2 lists just these.
const std::string Places =
    Line("Mismatch at 5000 character: 1 changed (1 bit)") +
    Line("Mismatch at 20000 character: 17 missing");
const std::string MorePlaces =
    Line("Mismatch at 30000 character: 4 extra") +
    Line("Mismatch at 40000 character: 3 changed (11 bits)");
// Changed bytes are 1 + 3 = 4, and their bits 1 + 8 + 1 + 2 = 12. Over 99987 * 8 = 799896 bits
// that is a rate of 1.5e-05.
const std::string DamagedSummary =
    Summary("99987 characters: 4 damaged places, 4 changed (12 bits), 17 "
            "missing, 4 extra, bit error rate 1.5e-05");

// A limit on the list shortens only the list: with -keep=0 the summary still counts all four
// places. Positions count from zero, so the X in "abcdabXd" is at 6. With -status, trouble
// outranks a finding: an empty file name followed by a mismatch gives 2, not 1. The flip in the
// first block is 1 bit in 3000 * 8 = 24000, hence 4.2e-05.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeepAndStatus,
    testing::Values(
        TKeepCase{"CleanIsTheSuccessLine",
                  {"-count=1000", "-keep"},
                  Clean(100000),
                  Success(100000),
                  "",
                  0,
                  0},
        TKeepCase{"EveryKind",
                  {"-count=1000", "-keep"},
                  Damaged,
                  "",
                  Places + MorePlaces + DamagedSummary,
                  0,
                  1},
        TKeepCase{"KeepWithEmptyValue",
                  {"-count=1000", "-keep="},
                  Damaged,
                  "",
                  Places + MorePlaces + DamagedSummary,
                  0,
                  1},
        TKeepCase{"ListOfTwo",
                  {"-count=1000", "/KEEP=2"},
                  Damaged,
                  "",
                  Places + Line("Further damaged places are not listed") +
                      DamagedSummary,
                  0,
                  1},
        TKeepCase{"ListOfNone",
                  {"-count=1000", "-keep=0"},
                  Damaged,
                  "",
                  Line("Further damaged places are not listed") +
                      DamagedSummary,
                  0,
                  1},
        TKeepCase{"InvalidKeepValue",
                  {"-count=1000", "-keep=x"},
                  Damaged,
                  "",
                  Line("Invalid keep value specified") + Usage,
                  0,
                  2},
        TKeepCase{"NegativeKeepValue",
                  {"-count=1000", "-keep=-1"},
                  Damaged,
                  "",
                  Line("Invalid keep value specified") + Usage,
                  0,
                  2},
        TKeepCase{"KeepOnAShortMaster",
                  {"-count=1000", "-keep"},
                  "abc",
                  "",
                  Short(3, 1000),
                  0,
                  1},
        // Known in advance, damage in the first block is found and told.
        TKeepCase{"KnownMasterFlipInTheFirstBlock",
                  {"-count=1000", "-keep", "-master=MASTER"},
                  Flip(Clean(3000), 10, 0x01),
                  "",
                  Line("Mismatch at 10 character: 1 changed (1 bit)") +
                      Summary("3000 characters: 1 damaged place, 1 changed "
                              "(1 bit), 0 missing, 0 extra, bit error rate "
                              "4.2e-05"),
                  0,
                  1},
        // The statuses without -keep.
        TKeepCase{"Success", {"-count=4"}, "abcdabcd", Success(8), "", 0, 0},
        TKeepCase{"Mismatch", {"-count=4"}, "abcdabXd", "", Mismatch(6), 0, 1},
        TKeepCase{"ShortMaster", {"-count=4"}, "ab", "", Short(2, 4), 0, 1},
        TKeepCase{"NoCount", {"-file="}, "", "", NoFileName + NoCount, 0, 2},
        TKeepCase{"BadCount", {"-count=0"}, "", "", BadCount, 0, 2},
        // A complaint after which the check goes on is still trouble.
        TKeepCase{"EmptyFileNameThenSuccess",
                  {"-file=", "-count=4"},
                  "abcdabcd",
                  Success(8),
                  NoFileName,
                  0,
                  2},
        TKeepCase{"EmptyFileNameThenMismatch",
                  {"-file=", "-count=4"},
                  "abcdabXd",
                  "",
                  NoFileName + Mismatch(6),
                  0,
                  2}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// Unlike the cases in the table, a missing input file fails the run even without -status, with 1;
// -status turns that into 2. Error 2 means a file that is not found on both POSIX and Windows.
TEST(Status, MissingFileReportIsUnchangedAndExitsWithTwo) {
  const std::string Missing = ScratchPath() + "-missing";
  ExpectRun(RunProgram({"-file=" + Missing, "-count=4", "-status"}), "",
            OSErrorReport(2), 2);
  ExpectRun(RunProgram({"-file=" + Missing, "-count=4", "-keep"}), "",
            OSErrorReport(2), 1);
}

// The input alone would pass with a count of 4, so the empty output shows that a master which
// cannot be opened stops the check instead of being passed over.
TEST(Status, AMasterFileThatCannotBeUsedIsTrouble) {
  const std::string Missing = ScratchPath() + "-missing";
  TRunOptions Options;
  Options.Feed = FeedBytes("abcdabcd");
  ExpectRun(RunProgram({"-count=4", "-master=" + Missing, "-status"}, Options),
            "", Line("Cannot open " + Missing + " - " + SystemErrorText(2)), 2);
}

} // namespace
