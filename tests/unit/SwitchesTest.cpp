/*
 * Tests what happens to command-line switches: finding one among the program's parameters,
 * converting its value to an integer or a size, walking a table of switch rules, and refusing to
 * write a file that the run reads. Case rows hold an input with its expected outcome, and one test
 * body per group plays them through. Result variables are primed with a marker, so that a failed
 * lookup or conversion can be seen to leave them alone. The walk and the write tests run on fakes
 * and compare the judgement that comes out.
 */
#include "FakeSystem.h"
#include "platform/Arguments.h"
#include "platform/Text.h"
#include "switches/Clutils.h"
#include "switches/Overwrites.h"
#include "switches/SwitchTable.h"

#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>
#include <vector>

namespace {

// No case has this text as a switch value, so finding it afterwards shows that FindSwitch stored
// nothing. It keeps "-count", which has no value, apart from "-count=", which stores an empty
// string.
const std::string Untouched = "<untouched>";
constexpr std::int32_t IntUntouched = 77;

struct TSwitchCase {
  std::vector<std::string> Args;
  const char *Name;
  bool Found;           // FindSwitch's result
  std::string Text;     // its variable afterwards, primed with Untouched
  // Tells whether the switch has a non-empty value, not whether that value is a number:
  // "-count=abc" gives true and leaves 77 in the variable, while "-count=" gives false.
  bool IntFound;        // FindIntSwitch's result
  std::int32_t Integer; // its variable afterwards, primed with IntUntouched
};

class SwitchLookup : public testing::TestWithParam<TSwitchCase> {
protected:
  // The parameters outlive the fixture, so they are emptied here; otherwise a later test would
  // still see the last case's arguments.
  void TearDown() override { Rtl::SetParams({}); }
};

TEST_P(SwitchLookup, FindsTheFirstMatchingArgument) {
  const TSwitchCase &C = GetParam();
  Rtl::SetParams(C.Args);

  std::string Text = Untouched;
  EXPECT_EQ(Clutils::FindSwitch(C.Name, Text), C.Found);
  EXPECT_EQ(Text, C.Text);

  std::int32_t Integer = IntUntouched;
  EXPECT_EQ(Clutils::FindIntSwitch(C.Name, Integer), C.IntFound);
  EXPECT_EQ(Integer, C.Integer);
}

// A switch is one "-" or "/" followed by the name in any letter case, and the name may be a mere
// prefix of what stands there. So "-counter=5" answers to "count", and in "-count5=7" the 5 before
// the sign is skipped. The reverse fails: "-cou=5" is too short, and the second dash of
// "--count=5" breaks the match. A "-count" placed before "-count=4" hides the 4 and leaves both
// variables as they were.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchLookup,
    testing::Values(
        TSwitchCase{{}, "count", false, Untouched, false, IntUntouched},
        // Not switches at all.
        TSwitchCase{{"count=5"}, "count", false, Untouched, false, 77},
        TSwitchCase{{""}, "count", false, Untouched, false, 77},
        TSwitchCase{{"-"}, "count", false, Untouched, false, 77},
        TSwitchCase{{"/"}, "count", false, Untouched, false, 77},
        TSwitchCase{{"-cou=5"}, "count", false, Untouched, false, 77},
        TSwitchCase{{"--count=5"}, "count", false, Untouched, false, 77},
        TSwitchCase{{"-file=x"}, "count", false, Untouched, false, 77},
        // Found, but without a value.
        TSwitchCase{{"-count"}, "count", true, Untouched, false, 77},
        TSwitchCase{{"-countX"}, "count", true, Untouched, false, 77},
        TSwitchCase{{"-count="}, "count", true, "", false, 77},
        TSwitchCase{{"-file="}, "file", true, "", false, 77},
        // Values: everything after the first "=", as it stands.
        TSwitchCase{{"-count=5"}, "count", true, "5", true, 5},
        TSwitchCase{{"/COUNT=5"}, "count", true, "5", true, 5},
        TSwitchCase{{"-CoUnT=12"}, "count", true, "12", true, 12},
        TSwitchCase{{"-counter=5"}, "count", true, "5", true, 5},
        TSwitchCase{{"-count5=7"}, "count", true, "7", true, 7},
        TSwitchCase{{"-file=a=b"}, "file", true, "a=b", true, 77},
        TSwitchCase{{"-file= x"}, "file", true, " x", true, 77},
        TSwitchCase{{"-count=abc"}, "count", true, "abc", true, 77},
        TSwitchCase{{"-count= 5"}, "count", true, " 5", true, 5},
        TSwitchCase{{"-count=$1F"}, "count", true, "$1F", true, 31},
        // The first match wins, with or without a value.
        TSwitchCase{{"-counter=9", "-count=5"}, "count", true, "9", true, 9},
        TSwitchCase{{"-count=3", "-count=4"}, "count", true, "3", true, 3},
        TSwitchCase{
            {"-count", "-count=4"}, "count", true, Untouched, false, 77},
        TSwitchCase{
            {"word", "-file=f", "/count=3"}, "count", true, "3", true, 3}));

