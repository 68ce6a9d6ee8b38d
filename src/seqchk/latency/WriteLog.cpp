/*
 * Keeps the latest writes in a ring of running byte totals and times, under one lock. Wrote
 * appends and SentAt searches by halves, which needs totals that never fall.
 */
#include "seqchk/latency/WriteLog.h"

namespace Seqchk {

TWriteLog::TWriteLog(std::size_t Capacity) : FRing(Capacity ? Capacity : 1) {}

void TWriteLog::Wrote(std::uint64_t Sent, std::int64_t Now) {
  const std::lock_guard<std::mutex> Guard(FLock);
  ++FWrites;
  // Dropping the oldest entry keeps its total in FGone, the boundary SentAt needs to tell lost
  // positions from kept ones.
  if (FCount == FRing.size()) {
    FGone = FRing[FFirst].Sent;
    FFirst = (FFirst + 1) % FRing.size();
    --FCount;
  }
  FRing[(FFirst + FCount) % FRing.size()] = {Sent, Now};
  ++FCount;
}

TWriteLog::TFound TWriteLog::SentAt(std::uint64_t Position,
                                    std::int64_t &At) const {
  const std::lock_guard<std::mutex> Guard(FLock);
  const auto Entry = [&](std::size_t I) -> const TEntry & {
    return FRing[(FFirst + I) % FRing.size()];
  };
  if (FCount == 0 || Entry(FCount - 1).Sent <= Position)
    return TFound::NotYet;
  // With 100 as the dropped total, position 99 is lost, while 100 left with the oldest entry kept.
  if (FGone > Position)
    return TFound::Lost;
  // The first entry that had sent more than Position bytes.
  std::size_t Low = 0;
  std::size_t High = FCount - 1;
  while (Low < High) {
    const std::size_t Mid = Low + (High - Low) / 2;
    if (Entry(Mid).Sent > Position)
      High = Mid;
    else
      Low = Mid + 1;
  }
  At = Entry(Low).At;
  return TFound::Yes;
}

std::uint64_t TWriteLog::Writes() const {
  const std::lock_guard<std::mutex> Guard(FLock);
  return FWrites;
}

} // namespace Seqchk
