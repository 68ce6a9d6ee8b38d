/*
 * Sorts each arriving range into first receipts, late finds and duplicates, keeping runs only for
 * a sliding window and for recent losses. Add passes what lies below FFloor to Late and merges the
 * rest into the open runs; Tidy then moves FFloor up through DecideTo, which records the gaps it
 * passes as lost. FHigh rises only after the counting, because Fresh judges lateness against its
 * old value.
 */
#include "seqchk/keep/Ledger.h"

#include <algorithm>

namespace Seqchk {

TLedger::TLedger(std::uint64_t End, const TLedgerLimits &Limits)
    : FEnd(End), FLimits(Limits) {
  Tidy();
}

void TLedger::Fresh(std::uint64_t From, std::uint64_t To) noexcept {
  // First receipts: those below a position already received came late.
  FReceived += To - From;
  if (From < FHigh)
    FOutOfOrder += std::min(To, FHigh) - From;
}

void TLedger::Late(std::uint64_t From, std::uint64_t To) {
  // Decided positions: a loss is taken back, the rest had come before.
  std::uint64_t Found = 0;
  if (To > FForgotten) {
    auto It = FLost.upper_bound(From);
    if (It != FLost.begin())
      --It;
    while (It != FLost.end() && It->first < To) {
      const std::uint64_t A = std::max(From, It->first);
      const std::uint64_t B = std::min(To, It->second);
      if (A >= B) {
        ++It;
        continue;
      }
      // With [10, 20) lost, a late [12, 15) counts 3 found and leaves [10, 12) and [15, 20) lost.
      Found += B - A;
      const std::uint64_t RunFrom = It->first, RunTo = It->second;
      It = FLost.erase(It);
      if (RunFrom < A)
        FLost.emplace(RunFrom, A);
      if (B < RunTo)
        It = FLost.emplace(B, RunTo).first;
    }
  }
  FReceived += Found;
  FOutOfOrder += Found;
  FDuplicated += To - From - Found;
}

void TLedger::Add(std::uint64_t Position, std::uint64_t Size) {
  std::uint64_t A = std::min(Position, FEnd);
  const std::uint64_t B =
      Size > FEnd - A ? FEnd : A + Size; // never past the stream
  if (A >= B)
    return;
  if (A < FFloor) {
    const std::uint64_t To = std::min(B, FFloor);
    Late(A, To);
    A = To;
    if (A == B)
      return;
  }
  // The open runs that [A, B) overlaps or touches merge with it.
  auto It = FOpen.upper_bound(A);
  if (It != FOpen.begin() && std::prev(It)->second >= A)
    --It;
  std::uint64_t From = A, To = B, Cursor = A;
  // With [10, 20) and [30, 40) open, adding [15, 35) counts 5 + 5 duplicates and 10 fresh, and
  // leaves one run [10, 40).
  while (It != FOpen.end() && It->first <= B) {
    if (It->first > Cursor)
      Fresh(Cursor, It->first);
    const std::uint64_t Both = std::max(Cursor, It->first);
    const std::uint64_t Upto = std::min(B, It->second);
    if (Upto > Both)
      FDuplicated += Upto - Both;
    Cursor = std::max(Cursor, It->second);
    From = std::min(From, It->first);
    To = std::max(To, It->second);
    It = FOpen.erase(It);
  }
  if (Cursor < B)
    Fresh(Cursor, B);
  FOpen.emplace(From, To);
  FHigh = std::max(FHigh, B);
  Tidy();
}

void TLedger::Tidy() {
  while (FOpen.size() > FLimits.Open)
    DecideTo(FOpen.begin()->second);
  if (FHigh - FFloor > FLimits.Window + FLimits.Slack)
    DecideTo(FHigh - FLimits.Window);
  // DecideTo may have erased the run FTop pointed to, so it is found again before Receive writes
  // through it.
  FTopOpen = !FOpen.empty() && std::prev(FOpen.end())->second == FHigh;
  if (FTopOpen)
    FTop = std::prev(FOpen.end());
  const std::uint64_t Room = FLimits.Window + FLimits.Slack;
  // Capped at FEnd, so the shortcut in Receive cannot run past the stream; near the top of the
  // range the sum saturates instead of wrapping.
  FNextTidy =
      std::min(FEnd, FFloor > UINT64_MAX - Room ? UINT64_MAX : FFloor + Room);
}

void TLedger::DecideTo(std::uint64_t To) {
  while (!FOpen.empty() && FOpen.begin()->first < To) {
    const auto First = FOpen.begin();
    if (First->first > FFloor)
      AddLost(FFloor, First->first);
    // A run across To is split: its lower part is decided as received, the rest stays open under a
    // new key.
    if (First->second > To) {
      const std::uint64_t RunTo = First->second;
      FOpen.erase(First);
      FOpen.emplace(To, RunTo);
      FFloor = To;
      return;
    }
    FFloor = First->second;
    FOpen.erase(First);
  }
  if (FFloor < To) {
    AddLost(FFloor, To);
    FFloor = To;
  }
}

void TLedger::AddLost(std::uint64_t From, std::uint64_t To) {
  if (!FLost.empty() && std::prev(FLost.end())->second == From)
    std::prev(FLost.end())->second = To;
  else
    FLost.emplace(From, To);
  while (FLost.size() > FLimits.Decided) {
    // The lowest run goes first; its positions still count as lost, even if they arrive later.
    FForgotten = FLost.begin()->second;
    FLost.erase(FLost.begin());
  }
}

TStreamFigures TLedger::Figures(bool UpToEnd) const noexcept {
  TStreamFigures F;
  F.Positions = UpToEnd && FEnd != UINT64_MAX ? FEnd : FHigh;
  F.Received = FReceived;
  // FReceived counts a position once at most, and gaps not yet decided are included here as lost.
  F.Lost = F.Positions - FReceived;
  F.OutOfOrder = FOutOfOrder;
  F.Duplicated = FDuplicated;
  return F;
}

} // namespace Seqchk