struct TIntCase {
  const char *Text;
  bool Valid;
  std::int32_t Value; // when valid
};

class IntegerSyntax : public testing::TestWithParam<TIntCase> {};

TEST_P(IntegerSyntax, ConvertsOrLeavesTheValueAlone) {
  const TIntCase &C = GetParam();
  std::int32_t Value = IntUntouched;
  EXPECT_EQ(Rtl::TryStrToInt(C.Text, Value), C.Valid);
  // On failure the priming value is expected, so a converter that stored a partial result, such as
  // 1 from "1e3", would fail here.
  EXPECT_EQ(Value, C.Valid ? C.Value : IntUntouched);
}

// Hexadecimal digits, after "$", "x" or "0x", are taken as a 32-bit pattern: "$FFFFFFFF" is -1. A
// minus sign is applied after that, so "-$FFFFFFFF" gives 1. Decimal numbers must fit the signed
// range instead. Leading zeros do not count towards overflow, and leading spaces are skipped.
INSTANTIATE_TEST_SUITE_P(
    Valid, IntegerSyntax,
    testing::Values(
        TIntCase{"42", true, 42}, TIntCase{"+42", true, 42},
        TIntCase{"-42", true, -42}, TIntCase{"007", true, 7},
        TIntCase{"0", true, 0}, TIntCase{"$1F", true, 31},
        TIntCase{"x1F", true, 31}, TIntCase{"X1f", true, 31},
        TIntCase{"0X1f", true, 31}, TIntCase{"0x1F", true, 31},
        TIntCase{"-$10", true, -16}, TIntCase{"$FFFFFFFF", true, -1},
        TIntCase{"$80000000", true, INT32_MIN}, TIntCase{"-$FFFFFFFF", true, 1},
        TIntCase{"$000000000001", true, 1}, TIntCase{"   5", true, 5},
        TIntCase{"2147483647", true, INT32_MAX},
        TIntCase{"-2147483648", true, INT32_MIN},
        TIntCase{"00000000002147483647", true, INT32_MAX}));

// Both decimal limits are passed by one, and "$100000000" needs 33 bits. Spaces may lead but not
// trail or follow the sign, and a tab does not count as a space. The sign goes before the prefix,
// so "$-5" fails where "-$10" passes.
INSTANTIATE_TEST_SUITE_P(
    Invalid, IntegerSyntax,
    testing::Values(TIntCase{"", false, 0}, TIntCase{"   ", false, 0},
                    TIntCase{"2147483648", false, 0},
                    TIntCase{"-2147483649", false, 0},
                    TIntCase{"99999999999999999999", false, 0},
                    TIntCase{"$100000000", false, 0}, TIntCase{"5 ", false, 0},
                    TIntCase{"\t5", false, 0}, TIntCase{"1e3", false, 0},
                    TIntCase{"0x", false, 0}, TIntCase{"$", false, 0},
                    TIntCase{"-", false, 0}, TIntCase{"+-5", false, 0},
                    TIntCase{"- 5", false, 0}, TIntCase{"$-5", false, 0},
                    TIntCase{"08h", false, 0}, TIntCase{"0b101", false, 0},
                    TIntCase{"abc", false, 0}, TIntCase{"$G", false, 0}));

} // namespace

