// Hints that survive noise: a fault is named when nearly every place bears
// its mark, however few bytes a lone accident elsewhere holds; and the
// cases that only just are, or are not, a fault.
#include "DiagnosisCases.h"
#include "ScriptedSystem.h"
#include "WholeRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DiagnosisCases;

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
    const TRun R = Diagnose(C.Input, C.Args, "-keep=30");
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
    const TRun R = Diagnose(C.Input, C.Args);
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

// The end event's strings: a hint that holds for every place as its line
// has it after Hint: , one that holds for fewer with how many.
TEST(Diagnosis, TheEndEventSaysHowManyPlacesBearTheMark) {
  const std::string Ten = Clean();
  const std::string ZerosText =
      "the damaged bytes read as zero: unwritten, trimmed or lost sectors";
  const std::string Zeroed =
      Edited(Ten, {{Block(2, 100), 520, std::string(520, '\0')}});
  const struct {
    const char *Name;
    std::string Input;
    std::string Hints;
  } Cases[] = {
      {"every place", Zeroed, "\"hints\":[\"" + ZerosText + "\"]"},
      {"one of two", Edited(Zeroed, {Unrelated(Ten, Block(6, 800))}),
       "\"hints\":[\"(1 of 2 places): " + ZerosText + "\"]"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TScriptedSystem Sys;
    Sys.Arrive(0, C.Input);
    const TRun R =
        RunSeqchk(Sys, {"-count=1000", "-keep", "-diagnose", "-json"});
    EXPECT_NE(R.Out.find(C.Hints + "}\n"), std::string::npos) << R.Out;
  }
}

} // namespace
