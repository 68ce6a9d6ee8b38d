/*
 * Checks how a raw command line is split into arguments, with the program name left out. Each case
 * gives a line, the arguments expected and, where needed, a function that steps from one character
 * to the next. The cases cover separators, quotes, backslashes and double-byte characters, and one
 * parameterized test runs them all.
 */
#include "platform/Arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TArgs = std::vector<std::string>;

// A double-byte code page in miniature: 0x81 to 0x9F lead a character of
// two bytes, as in Shift JIS.
const char *NextDoubleByte(const char *P) {
  // Where plain char is signed, 0x81 would be negative and miss the range below.
  const auto Lead = static_cast<unsigned char>(*P);
  // At the terminator the step stays put, so a caller can't walk past the end.
  if (Lead == 0)
    return P;
  // A lead byte right before the terminator counts as one byte, since a step of two would jump
  // over the end.
  return Lead >= 0x81 && Lead <= 0x9F && P[1] != '\0' ? P + 2 : P + 1;
}

struct TSplitCase {
  const char *Name;
  std::string Line;
  TArgs Args;
  // Left null, the line is split byte by byte. For the bytes 0x81 and a quote, that makes the
  // quote open a stretch, while NextDoubleByte takes both as one character and the next blank
  // separates.
  Rtl::TCharNext Next = nullptr;
};

class CommandLineSplit : public testing::TestWithParam<TSplitCase> {};

TEST_P(CommandLineSplit, GivesTheArgumentsAfterTheProgramName) {
  const TSplitCase &C = GetParam();
  EXPECT_EQ(Rtl::SplitCommandLine(C.Line.c_str(), C.Next), C.Args);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineSplit,
    testing::Values(
        TSplitCase{"Empty", "", {}}, TSplitCase{"ProgramOnly", "prog", {}},
        TSplitCase{"Plain", "prog a b", {"a", "b"}},
        TSplitCase{"ControlCharactersSeparate",
                   "  prog \ta\x01"
                   "b\x1f"
                   "c  ",
                   {"a", "b", "c"}},
        TSplitCase{"CodesAbove32AreOrdinary", "prog x\x7f\xff", {"x\x7f\xff"}},
        TSplitCase{"QuotedProgramName",
                   "\"C:\\Program Files\\seqchk.exe\" -count=4",
                   {"-count=4"}},
        TSplitCase{"QuotedBlanks", "prog \"a b\" c", {"a b", "c"}},
        TSplitCase{"StretchesJoin", "prog a\"b c\"d", {"ab cd"}},
        TSplitCase{"PairBeforeAnArgumentIsSkipped", "prog \"\"a", {"a"}},
        TSplitCase{"PairsAloneAreNoArguments", "prog \"\" \"\" x", {"x"}},
        TSplitCase{"ThreeQuotes", "prog \"\"\"a\" b", {"a", "b"}},
        TSplitCase{"PairInsideAnArgument", "prog a\"\"b", {"ab"}},
        TSplitCase{"LoneQuoteAtTheEnd", "prog a \"", {"a"}},
        TSplitCase{"UnterminatedQuoteRunsToTheEnd", "prog \"a b", {"a b"}},
        TSplitCase{"BackslashEscapesNothing",
                   "prog a\\\"b c\" d\\\\",
                   {"a\\b c", "d\\\\"}},
        TSplitCase{
            "SingleByteStepsSplitALeadByte", "prog \x81\" b", {"\x81 b"}},
        TSplitCase{"DoubleByteCharacterIsNeverSplit",
                   "prog \x81\" b",
                   {"\x81\"", "b"},
                   NextDoubleByte},
        TSplitCase{
            "LeadByteAtTheEnd", "prog a\x81", {"a\x81"}, NextDoubleByte}),
    [](const auto &Info) { return std::string(Info.param.Name); });

} // namespace
