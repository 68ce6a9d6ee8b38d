// What -diagnose makes of the damage: for each fault, a case that shows
// its mark and one that just misses it.
#include "ScriptedSystem.h"
#include "WholeRun.h"
#include "masters/Generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t Count = 1000;
// Where the master holds the bytes that serial lines mistreat.
constexpr std::size_t Lf1 = 100, Lf2 = 120, Cr = 300, Xon = 500, Xoff = 700;

std::string Master() {
  std::mt19937 Random(21);
  std::string M(Count, '\0');
  for (char &C : M) {
    // No byte that a rule looks for, but where it is put on purpose.
    do
      C = static_cast<char>(Random());
    while (C == '\r' || C == '\n' || C == 0x11 || C == 0x13 || C == 0);
  }
  M[Lf1] = M[Lf2] = '\n';
  M[Cr] = '\r';
  M[Xon] = 0x11;
  M[Xoff] = 0x13;
  return M;
}

// Ten blocks of the master.
std::string Clean() {
  std::string S;
  for (int B = 0; B < 10; ++B)
    S += Master();
  return S;
}

// The master of Seed, repeated to Size bytes.
std::string Seeded(std::uint64_t Seed, std::size_t Size) {
  std::string M(Count, '\0');
  Masters::FillSeeded(reinterpret_cast<unsigned char *>(M.data()), Count, Seed);
  std::string S;
  while (S.size() < Size)
    S += M;
  S.resize(Size);
  return S;
}

// Changes applied to the clean input, from the last offset to the first so
// that each offset is the clean input's.
struct TEdit {
  std::size_t At;
  std::size_t Erase;
  std::string Insert;
};

std::string Edited(std::string S, std::vector<TEdit> Edits) {
  std::sort(Edits.begin(), Edits.end(),
            [](const TEdit &A, const TEdit &B) { return A.At > B.At; });
  for (const TEdit &E : Edits)
    S.replace(E.At, E.Erase, E.Insert);
  return S;
}

std::size_t Block(std::size_t B, std::size_t Phase) {
  return B * Count + Phase;
}

TEdit Put(std::size_t At, char Byte) { return {At, 1, std::string(1, Byte)}; }
TEdit Add(std::size_t At, const std::string &Bytes) { return {At, 0, Bytes}; }
TEdit Drop(std::size_t At) { return {At, 1, ""}; }

std::string Hint(const std::string &Text) { return "Hint: " + Text; }

const std::string CrAdded = Hint(
    "every damaged place is a CR added before an LF: the line turns LF into "
    "CR LF (onlcr); use raw mode");
const std::string CrAsLf = Hint(
    "every damaged place is a CR received as an LF: the line turns CR into "
    "LF (icrnl); use raw mode");
const std::string LfAsCr = Hint(
    "every damaged place is an LF received as a CR: the line turns LF into "
    "CR (inlcr); use raw mode");
const std::string CrLost =
    Hint("every damaged place is a lost CR: the line drops CR (igncr); use raw "
         "mode");
const std::string XonXoff =
    Hint("only XON and XOFF characters (0x11, 0x13) are missing: software flow "
         "control is on; turn it off, or use hardware flow control");
const std::string SevenBits = Hint(
    "every changed byte lost its top bit: the line carries 7 data bits (cs7, "
    "istrip or a parity setting); use 8 data bits");
const std::string NeverInStep = Hint(
    "the input never came in step with the master: a different seed, master "
    "or count, or a line at another speed");
const std::string FirstBlock = Hint(
    "every block differs from the first at the same place: the first block "
    "itself may be damaged; check with -seed or -master");
const std::string Zeros =
    Hint("the damaged bytes read as zero: unwritten, trimmed or lost sectors");

std::string SevenBitsOf(std::string S) {
  for (char &C : S)
    C = static_cast<char>(C & 0x7F);
  return S;
}

