// The fields of -progress, as a terminal and a log show them.
#include "seqchk/report/Progress.h"
#include "seqchk/report/ReportTexts.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressFields, BinaryUnitsWithOneDecimal) {
  const struct {
    double Bytes;
    const char *Text;
  } Cases[] = {{0, "0 B"},
               {1023, "1023 B"},
               {1024, "1.0 KiB"},
               {1536, "1.5 KiB"},
               {1048575, "1.0 MiB"},
               {3.2 * 1024 * 1024 * 1024, "3.2 GiB"},
               {412.7 * 1024 * 1024, "412.7 MiB"},
               {5.0 * 1024 * 1024 * 1024 * 1024, "5.0 TiB"}};
  // The unit has to allow for rounding: 1048575 bytes are 1023.999 KiB, which one decimal would
  // show as 1024.0 KiB, so 1.0 MiB is expected instead. Below 1024 the count has no decimal.
  for (const auto &C : Cases)
    EXPECT_EQ(Seqchk::BinaryBytes(C.Bytes), C.Text) << C.Bytes;
}

TEST(ProgressFields, DurationsAsHoursMinutesSeconds) {
  EXPECT_EQ(Seqchk::Duration(0), "0:00:00");
  EXPECT_EQ(Seqchk::Duration(83), "0:01:23");
  EXPECT_EQ(Seqchk::Duration(121), "0:02:01");
  EXPECT_EQ(Seqchk::Duration(3 * 3600 + 5), "3:00:05");
  // Hours are the largest unit: they are not folded into days and may take more than two digits.
  EXPECT_EQ(Seqchk::Duration(100 * 3600), "100:00:00");
}

TEST(ProgressFields, TerminalAndLogCarryTheSameFields) {
  Seqchk::TProgressFields F;
  F.Total = static_cast<std::uint64_t>(3.2 * 1024 * 1024 * 1024);
  F.Rate = 412.7 * 1024 * 1024;
  F.Elapsed = 83;
  EXPECT_EQ(Seqchk::ProgressText(F, true),
            "Progress: 3.2 GiB checked, 412.7 MiB/s, 0:01:23 elapsed");
  EXPECT_EQ(Seqchk::ProgressText(F, false), "3.2 GiB  412.7 MiB/s  0:01:23");

  // A known size adds the share done and the time left; -keep the places.
  F.Expected = F.Total * 100 / 37;
  F.Keep = true;
  F.Places = 2;
  const std::string Log = Seqchk::ProgressText(F, true);
  // Expected was rounded down, so the share is a hair above 37% and dropping the fraction still
  // gives 37.
  EXPECT_EQ(Log.substr(0, Log.find(", ETA")),
            "Progress: 3.2 GiB checked, 412.7 MiB/s, 0:01:23 elapsed, 37%");
  // About 5.85e9 bytes left at 432.7e6 a second make 13.5 seconds; the last digit is left open to
  // either rounding.
  EXPECT_NE(Log.find(", ETA 0:00:1"), std::string::npos) << Log;
  EXPECT_EQ(Log.substr(Log.rfind(", ") + 2), "2 damaged places");
  F.Places = 1;
  // Without a rate there is no time left to work out, so dashes take its place.
  F.Rate = 0;
  EXPECT_EQ(Seqchk::ProgressText(F, false),
            "3.2 GiB  0 B/s  0:01:23  37%  ETA -:--:--  1 damaged place");
}

} // namespace
