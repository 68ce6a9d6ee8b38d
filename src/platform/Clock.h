// A monotonic clock and sleeping, for pacing output and for timeouts.
#ifndef SEQCHK_PLATFORM_CLOCK_H
#define SEQCHK_PLATFORM_CLOCK_H

#include <cstdint>

namespace Rtl {

// Nanoseconds since some fixed point; never goes backwards.
std::int64_t MonotonicNanoseconds();

// Sleeps for about Nanoseconds (nothing when it is 0 or less).
void SleepNanoseconds(std::int64_t Nanoseconds);

} // namespace Rtl

#endif
