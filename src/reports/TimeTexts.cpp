/*
 * Turns milliseconds since 1970 into date and time text by integer arithmetic alone, without the C
 * library's time functions. The UTC and local forms share one calendar conversion and one layout;
 * local time is just the count shifted by an offset before converting.
 */
#include "reports/TimeTexts.h"

#include "platform/System.h"
#include "platform/Text.h"

namespace Reports {

namespace {
constexpr std::int64_t MsPerDay = 86400000;

struct TCivil {
  long long Year;
  unsigned Month, Day, Hour, Minute, Second, Millisecond;
};

// Days since 1970-01-01 to a date of the proleptic Gregorian calendar
// (H. Hinnant's civil_from_days).
TCivil Civil(std::int64_t Ms) {
  std::int64_t Days = Ms / MsPerDay;
  std::int64_t Rest = Ms % MsPerDay;
  // Division rounds toward zero, so times before 1970 need a borrow: -1 ms becomes day -1 with
  // 86399999 ms left, which is 1969-12-31 23:59:59.999.
  if (Rest < 0) {
    Rest += MsPerDay;
    --Days;
  }
  // Counts days from 0000-03-01. Years starting in March put the leap day last, and 146097 days
  // make one 400-year era.
  const std::int64_t Z = Days + 719468;
  const std::int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const auto DayOfEra = static_cast<unsigned>(Z - Era * 146097);
  const unsigned YearOfEra =
      (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  const unsigned DayOfYear =
      DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  const unsigned MonthIndex = (5 * DayOfYear + 2) / 153;
  TCivil C{};
  C.Day = DayOfYear - (153 * MonthIndex + 2) / 5 + 1;
  C.Month = MonthIndex < 10 ? MonthIndex + 3 : MonthIndex - 9;
  // January and February belong to the March-based year before, hence the added 1.
  C.Year = static_cast<long long>(YearOfEra) + Era * 400 + (C.Month <= 2);
  const auto R = static_cast<unsigned>(Rest);
  C.Hour = R / 3600000;
  C.Minute = R / 60000 % 60;
  C.Second = R / 1000 % 60;
  C.Millisecond = R % 1000;
  return C;
}

std::string Text(std::int64_t Ms, char Between, const char *After) {
  const TCivil C = Civil(Ms);
  return Rtl::Format("%04lld-%02u-%02u%c%02u:%02u:%02u.%03u%s", C.Year, C.Month,
                     C.Day, Between, C.Hour, C.Minute, C.Second, C.Millisecond,
                     After);
}
} // namespace

std::string UtcTimeText(std::int64_t UnixMilliseconds) {
  return Text(UnixMilliseconds, 'T', "Z");
}

std::string LocalTimeText(std::int64_t UnixMilliseconds,
                          std::int64_t OffsetSeconds) {
  return Text(UnixMilliseconds + OffsetSeconds * 1000, ' ', "");
}

std::string UtcNow() {
  return UtcTimeText(Rtl::System().WallClockMilliseconds());
}

std::string LocalNow() {
  Rtl::TSystem &Sys = Rtl::System();
  const std::int64_t Ms = Sys.WallClockMilliseconds();
  // Rounds down for negative times too: -1 ms is in second -1, not 0. The same clock reading
  // serves the offset and the text, so the two can't disagree.
  const std::int64_t Seconds = Ms >= 0 ? Ms / 1000 : (Ms - 999) / 1000;
  return LocalTimeText(Ms, Sys.LocalOffsetSeconds(Seconds));
}

} // namespace Reports
