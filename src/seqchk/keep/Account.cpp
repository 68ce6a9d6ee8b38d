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

void TTracker::Standing(std::uint64_t From, std::uint64_t Size,
                        std::uint64_t Missing) {
  // The bytes before a missing run agree with the stream from P on; those
  // after it stand for the positions past the run.
  std::uint64_t Before = Size;
  if (Missing > 0 && !FLong && From >= FBase && From + Size <= FEnd) {
    Before = FStream.Match(At(From), static_cast<std::size_t>(Size), FP);
    // Of the spots where both halves agree, the earliest, as the place's
    // own run is placed: past each byte that differs after the run.
    for (std::uint64_t J = 0; J < Before;) {
      const auto Rest = static_cast<std::size_t>(Size - J);
      const std::size_t Same =
          FStream.Match(At(From + J), Rest, FP + J + Missing);
      if (Same == Rest) {
        Before = J;
        break;
      }
      J += Same + 1;
    }
  }
  FLedger->Receive(FP, Before);
  FLedger->Receive(FP + Before + Missing, Size - Before);
}

void TTracker::Account(const TPlace &Place, std::uint64_t In, std::int64_t E) {
  if (!FLedger)
    return;
  if (E < 0) {
    // The input went back: every byte of the place is extra.
    Stray(FStart, In);
    return;
  }
  // The bytes that stand for positions from P on, the missing run among
  // them; the rest are extra.
  const std::uint64_t Kept = In - std::min(In, Place.Extra);
  const std::uint64_t Extra = In - Kept;
  const bool Held = FStart >= FBase && FStart + In <= FEnd && !FLong;
  if (Extra == 0 || Kept == 0 || !Held) {
    // A long place's extra run is at its end, as its counts say.
    Standing(FStart, Kept, Place.Missing);
    Stray(FStart + Kept, Extra);
    return;
  }
  // The extra run before or after the rest, whichever is the stream's
  // (a datagram from elsewhere, ahead of or behind the place's own).
  const std::size_t Front =
      FSources->Cover(At(FStart), static_cast<std::size_t>(Extra), nullptr);
  const std::size_t Back = FSources->Cover(
      At(FStart + Kept), static_cast<std::size_t>(Extra), nullptr);
  if (Front > Back) {
    Stray(FStart, Extra);
    Standing(FStart + Extra, Kept, Place.Missing);
  } else {
    Standing(FStart, Kept, Place.Missing);
    Stray(FStart + Kept, Extra);
  }
}

} // namespace Seqchk
