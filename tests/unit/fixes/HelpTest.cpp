// The help page against the lookup, and --help and --version against the
// switches that were there before them.
#include "platform/Arguments.h"
#include "reports/HelpTexts.h"
#include "seqchk/Settings.h"
#include "seqgen/Switches.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct TProgramCase {
  const char *Name;
  std::vector<std::string_view> (*Names)();
  std::vector<Clutils::THelp> (*Help)();
};

class SwitchList : public testing::TestWithParam<TProgramCase> {};

// The name a help line's syntax gives the lookup: "--help" is "help",
// "-keep[=N]" is "keep"; the syntax ends at its first blank.
std::string NameIn(std::string_view Syntax) {
  while (!Syntax.empty() && Syntax.front() == '-')
    Syntax.remove_prefix(1);
  return std::string(Syntax.substr(0, Syntax.find_first_of("=[ ")));
}

TEST_P(SwitchList, HelpNamesEverySwitchTheLookupKnowsAndNoOther) {
  const std::vector<std::string_view> Names = GetParam().Names();
  const std::set<std::string> Known(Names.begin(), Names.end());
  const std::vector<Clutils::THelp> Help = GetParam().Help();
  for (const Clutils::THelp &Line : Help)
    EXPECT_FALSE(Line.Text.empty()) << Line.Syntax;
  // The page as it is written: a switch's line begins with two blanks
  // and its syntax.
  std::set<std::string> Listed;
  for (const std::string &Line :
       Reports::HelpPage(GetParam().Name, "Usage", "Purpose", Help))
    if (Line.starts_with("  -"))
      Listed.insert(NameIn(std::string_view(Line).substr(2)));
  EXPECT_EQ(Listed, Known);
}

TEST_P(SwitchList, NoNameIsTheStartOfAnother) {
  // The lookup takes the first argument that begins with a name: one
  // name at the start of another would take the other's arguments. A
  // switch read in two steps has two rows of one name: one switch.
  const std::vector<std::string_view> Rows = GetParam().Names();
  const std::set<std::string_view> Unique(Rows.begin(), Rows.end());
  const std::vector<std::string_view> Names(Unique.begin(), Unique.end());
  for (std::size_t I = 0; I < Names.size(); ++I)
    for (std::size_t J = 0; J < Names.size(); ++J) {
      if (I != J) {
        EXPECT_FALSE(Names[J].starts_with(Names[I]))
            << Names[I] << " starts " << Names[J];
      }
    }
}

TEST_P(SwitchList, EveryHelpLineFitsATerminal) {
  for (const Clutils::THelp &Help : GetParam().Help())
    EXPECT_LE(Help.Syntax.size() + Help.Text.size(), 76u) << Help.Syntax;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SwitchList,
    testing::Values(
        TProgramCase{"Seqchk", Seqchk::SwitchNames, Seqchk::SwitchHelp},
        TProgramCase{"Seqgen", Seqgen::SwitchNames, Seqgen::SwitchHelp}),
    [](const auto &Info) { return std::string(Info.param.Name); });

struct TAskCase {
  const char *Name;
  std::vector<std::string> Args;
  bool Help;
  bool Version;
  std::int32_t Count; // as the lookup read it: -1 for none
};

class HelpAndVersion : public testing::TestWithParam<TAskCase> {
protected:
  void TearDown() override { Rtl::SetParams({}); }
};

TEST_P(HelpAndVersion, AreAskedForOnlyByTheirNames) {
  const TAskCase &C = GetParam();
  Rtl::SetParams(C.Args);
  const Seqchk::TSettings Chk = Seqchk::ReadSettings();
  EXPECT_EQ(Chk.Help, C.Help);
  EXPECT_EQ(Chk.Version, C.Version);
  EXPECT_EQ(Chk.Count, C.Count);
  const Seqgen::TSwitches Gen = Seqgen::ReadSwitches();
  EXPECT_EQ(Gen.Help, C.Help);
  EXPECT_EQ(Gen.Version, C.Version);
  EXPECT_EQ(Gen.Count.value_or(-1), C.Count);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelpAndVersion,
    testing::Values(
        TAskCase{"TwoDashes", {"--help"}, true, false, -1},
        TAskCase{"OneDash", {"-help"}, true, false, -1},
        TAskCase{"SlashAndCase", {"/HELP"}, true, false, -1},
        TAskCase{"AmongOthers", {"-count=4", "--help"}, true, false, 4},
        TAskCase{"Version", {"--version"}, false, true, -1},
        TAskCase{"VersionOneDash", {"-Version"}, false, true, -1},
        TAskCase{"Both", {"--version", "--help"}, true, true, -1},
        // Neither is the start of its name, and neither catches another.
        TAskCase{"JustH", {"-count=4", "-h"}, false, false, 4},
        TAskCase{"He", {"-he", "-count=7"}, false, false, 7},
        TAskCase{"JustV", {"-v", "-count=7"}, false, false, 7},
        // Two dashes are only for these two: --count is still no count.
        TAskCase{"TwoDashCount", {"--count=4"}, false, false, -1}),
    [](const auto &Info) { return std::string(Info.param.Name); });

} // namespace
