// A monotonic clock and sleeping, for pacing output and for timeouts, and
// the time of day, for logs.
#ifndef SEQCHK_PLATFORM_CLOCK_H
#define SEQCHK_PLATFORM_CLOCK_H

#include <cstdint>

namespace Rtl {

// Nanoseconds since some fixed point; never goes backwards.
std::int64_t MonotonicNanoseconds();

// Sleeps for about Nanoseconds (nothing when it is 0 or less).
void SleepNanoseconds(std::int64_t Nanoseconds);

// The time of day: milliseconds since 1970-01-01 00:00:00 UTC.
std::int64_t WallClockMilliseconds();

// How far the local time is ahead of UTC at UnixSeconds, in seconds.
std::int64_t LocalOffsetSeconds(std::int64_t UnixSeconds);

} // namespace Rtl

#endif
