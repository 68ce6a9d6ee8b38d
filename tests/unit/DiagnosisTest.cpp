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

// Blocks blocks of the master.
std::string Clean(int Blocks = 10) {
  std::string S;
  for (int B = 0; B < Blocks; ++B)
    S += Master();
  return S;
}

// The master of Seed, Period bytes long, repeated to Size bytes.
std::string Seeded(std::uint64_t Seed, std::size_t Size,
                   std::size_t Period = Count) {
  std::string M(Period, '\0');
  Masters::FillSeeded(reinterpret_cast<unsigned char *>(M.data()), Period,
                      Seed);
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

const std::string Ones = Hint(
    "the damaged bytes read as 0xFF: erased flash, or pages never written");

std::string Repeats(std::size_t Every, std::size_t Checked) {
  return Hint("the input repeats every " + std::to_string(Every) +
              " characters, not every " + std::to_string(Checked) +
              ": check -count");
}

// The line of a hint whose mark only N of M places bear.
std::string Of(int N, int M, const std::string &Line) {
  return "Hint (" + std::to_string(N) + " of " + std::to_string(M) +
         " places): " + Line.substr(std::string("Hint: ").size());
}

// Edit(offset) at Phase of each of nine blocks of twenty, unevenly spaced
// so that the places neither fill every block nor repeat at one step.
template <class TEditAt> std::vector<TEdit> Nine(TEditAt Edit) {
  std::vector<TEdit> Edits;
  for (const std::size_t B : {1, 2, 4, 5, 7, 8, 11, 13, 14})
    Edit(B, Edits);
  return Edits;
}

// A byte flipped where no rule sees a mark: damage of another kind.
TEdit Unrelated(const std::string &Clean, std::size_t At) {
  return Put(At, static_cast<char>(Clean[At] ^ 0x40));
}

TEST(Diagnosis, OnePlaceOfOtherDamageLeavesTheHint) {
  const std::string Twenty = Clean(20);
  const auto Noisy = [&](std::vector<TEdit> Edits) {
    Edits.push_back(Unrelated(Twenty, Block(16, 800)));
    return Edited(Twenty, Edits);
  };
  const auto At = [](std::size_t Phase, auto Make) {
    return Nine([=](std::size_t B, std::vector<TEdit> &Edits) {
      Edits.push_back(Make(Block(B, Phase)));
    });
  };
  // Clean for its first 2000 bytes, but for one flip; 7-bit from there on.
  std::string SevenLater = Seeded(8, 5000);
  SevenLater.replace(2000, 3000, SevenBitsOf(SevenLater.substr(2000)));
  SevenLater[500] = static_cast<char>(SevenLater[500] ^ 0x01);
  std::string FirstDamaged = Clean();
  FirstDamaged[250] = static_cast<char>(FirstDamaged[250] ^ 0x20);
  const std::string Ten = Clean();

  const struct {
    const char *Name;
    std::vector<std::string> Args;
    std::string Input;
    std::vector<std::string> Hints;
  } Cases[] = {
      {"CR added before LF",
       {},
       Noisy(At(Lf1, [](std::size_t O) { return Add(O, "\r"); })),
       {Of(9, 10, CrAdded)}},
      {"CR received as LF",
       {},
       Noisy(At(Cr, [](std::size_t O) { return Put(O, '\n'); })),
       {Of(9, 10, CrAsLf)}},
      {"LF received as CR",
       {},
       Noisy(At(Lf2, [](std::size_t O) { return Put(O, '\r'); })),
       {Of(9, 10, LfAsCr)}},
      {"CR lost", {}, Noisy(At(Cr, Drop)), {Of(9, 10, CrLost)}},
      {"XON and XOFF lost",
       {},
       Noisy(Nine([](std::size_t B, std::vector<TEdit> &Edits) {
         Edits.push_back(Drop(Block(B, B % 2 ? Xon : Xoff)));
       })),
       {Of(9, 10, XonXoff)}},
      {"a 7-bit line", {"-seed=8"}, SevenLater, {Of(1, 2, SevenBits)}},
      {"the first block damaged",
       {},
       Edited(FirstDamaged, {Unrelated(FirstDamaged, Block(5, 800))}),
       {Of(9, 10, FirstBlock)}},
      {"zeros",
       {},
       Edited(Ten, {{Block(2, 100), 520, std::string(520, '\0')},
                    Unrelated(Ten, Block(6, 800))}),
       {Of(1, 2, Zeros)}},
      {"0xFF",
       {},
       Edited(Ten, {{Block(2, 100), 520, std::string(520, '\xff')},
                    Unrelated(Ten, Block(6, 800))}),
       {Of(1, 2, Ones)}},
      {"another period",
       {},
       [] {
         std::string S = Seeded(5, 20000, 1100);
         S[15050] = static_cast<char>(S[15050] ^ 0x40);
         return S;
       }(),
       {Of(18, 19, Repeats(1100, 1000))}},
      // Three places of four are not nearly all, and the fourth holds as
      // many damaged bytes as any.
      {"CR lost, and too much else",
       {},
       Edited(Twenty, {Drop(Block(1, Cr)), Drop(Block(3, Cr)),
                       Drop(Block(5, Cr)), Unrelated(Twenty, Block(9, 800))}),
       {}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TScriptedSystem Sys;
    Sys.Arrive(0, C.Input);
    std::vector<std::string> Args = {"-count=1000", "-keep=30", "-diagnose"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    const TRun R = RunSeqchk(Sys, Args);
    EXPECT_EQ(LinesStarting(R.Err, "Hint"), C.Hints) << R.Err;
  }
}

// Bit 7 cleared in the first byte from each of Offsets on that has it set.
std::string TopBitsCleared(std::string S,
                           const std::vector<std::size_t> &Offsets) {
  for (std::size_t At : Offsets) {
    while (!(S[At] & 0x80))
      ++At;
    S[At] = static_cast<char>(S[At] & 0x7F);
  }
  return S;
}

// The master with bytes that read 0x00 already at 600 and 700, ten times.
std::string WithZeros() {
  std::string M = Master();
  M[600] = M[700] = '\0';
  std::string S;
  for (int B = 0; B < 10; ++B)
    S += M;
  return S;
}

TEST(Diagnosis, NearMisses) {
  const struct {
    const char *Name;
    std::vector<std::string> Args;
    std::string Input;
    std::vector<std::string> Hints;
  } Cases[] = {
      {"three flips that each cleared bit 7",
       {"-seed=8"},
       TopBitsCleared(Seeded(8, 5000), {1000, 2000, 3000}),
       {}},
      // 510 of its bytes changed, but all 512 read 0x00.
      {"a zeroed sector with two zeros in it already",
       {},
       Edited(WithZeros(), {{Block(3, 500), 512, std::string(512, '\0')}}),
       {Zeros}},
      {"a sector of 0xFF",
       {},
       Edited(Clean(), {{Block(3, 200), 512, std::string(512, '\xff')}}),
       {Ones}},
      {"511 bytes of 0xFF",
       {},
       Edited(Clean(), {{Block(3, 200), 511, std::string(511, '\xff')}}),
       {}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TScriptedSystem Sys;
    Sys.Arrive(0, C.Input);
    std::vector<std::string> Args = {"-count=1000", "-keep", "-diagnose"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    const TRun R = RunSeqchk(Sys, Args);
    EXPECT_EQ(LinesStarting(R.Err, "Hint"), C.Hints) << R.Err;
  }
}

// seqgen's stream of a 4096-byte master checked with the wrong count: the
// places recur every 4096 bytes, alike; the last one may be cut short.
TEST(Diagnosis, AWrongCountNamesThePeriod) {
  const std::string Input = Seeded(1, 16 * 4096, 4096);
  const struct {
    const char *Count;
    std::string Hint;
  } Cases[] = {
      {"1000", Repeats(4096, 1000)},
      {"4095", Repeats(4096, 4095)},
      {"4097", Repeats(4096, 4097)},
      {"5000", Repeats(4096, 5000)},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Count);
    TScriptedSystem Sys;
    Sys.Arrive(0, Input);
    const TRun R = RunSeqchk(
        Sys, {std::string("-count=") + C.Count, "-keep", "-diagnose"});
    EXPECT_EQ(LinesStarting(R.Err, "Hint"), std::vector<std::string>{C.Hint})
        << R.Err;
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
