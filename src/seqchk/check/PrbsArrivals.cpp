#include "seqchk/check/PrbsArrivals.h"

#include "seqchk/prbs/PrbsPosition.h"

namespace Seqchk {

void TPrbsArrivals::Place() {
  // The lock's register is the n bits that end the read; where in the
  // sequence those bits lie is looked for near where the bits before
  // the lock said the input stood.
  const std::uint64_t N =
      static_cast<std::uint64_t>(FLock.Figures().Found.Sequence().Length);
  const std::uint64_t At = FLock.Bits() - N;
  const std::int64_t Guess = static_cast<std::int64_t>(At) + FShift;
  const std::optional<std::uint64_t> Found =
      NearestPrbsBit(FLock.Figures().Found.Sequence(), FLock.State(),
                     Guess > 0 ? static_cast<std::uint64_t>(Guess) : 0, Reach);
  if (Found)
    FShift = static_cast<std::int64_t>(*Found) - static_cast<std::int64_t>(At);
}

void TPrbsArrivals::After(std::int64_t Now, std::uint64_t Reads) {
  const bool Locked = FLock.Locked();
  if (Locked && FLock.Locks() != FLocksSeen) {
    FLocksSeen = FLock.Locks();
    Place();
  }
  TWaiting W;
  W.EndBit = FLock.Bits();
  W.Arrival.Now = Now;
  W.Arrival.Reads = Reads;
  const std::int64_t Last = static_cast<std::int64_t>(W.EndBit) - 1 + FShift;
  W.Arrival.InStep = Locked && !FLock.Mismatch() &&
                     FLock.WrongBits() == FWrongBefore && Last >= 0;
  if (W.Arrival.InStep)
    W.Arrival.Position = static_cast<std::uint64_t>(Last) / 8 + 1;
  FWaiting.push_back(W);
  Release(FLock.SettledBits());
}

void TPrbsArrivals::Lost() noexcept {
  for (TWaiting &W : FWaiting)
    if (W.EndBit > FLock.LostFrom())
      W.Arrival.InStep = false;
}

void TPrbsArrivals::Finish() { Release(UINT64_MAX); }

void TPrbsArrivals::Release(std::uint64_t Settled) {
  while (!FWaiting.empty() && FWaiting.front().EndBit <= Settled) {
    FEvents.Arrived(FWaiting.front().Arrival);
    FWaiting.pop_front();
  }
}

} // namespace Seqchk
