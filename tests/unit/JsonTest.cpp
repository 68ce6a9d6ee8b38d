// JSON Lines: the writer's strings and numbers, and whole runs whose
// events, on a scripted clock, are the same bytes every time.
#include "reports/Json.h"
#include "Repeated.h"
#include "ScriptedSystem.h"
#include "WholeRun.h"
#include "platform/Error.h"
#include "reports/TimeTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Checks the JSON text helpers directly, then compares the output of whole seqchk runs with
// literal event lines. The run tests load a TScriptedSystem with arrivals, an end and sometimes an
// interrupt or a failing output, and pass it to RunSeqchk, which gives back standard output,
// standard error and the exit status. Times and rates can be spelled out in the expected text
// because they come from the scripted clock. Two of the run tests share the start event held in
// Start, so their arguments must keep to what that line reports.
constexpr std::int64_t Ms = TScriptedSystem::Ms;

TEST(Json, StringsAreEscapedAndAlwaysValidUtf8) {
  const struct {
    // A std::string with an explicit length where needed, since a plain literal would end at the
    // embedded NUL of "nul\0byte".
    std::string Text;
    // Each byte that is not part of valid UTF-8 becomes its own U+FFFD (ef bf bd): the overlong
    // pair c0 af gives two, the surrogate ed a0 80 three. A valid byte after a bad one is kept, as
    // the "!" after e9 shows, and 7f passes through unescaped.
    std::string Json;
  } Cases[] = {
      {"plain", "\"plain\""},
      {"a \"quoted\" \\ path", "\"a \\\"quoted\\\" \\\\ path\""},
      {"\r\n\t\b\f", "\"\\r\\n\\t\\b\\f\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {std::string("nul\0byte", 8), "\"nul\\u0000byte\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", // two, three, four bytes
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"latin-1 \xe9!", "\"latin-1 \xef\xbf\xbd!\""},
      {"overlong \xc0\xaf", "\"overlong \xef\xbf\xbd\xef\xbf\xbd\""},
      {"surrogate \xed\xa0\x80",
       "\"surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"beyond U+10FFFF \xf4\x90\x80\x80",
       "\"beyond U+10FFFF \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"cut short \xe2\x82", "\"cut short \xef\xbf\xbd\xef\xbf\xbd\""},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(Reports::JsonString(C.Text), C.Json) << C.Text;
}

TEST(Json, NumbersAreFinite) {
  EXPECT_EQ(Reports::JsonNumber(12.3456, 3), "12.346");
  // Rounding to three places leaves zero, and the minus sign must go with it: "0.000", not
  // "-0.000".
  EXPECT_EQ(Reports::JsonNumber(-0.0001, 3), "0.000");
  // JSON has no spelling for NaN or infinity, so both are written as zero with the digits asked
  // for.
  EXPECT_EQ(Reports::JsonNumber(std::nan(""), 3), "0.000");
  EXPECT_EQ(Reports::JsonNumber(std::numeric_limits<double>::infinity(), 0),
            "0");
  // Ratios use an exponent, so that one as small as 2.3e-9 keeps its digits where three fixed
  // decimals would show zero.
  const std::string Ratios = Reports::TJsonObject()
                                 .Ratio("a", 2.3e-9)
                                 .Ratio("b", 0)
                                 .Ratio("c", std::nan(""))
                                 .Take();
  EXPECT_EQ(Ratios, "{\"a\":2.300e-09,\"b\":0.000e+00,\"c\":0.000e+00}");
}

TEST(Json, TimesOfDay) {
  EXPECT_EQ(Reports::UtcTimeText(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(Reports::UtcTimeText(TScriptedSystem::StartOfDay),
            "2026-12-24T08:30:01.123Z");
  // The argument is milliseconds since 1970; this one falls on the leap day of a century year that
  // has one.
  EXPECT_EQ(Reports::UtcTimeText(951782400999), "2000-02-29T00:00:00.999Z");
  // The offset is in seconds and may move the date: 08:30 less nine hours is 23:30 the day before.
  // Local text has a space for the T and no Z.
  EXPECT_EQ(Reports::LocalTimeText(TScriptedSystem::StartOfDay, -9 * 3600),
            "2026-12-23 23:30:01.123");
  // Before 1970 the division into seconds must round down: -1 ms is second -1 plus 999 ms, where
  // truncation would give second 0 and -1 ms.
  EXPECT_EQ(Reports::UtcTimeText(-1), "1969-12-31T23:59:59.999Z");
}

// Holds for runs given -count=4 with no file, seed, master or size, and begun at StartOfDay;
// another argument that the event reports would break the prefix match below. SEQCHK_VERSION has
// to be a string literal to be joined in here.
const std::string Start =
    "{\"event\":\"start\",\"program\":\"seqchk\",\"version\":\"" SEQCHK_VERSION
    "\",\"time\":\"2026-12-24T08:30:01.123Z\",\"count\":4,\"input\":\"-\","
    "\"seed\":null,\"master\":null,\"size\":null}\n";

TEST(Json, AWholeRunIsItsEventsAlone) {
  std::string Damaged = Repeated("abcd", 4000);
  // Offset 1000 is a multiple of 4, so an 'a' is replaced: 0x61 ^ 0x58 is 0x39, which has four
  // bits set, hence "changed_bits":4.
  Damaged[1000] = 'X';
  TScriptedSystem Sys;
  Sys.Arrive(500 * Ms, Damaged);
  Sys.EndAt = 2500 * Ms;
  const TRun R = RunSeqchk(Sys, {"-count=4", "-keep", "-json", "-dump",
                                 "-seconds", "-diagnose", "-progress=1"});
  // The switches that ask for dumps, seconds, hints and progress must add to the events and leave
  // standard error empty.
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(R.Status, 1);
  // All 4000 bytes arrive at 0.5 s. The rate is the average since the start, so it halves from
  // 4000 to 2000 between the two progress events. Idle time is cut to whole seconds: 0.5 gives 0
  // and 1.5 gives 1. Ending at 2.5 s counts the part second, making three checked. The bit error
  // rate is 4 / 32000 = 1.25e-4, which the message rounds to 1.3e-04.
  EXPECT_EQ(
      R.Out,
      Start +
          "{\"event\":\"place\",\"offset\":1000,\"changed_bytes\":1,"
          "\"changed_bits\":4,\"missing_bytes\":0,\"extra_bytes\":0,"
          "\"elapsed_s\":0.500,\"time\":\"2026-12-24T08:30:01.623Z\","
          "\"expected_hex\":\"61626364616263646162636461626364\","
          "\"received_hex\":\"58626364616263646162636461626364\"}\n"
          "{\"event\":\"progress\",\"bytes\":4000,\"rate_bytes_per_s\":4000,"
          "\"elapsed_s\":1.000,\"idle_s\":0,\"expected_bytes\":null,"
          "\"places\":1,\"seconds\":{\"checked\":1,\"error_free\":0,"
          "\"errored\":1,\"severely_errored\":0,\"unavailable\":0}}\n"
          "{\"event\":\"progress\",\"bytes\":4000,\"rate_bytes_per_s\":2000,"
          "\"elapsed_s\":2.000,\"idle_s\":1,\"expected_bytes\":null,"
          "\"places\":1,\"seconds\":{\"checked\":2,\"error_free\":1,"
          "\"errored\":1,\"severely_errored\":0,\"unavailable\":0}}\n"
          "{\"event\":\"end\",\"outcome\":\"damaged\",\"message\":\"Checked "
          "4000 characters: 1 damaged place, 1 changed (4 bits), 0 missing, 0 "
          "extra, bit error rate 1.3e-04\",\"bytes\":4000,\"exit_status\":1,"
          "\"elapsed_s\":2.500,\"time\":\"2026-12-24T08:30:03.623Z\","
          "\"places\":1,\"changed_bytes\":1,\"changed_bits\":4,"
          "\"missing_bytes\":0,\"extra_bytes\":0,\"bit_error_rate\":1.250e-04,"
          "\"seconds\":{\"checked\":3,\"error_free\":2,\"errored\":1,"
          "\"severely_errored\":0,\"unavailable\":0},\"hints\":[]}\n");
}

TEST(Json, ExitStatusesTellTheOutcome) {
  const std::string Clean = Repeated("abcd", 4000);
  std::string Flipped = Clean;
  Flipped[1000] = 'X';
  // Without -keep the mismatch run stops at offset 1000, so "bytes" is 1000 and not 4000. The last
  // case shows that outcome and status can differ: the data is verified, yet the complaint about
  // -file= makes the status 2.
  const struct {
    const char *Name;
    std::vector<std::string> Args;
    std::string Input;
    std::int64_t InterruptAt;
    std::string End;
    int Status;
  } Cases[] = {
      {"verified",
       {"-count=4"},
       Clean,
       TScriptedSystem::Never,
       "{\"event\":\"end\",\"outcome\":\"verified\",\"message\":"
       "\"Successfully verified 4000 characters\",\"bytes\":4000,"
       "\"exit_status\":0,\"elapsed_s\":0.000,\"time\":\"2026-12-24T08:30:"
       "01.123Z\"}\n",
       0},
      {"a mismatch",
       {"-count=4", "-dump"},
       Flipped,
       TScriptedSystem::Never,
       "{\"event\":\"end\",\"outcome\":\"mismatch\",\"message\":\"Mismatch "
       "at 1000 character\",\"bytes\":1000,\"exit_status\":1,\"elapsed_s\":"
       "0.000,\"time\":\"2026-12-24T08:30:01.123Z\",\"offset\":1000,"
       "\"expected_hex\":\"61626364616263646162636461626364\","
       "\"received_hex\":\"58626364616263646162636461626364\"}\n",
       1},
      {"interrupted",
       {"-count=4"},
       "",
       1000 * Ms,
       "{\"event\":\"end\",\"outcome\":\"interrupted\",\"message\":"
       "\"Interrupted after 0 characters\",\"bytes\":0,\"exit_status\":2,"
       "\"elapsed_s\":1.000,\"time\":\"2026-12-24T08:30:02.123Z\"}\n",
       2},
      {"a complaint the run goes past",
       {"-count=4", "-file="},
       Clean,
       TScriptedSystem::Never,
       "{\"event\":\"end\",\"outcome\":\"verified\",\"message\":"
       "\"Successfully verified 4000 characters\",\"bytes\":4000,"
       "\"exit_status\":2,\"elapsed_s\":0.000,\"time\":\"2026-12-24T08:30:"
       "01.123Z\",\"complaints\":[\"File name is not specified\"]}\n",
       2},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TScriptedSystem Sys;
    if (!C.Input.empty())
      Sys.Arrive(0, C.Input);
    // With no input the stream stays open, so only the interrupt at one second can end the run.
    // Otherwise the end comes at time 0, which is why those cases expect an elapsed time of 0.000.
    Sys.EndAt = C.Input.empty() ? TScriptedSystem::Never : 0;
    Sys.InterruptAt = C.InterruptAt;
    std::vector<std::string> Args = C.Args;
    Args.push_back("-json");
    const TRun R = RunSeqchk(Sys, Args);
    EXPECT_EQ(R.Err, "");
    // Must stop the test on failure: with output shorter than Start, the substr below would throw.
    ASSERT_EQ(R.Out.rfind(Start, 0), 0u) << R.Out;
    EXPECT_EQ(R.Out.substr(Start.size()), C.End);
    EXPECT_EQ(R.Status, C.Status);
  }
}

// The events' channel goes away (its reader left) at each kind of event:
// the run says so on standard error, which -json otherwise leaves alone,
// ends as trouble, and reads nothing more, so the piece that comes later
// is never waited for.
TEST(Json, ALostChannelEndsTheRunWhereverItIs) {
  std::string Flipped = Repeated("abcd", 4000);
  Flipped[1000] = 'X';
  const struct {
    const char *Name;
    std::vector<std::string> Args;
    std::size_t Written; // events written before the channel is lost
  } Cases[] = {
      {"the start event", {"-count=4", "-keep"}, 0},
      {"a place", {"-count=4", "-keep"}, 1},
      {"a progress event", {"-count=4", "-seed=1", "-progress=1"}, 1},
      // A mismatch is a difference, but its end event lost is trouble.
      {"the end event", {"-count=4"}, 1},
  };
  const std::int64_t Later = 3000 * Ms;
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TScriptedSystem Sys;
    Sys.Arrive(0, Flipped);
    Sys.Arrive(Later, Repeated("abcd", 100));
    Sys.EndAt = Later + 1000 * Ms;
    // The handle takes C.Written writes and then fails as if its reader had gone. With 1, the
    // start event gets through and the next event is the one lost.
    Sys.FailingHandles[TFakeSystem::StdHandle(Rtl::TStdHandleId::Output)] = {
        Rtl::ReaderGoneCode(), C.Written};
    std::vector<std::string> Args = C.Args;
    Args.push_back("-json");
    const TRun R = RunSeqchk(Sys, Args);
    EXPECT_EQ(R.Err, "Failed to write events - " +
                         Rtl::SysErrorMessage(Rtl::ReaderGoneCode()) + "\r\n");
    EXPECT_EQ(R.Status, 2);
    // The clock moves on only as far as the run waits, so a time before Later shows that the
    // second piece was not waited for.
    EXPECT_LT(Sys.Now, Later);
  }
}

} // namespace