struct TSizeCase {
  const char *Text;
  bool Valid;
  std::uint64_t Value; // when valid
};

class SizeSyntax : public testing::TestWithParam<TSizeCase> {};

TEST_P(SizeSyntax, ConvertsOrLeavesTheValueAlone) {
  const TSizeCase &C = GetParam();
  constexpr std::uint64_t SizeUntouched = 12345;
  std::uint64_t Value = SizeUntouched;
  EXPECT_EQ(Clutils::TryStrToSize(C.Text, Value), C.Valid);
  EXPECT_EQ(Value, C.Valid ? C.Value : SizeUntouched);
}

constexpr std::uint64_t Ki = 1024, Mi = Ki * Ki, Gi = Mi * Ki, Ti = Gi * Ki;

// A bare letter or the "iB" form counts in powers of 1024, the plain "B" form in powers of 1000:
// "1K" is 1024 but "1KB" is 1000. The range ends at the largest signed 64-bit number although the
// variable is unsigned. 8388607T is 2 to the 63rd less 2 to the 40th and still fits.
INSTANTIATE_TEST_SUITE_P(
    Valid, SizeSyntax,
    testing::Values(TSizeCase{"0", true, 0}, TSizeCase{"1", true, 1},
                    TSizeCase{"007", true, 7}, TSizeCase{"1K", true, Ki},
                    TSizeCase{"1k", true, Ki}, TSizeCase{"3KiB", true, 3 * Ki},
                    TSizeCase{"3kib", true, 3 * Ki},
                    TSizeCase{"2M", true, 2 * Mi},
                    TSizeCase{"2MiB", true, 2 * Mi}, TSizeCase{"1G", true, Gi},
                    TSizeCase{"1gIb", true, Gi}, TSizeCase{"5T", true, 5 * Ti},
                    TSizeCase{"5TiB", true, 5 * Ti},
                    TSizeCase{"1KB", true, 1000}, TSizeCase{"1kb", true, 1000},
                    TSizeCase{"7MB", true, 7000000},
                    TSizeCase{"1GB", true, 1000000000},
                    TSizeCase{"2TB", true, 2000000000000},
                    TSizeCase{"9223372036854775807", true, INT64_MAX},
                    TSizeCase{"8388607T", true, 8388607 * Ti}));

// 8388608T is 2 to the 63rd exactly, one more than the range allows. The syntax is narrower than
// that of TryStrToInt: no sign, no leading space and no hexadecimal prefix.
INSTANTIATE_TEST_SUITE_P(
    Invalid, SizeSyntax,
    testing::Values(TSizeCase{"", false, 0}, TSizeCase{"K", false, 0},
                    TSizeCase{"9223372036854775808", false, 0},
                    TSizeCase{"8388608T", false, 0},
                    TSizeCase{"99999999999999999999", false, 0},
                    TSizeCase{"-1", false, 0}, TSizeCase{"+1", false, 0},
                    TSizeCase{" 1", false, 0}, TSizeCase{"1 ", false, 0},
                    TSizeCase{"1 K", false, 0}, TSizeCase{"1.5M", false, 0},
                    TSizeCase{"1B", false, 0}, TSizeCase{"1KK", false, 0},
                    TSizeCase{"1Ki", false, 0}, TSizeCase{"1P", false, 0},
                    TSizeCase{"0x10", false, 0}, TSizeCase{"$10", false, 0}));

