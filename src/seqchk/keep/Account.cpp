// What an ended place's bytes stand for in the ledger: its changed bytes
// stand for the positions they were compared with, and an extra run is
// the stream's bytes from elsewhere when Sources finds it so.
#include "seqchk/keep/Tracker.h"

#include "Sources.h"

namespace Seqchk {

void TTracker::Stray(std::uint64_t From, std::uint64_t Size) {
  // Only bytes still held can be looked at (a long place keeps its last).
  if (Size == 0 || From < FBase || From + Size > FEnd)
    return;
  FSources->Cover(At(From), static_cast<std::size_t>(Size),
                  [&](const TSources::TRun &Run) {
                    FLedger->Receive(Run.Position, Run.Size);
                  });
}

void TTracker::Account(const TPlace &Place, std::uint64_t In, std::int64_t E) {
  if (!FLedger)
    return;
  if (E < 0) {
    // The input went back: every byte of the place is extra.
    Stray(FStart, In);
    return;
  }
  // The bytes that stand for positions from P on, with a missing run
  // taken to follow them (as in a long place); the rest are extra.
  const std::uint64_t Standing = In - std::min(In, Place.Extra);
  const std::uint64_t Extra = In - Standing;
  const bool Held = FStart >= FBase && FStart + In <= FEnd && !FLong;
  if (Extra == 0 || Standing == 0 || !Held) {
    // A long place's extra run is at its end, as its counts say.
    FLedger->Receive(FP, Standing);
    Stray(FStart + Standing, Extra);
    return;
  }
  // The extra run before or after the rest, whichever is the stream's
  // (a datagram from elsewhere, ahead of or behind the place's own).
  const std::size_t Front = FSources->Cover(
      At(FStart), static_cast<std::size_t>(Extra), nullptr);
  const std::size_t Back = FSources->Cover(
      At(FStart + Standing), static_cast<std::size_t>(Extra), nullptr);
  if (Front > Back) {
    Stray(FStart, Extra);
    FLedger->Receive(FP, Standing);
  } else {
    FLedger->Receive(FP, Standing);
    Stray(FStart + Standing, Extra);
  }
}

} // namespace Seqchk
