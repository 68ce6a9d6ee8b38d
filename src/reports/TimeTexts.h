// The time of day as the reports write it.
#ifndef SEQCHK_REPORTS_TIMETEXTS_H
#define SEQCHK_REPORTS_TIMETEXTS_H

#include <cstdint>
#include <string>

namespace Reports {

// UnixMilliseconds as UTC in ISO 8601: 2026-12-24T08:30:01.123Z.
std::string UtcTimeText(std::int64_t UnixMilliseconds);
// UnixMilliseconds as local time, OffsetSeconds ahead of UTC:
// 2026-12-24 08:30:01.123.
std::string LocalTimeText(std::int64_t UnixMilliseconds,
                          std::int64_t OffsetSeconds);
// The time of day now, as the system tells it: UTC, and local.
std::string UtcNow();
std::string LocalNow();

} // namespace Reports

#endif