// The walk over a program's table: which complaints are said, in which
// order, and which one stops the run.
namespace {

using Clutils::TComplaint;
using Clutils::TFault;

// Each reader finds the fault the case gives its switch, and notes that
// it was read.
struct TFakeSettings {
  // The transparent std::less<> lets find take the string_view that ReadFake gets; with the
  // default comparator that call would not compile.
  std::map<std::string, TFault, std::less<>> Faults;
  std::vector<std::string> Read;
};

TFault ReadFake(std::string_view Name, TFakeSettings &S) {
  S.Read.emplace_back(Name);
  const auto It = S.Faults.find(Name);
  return It == S.Faults.end() ? TFault::None : It->second;
}

using TRule = Clutils::TSwitchRule<TFakeSettings>;
// "file" and "keep" let the run go on; "count" and "seed" do not set Stops, and the cases expect
// them to stop it. "keep" names no complaint for a missing value, which the last case of the walk
// relies on. The row order matters, since the expected reading log follows it.
constexpr TRule Rules[] = {{.Name = "file",
                            .Read = ReadFake,
                            .NoValue = TComplaint::NoFileName,
                            .Stops = false},
                           {.Name = "count",
                            .Read = ReadFake,
                            .NoValue = TComplaint::NoCount,
                            .BadValue = TComplaint::BadCount},
                           {.Name = "seed",
                            .Read = ReadFake,
                            .NoValue = TComplaint::NoMasterName,
                            .BadValue = TComplaint::BadSeed,
                            .Conflict = TComplaint::SeedAndMaster},
                           {.Name = "keep",
                            .Read = ReadFake,
                            .BadValue = TComplaint::BadKeep,
                            .Stops = false}};

struct TWalkCase {
  // Becomes part of the test's name, so it must be unique and hold just letters, digits and
  // underscores.
  const char *Title;
  std::map<std::string, TFault, std::less<>> Faults;
  std::vector<TComplaint> Complaints;
  bool Stopped;
};

class SwitchTableWalk : public testing::TestWithParam<TWalkCase> {};

TEST_P(SwitchTableWalk, SaysTheComplaintsInOrderAndReadsEverySwitch) {
  const TWalkCase &C = GetParam();
  TFakeSettings S;
  S.Faults = C.Faults;
  const Clutils::TJudgement J =
      Clutils::ReadSwitches(std::span<const TRule>(Rules), S);
  EXPECT_EQ(J.Complaints, C.Complaints);
  EXPECT_EQ(J.Stopped, C.Stopped);
  // A complaint does not keep the values after it from being read.
  EXPECT_EQ(S.Read,
            (std::vector<std::string>{"file", "count", "seed", "keep"}));
}

// In OnlyTheFirstThatStops both "count" and "seed" are at fault, yet BadCount alone is said,
// because "count" stands first and a second stopping complaint is dropped. In TheOneThatStopsLast
// NoCount is held back until BadKeep, from a later row, has been said.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchTableWalk,
    testing::Values(
        TWalkCase{"Nothing", {}, {}, false},
        TWalkCase{"EachFaultItsComplaint",
                  {{"seed", TFault::Conflict}},
                  {TComplaint::SeedAndMaster},
                  true},
        TWalkCase{"OnlyTheFirstThatStops",
                  {{"count", TFault::BadValue}, {"seed", TFault::NoValue}},
                  {TComplaint::BadCount},
                  true},
        TWalkCase{"GoingOnPastOne",
                  {{"file", TFault::NoValue}},
                  {TComplaint::NoFileName},
                  false},
        // Those the run goes on past are said first, the one that stops
        // it last, wherever it stands in the table.
        TWalkCase{
            "TheOneThatStopsLast",
            {{"file", TFault::NoValue},
             {"count", TFault::NoValue},
             {"keep", TFault::BadValue}},
            {TComplaint::NoFileName, TComplaint::BadKeep, TComplaint::NoCount},
            true},
        // A fault the row has no complaint for is none.
        TWalkCase{
            "NoComplaintForTheFault", {{"keep", TFault::NoValue}}, {}, false}),
    [](const testing::TestParamInfo<TWalkCase> &Info) {
      return std::string(Info.param.Title);
    });

