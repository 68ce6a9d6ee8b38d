// The reads of a PRBS as the latency sees them. A read stands for a known
// byte of the sequence when it ends while the check is locked and brought
// no bit error; a read inside a window that is later lost stands for
// none, so each read is told only once the windows it lies in are
// settled. The byte it stands for is its input offset, moved by where in
// the sequence each lock found itself: a slip that lost the lock moves
// every later byte.
#ifndef SEQCHK_SEQCHK_CHECK_PRBSARRIVALS_H
#define SEQCHK_SEQCHK_CHECK_PRBSARRIVALS_H

#include "seqchk/contract/Check.h"
#include "seqchk/prbs/PrbsLock.h"

#include <cstdint>
#include <deque>

namespace Seqchk {

class TPrbsArrivals {
public:
  // How far from the input offset a lock's place in the sequence is
  // looked for, in bits; beyond it the bytes go on as before the lock.
  static constexpr std::uint64_t Reach = 1ull << 20;

  TPrbsArrivals(const TPrbsLock &Lock, TCheckEvents &Events) noexcept
      : FLock(Lock), FEvents(Events) {}
  // Around the lock's taking in of one read that returned at Now, the
  // Reads-th to bring bytes.
  void Before() noexcept { FWrongBefore = FLock.WrongBits(); }
  void After(std::int64_t Now, std::uint64_t Reads);
  // The lock lost a window: the reads waiting in it stand for nothing.
  void Lost() noexcept;
  // The input is over (or the check stopped): every read waiting is told.
  void Finish();

private:
  struct TWaiting {
    TArrival Arrival;
    std::uint64_t EndBit = 0; // the input bits up to the read's end
  };
  void Place();
  void Release(std::uint64_t Settled);

  const TPrbsLock &FLock;
  TCheckEvents &FEvents;
  std::deque<TWaiting> FWaiting;
  std::uint64_t FWrongBefore = 0;
  std::uint64_t FLocksSeen = 0;
  // The sequence's bit for input bit 0: the bits' offset in the input,
  // moved by what the latest lock found.
  std::int64_t FShift = 0;
};

} // namespace Seqchk

#endif
