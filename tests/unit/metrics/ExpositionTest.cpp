// The exposition writer: escaping, numbers, a histogram, a table of rows,
// and the file replaced whole.
#include "Exposition.h"
#include "FakeSystem.h"
#include "reports/Metrics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace Reports;

// Binary mode keeps line feeds and any carriage returns as they are on disk, so a test compares
// exact bytes. A path that cannot be opened gives an empty string, the same as an empty file.
std::string Slurp(const std::filesystem::path &Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// Label values escape the backslash, the double quote and the line feed; help text leaves the
// quote alone. The three characters backslash, quote, line feed thus become six in a label value
// and five in help.
TEST(Exposition, EscapesLabelValuesAndHelpAsTheFormatSays) {
  struct TCase {
    std::string Text, Label, Help;
  };
  const TCase Cases[] = {
      {"plain-name_1.x:/y", "plain-name_1.x:/y", "plain-name_1.x:/y"},
      {"a\\b", "a\\\\b", "a\\\\b"},
      {"say \"hi\"", "say \\\"hi\\\"", "say \"hi\""},
      {"two\nlines", "two\\nlines", "two\\nlines"},
      {"\\\"\n", "\\\\\\\"\\n", "\\\\\"\\n"},
      {"", "", ""},
  };
  for (const TCase &C : Cases) {
    EXPECT_EQ(MetricLabelValue(C.Text), C.Label) << C.Text;
    EXPECT_EQ(MetricHelpText(C.Text), C.Help) << C.Text;
  }
  // What the strict reader gives back is the text itself.
  for (const TCase &C : Cases) {
    // The same text goes in as help and as a label value, so one parse undoes both kinds of
    // escaping.
    TMetricSamples Samples;
    Samples.Add({{"name", C.Text}}, std::uint64_t{1});
    const TParsedExposition Parsed = ParseExposition(
        Exposition("m", TMetricType::Gauge, C.Text, Samples, {}));
    // This has to be fatal: after a refused text, Families[0] below might not exist.
    ASSERT_EQ(Parsed.Error, "") << C.Text;
    EXPECT_EQ(Parsed.Families[0].Help, C.Text);
    EXPECT_EQ(Parsed.Families[0].Samples[0].Labels.at("name"), C.Text);
  }
}

// Whole numbers carry no decimal point, other doubles have just the digits needed to read them
// back, and the infinities have a signed spelling of their own.
TEST(Exposition, NumbersReadBackExactly) {
  const std::pair<double, std::string> Cases[] = {
      {0.0, "0"},          {1798101001.123, "1798101001.123"},
      {0.5, "0.5"},        {1e-9, "1e-09"},
      {-2.25, "-2.25"},    {HUGE_VAL, "+Inf"},
      {-HUGE_VAL, "-Inf"},
  };
  for (const auto &[Value, Text] : Cases)
    EXPECT_EQ(MetricNumber(Value), Text);
  EXPECT_EQ(MetricNumber(std::nan("")), "NaN");
  // Counters past 2^53 keep every digit.
  EXPECT_EQ(MetricNumber(std::uint64_t{18446744073709551615u}),
            "18446744073709551615");
}

// The bucket counts are handed over already cumulative, 2, 5 and 5, and are written as they stand.
// The +Inf line is not among them: it comes from the count of 7, so two samples here lie above
// 0.1. Labels common to the whole exposition go before the sample's own, and le goes last.
TEST(Exposition, AHistogramHasCumulativeBucketsSumAndCount) {
  TMetricSamples Samples;
  Samples.Add({{"path", "a"}},
              THistogram{{{0.001, 2}, {0.01, 5}, {0.1, 5}}, 0.0375, 7});
  const std::string Text = Exposition("x_seconds", TMetricType::Histogram,
                                      "Help.", Samples, {{"link", "l"}});
  EXPECT_EQ(Text, "# HELP x_seconds Help.\n"
                  "# TYPE x_seconds histogram\n"
                  "x_seconds_bucket{link=\"l\",path=\"a\",le=\"0.001\"} 2\n"
                  "x_seconds_bucket{link=\"l\",path=\"a\",le=\"0.01\"} 5\n"
                  "x_seconds_bucket{link=\"l\",path=\"a\",le=\"0.1\"} 5\n"
                  "x_seconds_bucket{link=\"l\",path=\"a\",le=\"+Inf\"} 7\n"
                  "x_seconds_sum{link=\"l\",path=\"a\"} 0.0375\n"
                  "x_seconds_count{link=\"l\",path=\"a\"} 7\n");
  const TParsedExposition Parsed = ParseExposition(Text);
  ASSERT_EQ(Parsed.Error, "");
  // The lookup names le alone although the series also has link and path, so labels left out of a
  // query do not prevent a match.
  EXPECT_EQ(Parsed.Value("x_seconds_bucket", {{"le", "+Inf"}}), 7);
}

// The figures the table's rows read. Damage stands for a condition under which a metric exists at
// all.
struct TFigures {
  std::uint64_t Bytes = 0;
  bool Damage = false;
};

// Each row carries a function without captures that turns the figures into samples, which lets the
// table be constexpr. Adding no sample is how a row says that its metric does not apply.
constexpr TMetricRow<TFigures> Rows[] = {
    {.Name = "t_bytes_total",
     .Type = TMetricType::Counter,
     .Help = "Bytes.",
     .Samples = [](const TFigures &F,
                   TMetricSamples &Out) { Out.Add({}, F.Bytes); }},
    {.Name = "t_damage_total",
     .Type = TMetricType::Counter,
     .Help = "Only where counted.",
     .Samples =
         [](const TFigures &F, TMetricSamples &Out) {
           // Without damage nothing is added, which differs from adding a zero: a zero would still
           // write the family.
           if (F.Damage)
             Out.Add({{"kind", "a"}}, std::uint64_t{3});
         }},
};

// With Damage false the second row's HELP and TYPE lines must vanish along with its sample; with
// it true both families appear, in a text that the strict reader accepts.
TEST(Exposition, ARowWithoutSamplesIsLeftOutWhole) {
  const std::span<const TMetricRow<TFigures>> Table(Rows);
  EXPECT_EQ(Exposition(Table, TFigures{7, false}, {{"input", "-"}}),
            "# HELP t_bytes_total Bytes.\n"
            "# TYPE t_bytes_total counter\n"
            "t_bytes_total{input=\"-\"} 7\n");
  const TParsedExposition Both =
      ParseExposition(Exposition(Table, TFigures{7, true}, {}));
  ASSERT_EQ(Both.Error, "");
  ASSERT_EQ(Both.Families.size(), 2u);
  EXPECT_EQ(Both.Value("t_damage_total", {{"kind", "a"}}), 3);
}

// The other tests take an empty Error as proof of a well-formed text, so the reader itself has to
// be shown to refuse. Head is also the start of the accepted text at the end, so a refusal of a
// text built on it comes from what follows it.
TEST(Exposition, TheStrictReaderRefusesWhatTheFormatDoesNotAllow) {
  const std::string Head = "# HELP m H\n# TYPE m gauge\n";
  const std::string Bad[] = {
      "",
      Head + "m 1",                      // no line feed at the end
      Head + "m 1\r\n",                  // CR LF
      Head + "m 1 1700000000\n",         // a timestamp
      Head + "m{a=\"x\",a=\"y\"} 1\n",   // a label twice
      Head + "m{a=\"\\t\"} 1\n",         // an escape it lacks
      Head + "m{a=\"x\"} one\n",         // not a number
      Head + "n 1\n",                    // outside its family
      "# TYPE m gauge\nm 1\n",           // no HELP
      Head + "m 1\n" + Head,             // the family again
      Head + "m 1\nm 2\n",               // the same series twice
      Head + "m{a=\"x\"\n",              // labels not closed
      "# HELP h H\n# TYPE h histogram\n" // no +Inf bucket
      "h_bucket{le=\"1\"} 1\nh_sum 1\nh_count 1\n",
      "# HELP h H\n# TYPE h histogram\n" // buckets fall
      "h_bucket{le=\"1\"} 2\nh_bucket{le=\"2\"} 1\n"
      "h_bucket{le=\"+Inf\"} 2\nh_sum 1\nh_count 2\n",
  };
  // Only the presence of an error is checked, so its wording may change freely.
  for (const std::string &Text : Bad)
    EXPECT_NE(ParseExposition(Text).Error, "") << Text;
  // The counterpart that must pass: a labelled and an unlabelled sample are two series of one
  // family, and an exponent is a valid number.
  EXPECT_EQ(ParseExposition(Head + "m{a=\"x\"} 1\nm 2.5e-3\n").Error, "");
}

// Both sides of the upper length are tried, 64 and 65, and the empty name. The accented letter is
// two bytes of UTF-8, both outside ASCII. The quote, backslash and line feed, which a label value
// would have to escape, are refused here outright.
TEST(LinkName, TakesOneTo64OfTheAllowedCharacters) {
  const std::pair<std::string, bool> Cases[] = {
      {"lab1", true},
      {"rack-3/port_7.a:b", true},
      {std::string(64, 'x'), true},
      {std::string(65, 'x'), false},
      {"", false},
      {"a b", false},
      {"a\"b", false},
      {"a\\b", false},
      {"a\nb", false},
      {"caf\xc3\xa9", false},
      {"a=b", false},
  };
  for (const auto &[Name, Valid] : Cases)
    EXPECT_EQ(ValidLinkName(Name), Valid) << Name;
}

// Gives each test a folder on the real disk named after the test, so that tests of this fixture do
// not meet each other's files.
class MetricsFile : public ::testing::Test {
protected:
  void SetUp() override {
    FDir =
        std::filesystem::temp_directory_path() /
        ("seqchk-metrics-" +
         std::string(
             ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that was cut short never reached TearDown, so its leftovers are cleared before the
    // folder is made.
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }
  std::filesystem::path FDir;
};

// The last text is shorter than the one before it, 2 bytes after 15: writing over the old file
// without cutting it would leave the longer text's tail behind.
TEST_F(MetricsFile, EachWriteReplacesTheFileAndLeavesNoTemporary) {
  const std::filesystem::path Path = FDir / "link.prom";
  const TMetricsFile File(Path.string());
  ASSERT_EQ(File.Replace("first\n"), 0);
  ASSERT_EQ(File.Replace("second, longer\n"), 0);
  ASSERT_EQ(File.Replace("3\n"), 0);
  EXPECT_EQ(Slurp(Path), "3\n");
  // The temporary file lies beside the target under the target's name with .tmp added; the tests
  // look for it by that name.
  EXPECT_FALSE(std::filesystem::exists(Path.string() + ".tmp"));
}

// Replace does not create the folder. Only a result other than 0 is asked for, as the code itself
// is the system's.
TEST_F(MetricsFile, AFolderThatIsNotThereFailsWithTheSystemsCode) {
  const TMetricsFile File((FDir / "none" / "link.prom").string());
  EXPECT_NE(File.Replace("x\n"), 0);
}

// The rename refused: the file keeps its last whole contents, and the
// temporary file is gone.
class TRenameFails : public TFakeSystem {
public:
  // Only the rename is overridden. The 13 is returned without touching either file and must come
  // out of Replace unchanged.
  std::int32_t RenameFile(const std::string &, const std::string &) override {
    return 13;
  }
};

TEST_F(MetricsFile, ARefusedRenameKeepsTheOldFileWhole) {
  const std::filesystem::path Path = FDir / "link.prom";
  const TMetricsFile File(Path.string());
  ASSERT_EQ(File.Replace("old\n"), 0);
  // Sys is not passed to File, so its construction alone has to put it in force. It therefore
  // comes after the first write, which needs a rename that works.
  TRenameFails Sys;
  EXPECT_EQ(File.Replace("new\n"), 13);
  EXPECT_EQ(Slurp(Path), "old\n");
  EXPECT_FALSE(std::filesystem::exists(Path.string() + ".tmp"));
}

} // namespace