// A file that a switch writes, against the files the run reads: a fake
// system tells the files apart, so two names for one file are one file and
// a file that is not there is none of them.
struct TWriteCase {
  const char *Title;
  std::string Written;
  bool StoppedBefore; // another complaint stopped the run already
  std::vector<TComplaint> Complaints;
};

class WriteJudgement : public testing::TestWithParam<TWriteCase> {};

TEST_P(WriteJudgement, RefusesOnlyAFileTheRunReads) {
  const TWriteCase &C = GetParam();
  TFakeSystem Sys;
  const Rtl::THandle Input = TFakeSystem::StdHandle(Rtl::TStdHandleId::Input);
  // A file is told by a pair of volume and index. "master.bin" and "link-to-master" share {1, 10}
  // and are one file. Names left out of the map, such as "not-there-yet", stand for files that do
  // not exist.
  Sys.Identities = {{"master.bin", {1, 10}},
                    {"link-to-master", {1, 10}},
                    {"same-inode-elsewhere", {2, 10}},
                    {"capture.bin", {1, 20}},
                    {"other.bin", {1, 30}}};
  Sys.HandleIdentities = {{Input, {1, 20}}};
  // The two entries that match no file come first. If two unknown identities were taken as equal,
  // "not-there-yet" would match "missing-master" and the ANewFile case would get a complaint.
  const Clutils::TGuardedFile Guarded[] = {
      // Neither a name nor a handle: a file that is not read at all.
      {.Name = "",
       .Handle = Rtl::InvalidHandle,
       .Complaint = TComplaint::WritesOutput},
      // A name that is not there: it is no file, and never equal to one.
      {.Name = "missing-master", .Complaint = TComplaint::WritesMaster},
      {.Name = "master.bin", .Complaint = TComplaint::WritesMaster},
      {.Name = "", .Handle = Input, .Complaint = TComplaint::WritesInput}};
  Clutils::TJudgement J;
  if (C.StoppedBefore)
    J = {{TComplaint::BadCount}, true, ""};
  Clutils::JudgeWrite(C.Written, Guarded, J);
  EXPECT_EQ(J.Complaints, C.Complaints);
  // True just when JudgeWrite itself stopped the run. In AfterAnotherComplaint the expected list
  // is not empty either, but its BadCount was there before, so that case is no refusal.
  const bool Refused = !C.StoppedBefore && !C.Complaints.empty();
  EXPECT_EQ(J.Stopped, C.StoppedBefore || Refused);
  EXPECT_EQ(J.Named, Refused ? C.Written : "");
  EXPECT_EQ(Clutils::StoppedByOverwrite(J), Refused);
}

// NoSwitch passes an empty name while two guarded entries have an empty name too; these must not
// be matched, because an empty name means no file.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteJudgement,
    testing::Values(
        TWriteCase{"NoSwitch", "", false, {}},
        TWriteCase{"ANewFile", "not-there-yet", false, {}},
        TWriteCase{"AnotherFile", "other.bin", false, {}},
        // The same file index on another volume is another file.
        TWriteCase{"AnotherVolume", "same-inode-elsewhere", false, {}},
        TWriteCase{
            "TheMaster", "master.bin", false, {TComplaint::WritesMaster}},
        TWriteCase{
            "AHardLink", "link-to-master", false, {TComplaint::WritesMaster}},
        TWriteCase{"WhatAHandleReads",
                   "capture.bin",
                   false,
                   {TComplaint::WritesInput}},
        // The complaints about the values come first, and alone.
        TWriteCase{"AfterAnotherComplaint",
                   "master.bin",
                   true,
                   {TComplaint::BadCount}}),
    [](const testing::TestParamInfo<TWriteCase> &Info) {
      return std::string(Info.param.Title);
    });

} // namespace