TEST(Diagnosis, NamesTheFaultWhoseMarkEveryPlaceBears) {
  // Seed 8's master begins with 0xbf: on a 7-bit line the input differs
  // from its first byte on.
  const std::string Seven = SevenBitsOf(Seeded(8, 5000));
  std::string SevenAndMore = Seven;
  SevenAndMore[2500] = static_cast<char>(SevenAndMore[2500] ^ 0x01);
  std::string FirstDamaged = Clean();
  FirstDamaged[250] = static_cast<char>(FirstDamaged[250] ^ 0x20);
  std::string NotEveryBlock = FirstDamaged;
  NotEveryBlock[Block(4, 250)] = FirstDamaged[250];

  const struct {
    const char *Name;
    std::vector<std::string> Args;
    std::string Input;
    std::vector<std::string> Hints;
  } Cases[] = {
      // Two CRs 20 bytes apart make one place, and still show the mark.
      {"CR added before LF",
       {},
       Edited(Clean(), {Add(Block(1, Lf1), "\r"), Add(Block(1, Lf2), "\r"),
                        Add(Block(4, Lf1), "\r")}),
       {CrAdded}},
      // The last one is cut short by the end of the input: it is judged as
      // far as it goes.
      {"CR added before LF, the last one at the end",
       {},
       Edited(Clean().substr(0, Block(9, Lf1) + 10),
              {Add(Block(1, Lf1), "\r"), Add(Block(4, Lf1), "\r"),
               Add(Block(9, Lf1), "\r")}),
       {CrAdded}},
      {"CR lost, the last one at the end",
       {},
       Edited(Clean().substr(0, Block(9, Cr) + 10),
              {Drop(Block(1, Cr)), Drop(Block(3, Cr)), Drop(Block(9, Cr))}),
       {CrLost}},
      {"only two CRs added",
       {},
       Edited(Clean(), {Add(Block(1, Lf1), "\r"), Add(Block(4, Lf1), "\r")}),
       {}},
      {"a CR added elsewhere too",
       {},
       Edited(Clean(), {Add(Block(1, Lf1), "\r"), Add(Block(2, Lf1), "\r"),
                        Add(Block(4, Lf1), "\r"), Add(Block(6, 50), "\r")}),
       {}},
      {"CR received as LF",
       {},
       Edited(Clean(), {Put(Block(1, Cr), '\n'), Put(Block(3, Cr), '\n'),
                        Put(Block(5, Cr), '\n')}),
       {CrAsLf}},
      {"CR received as something else once",
       {},
       Edited(Clean(), {Put(Block(1, Cr), '\n'), Put(Block(3, Cr), '\n'),
                        Put(Block(5, Cr), '\x0b')}),
       {}},
      {"LF received as CR",
       {},
       Edited(Clean(), {Put(Block(1, Lf1), '\r'), Put(Block(3, Lf1), '\r'),
                        Put(Block(5, Lf2), '\r')}),
       {LfAsCr}},
      {"LF received as CR twice",
       {},
       Edited(Clean(), {Put(Block(1, Lf1), '\r'), Put(Block(3, Lf1), '\r')}),
       {}},
      {"CR lost",
       {},
       Edited(Clean(),
              {Drop(Block(1, Cr)), Drop(Block(3, Cr)), Drop(Block(5, Cr))}),
       {CrLost}},
      {"another byte lost",
       {},
       Edited(Clean(),
              {Drop(Block(1, Cr)), Drop(Block(3, Cr)), Drop(Block(5, 301))}),
       {}},
      {"XON and XOFF lost",
       {},
       Edited(Clean(),
              {Drop(Block(1, Xon)), Drop(Block(1, Xoff)), Drop(Block(2, Xon))}),
       {XonXoff}},
      {"XON lost, and another byte",
       {},
       Edited(Clean(), {Drop(Block(1, Xon)), Drop(Block(2, Xon)),
                        Drop(Block(3, Xon + 1))}),
       {}},
      {"a 7-bit line", {"-seed=8"}, Seven, {SevenBits}},
      // One byte in it is no 7-bit byte: out of step is all that is left.
      {"never in step", {"-seed=8"}, SevenAndMore, {NeverInStep}},
      {"never in step, but short", {"-seed=7"}, Seeded(8, 999), {}},
      {"another seed", {"-seed=7"}, Seeded(8, 1000), {NeverInStep}},
      {"the first block damaged", {}, FirstDamaged, {FirstBlock}},
      {"the first block damaged, one block not", {}, NotEveryBlock, {}},
      {"zeros",
       {},
       Edited(Clean(), {{Block(2, 100), 520, std::string(520, '\0')}}),
       {Zeros}},
      {"too few zeros",
       {},
       Edited(Clean(), {{Block(2, 100), 500, std::string(500, '\0')}}),
       {}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TScriptedSystem Sys;
    Sys.Arrive(0, C.Input);
    std::vector<std::string> Args = {"-count=1000", "-keep", "-diagnose"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    const TRun R = RunSeqchk(Sys, Args);
    EXPECT_EQ(LinesStarting(R.Err, "Hint: "), C.Hints) << R.Err;
    // The hints come right before the summary, which stays the last line.
    if (!C.Hints.empty()) {
      EXPECT_NE(R.Err.find(C.Hints.back() + "\r\nChecked "), std::string::npos);
    }
  }
}

TEST(Diagnosis, WithoutKeepWritesNothing) {
  TScriptedSystem Sys;
  Sys.Arrive(0, Edited(Clean(), {Drop(Block(1, Cr)), Drop(Block(3, Cr)),
                                 Drop(Block(5, Cr))}));
  const TRun R = RunSeqchk(Sys, {"-count=1000", "-diagnose"});
  EXPECT_EQ(R.Err, "Mismatch at 1300 character\r\n");
}

} // namespace
