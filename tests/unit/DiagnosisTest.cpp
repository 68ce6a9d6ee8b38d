// What -diagnose makes of the damage: for each fault, a case that shows
// its mark and one that just misses it.
#include "DiagnosisCases.h"
#include "ScriptedSystem.h"
#include "WholeRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DiagnosisCases;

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
    const TRun R = Diagnose(C.Input, C.Args);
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
