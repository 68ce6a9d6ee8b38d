// POSIX helpers the backend files share: descriptors from handles, and the
// one place where interrupted or would-block calls are retried.
#ifndef SEQCHK_PLATFORM_UNIX_RETRY_H
#define SEQCHK_PLATFORM_UNIX_RETRY_H

#include "platform/Interrupt.h"
#include "platform/System.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/types.h>

namespace Rtl::Unix {

inline int Descriptor(THandle Handle) {
  return Handle < 0 || Handle > INT_MAX ? -1 : static_cast<int>(Handle);
}

// Runs a system call until it is not interrupted by a signal, unless the
// signal was the user's interruption, which the caller must see. A descriptor
// that was left non-blocking is waited for instead of failing, so an
// inherited O_NONBLOCK never turns into a bogus error.
template <class TCall> ssize_t Retry(int Fd, short Events, TCall Call) {
  for (;;) {
    const ssize_t Result = Call();
    if (Result >= 0)
      return Result;
    if (errno == EINTR) {
      if (Interrupted())
        return Result;
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return Result;
    pollfd Wait{Fd, Events, 0};
    if (::poll(&Wait, 1, -1) < 0 && errno != EINTR)
      return -1;
  }
}

// One request never asks for more than a read or write can report.
inline std::size_t Clamp(std::size_t Count) {
  return std::min<std::size_t>(Count, SSIZE_MAX);
}

} // namespace Rtl::Unix

#endif
