// Which stream positions have come in, and in what order: the figures of
// a datagram link under numbered blocks. A position below the highest
// received that never came is lost; one whose first receipt came after
// that of a higher position came out of order; every receipt after the
// first is a duplicate.
#ifndef SEQCHK_SEQCHK_KEEP_LEDGER_H
#define SEQCHK_SEQCHK_KEEP_LEDGER_H

#include "seqchk/contract/Check.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace Seqchk {

struct TLedgerLimits {
  // Positions this far behind the highest received are decided for good.
  std::uint64_t Window = std::uint64_t{256} << 20;
  // At most this many runs of received positions are kept open, and this
  // many runs of positions decided lost are remembered for a late receipt.
  std::size_t Open = 65536;
  std::size_t Decided = 65536;
  // Deciding waits until the window has grown by this much more, so that
  // a clean run decides once in a while, not at every read.
  std::uint64_t Slack = std::uint64_t{1} << 20;
};

class TLedger {
public:
  // Positions from End on are outside the stream and never counted.
  explicit TLedger(std::uint64_t End = UINT64_MAX,
                   const TLedgerLimits &Limits = {});

  // Size positions from Position on came in, lowest first.
  void Receive(std::uint64_t Position, std::uint64_t Size) {
    // In step after in step: one more run at the top, nothing to look up.
    if (Size != 0 && Position == FHigh && FTopOpen &&
        Size <= FNextTidy - Position) {
      FTop->second += Size;
      FHigh += Size;
      FReceived += Size;
      return;
    }
    Add(Position, Size);
  }

  // The figures up to the highest position received, or up to End when
  // the stream's size is known.
  TStreamFigures Figures(bool UpToEnd) const noexcept;

  std::size_t OpenRuns() const noexcept { return FOpen.size(); }
  std::size_t DecidedRuns() const noexcept { return FLost.size(); }

private:
  void Add(std::uint64_t Position, std::uint64_t Size);
  void Fresh(std::uint64_t From, std::uint64_t To) noexcept;
  void Late(std::uint64_t From, std::uint64_t To);
  void Tidy();
  void DecideTo(std::uint64_t To);
  void AddLost(std::uint64_t From, std::uint64_t To);

  std::uint64_t FEnd;
  TLedgerLimits FLimits;
  // Runs [first, second) received, all at or above FFloor; below FFloor
  // every position is decided, and FLost holds the runs decided lost.
  std::map<std::uint64_t, std::uint64_t> FOpen;
  std::map<std::uint64_t, std::uint64_t> FLost;
  std::uint64_t FFloor = 0;
  // Below FForgotten, runs decided lost were let go: a receipt there
  // counts as a duplicate.
  std::uint64_t FForgotten = 0;
  std::uint64_t FHigh = 0; // the highest position received, plus one
  std::uint64_t FReceived = 0, FOutOfOrder = 0, FDuplicated = 0;
  // The run that ends at FHigh, if any; and how far it may grow before
  // the window needs a look.
  std::map<std::uint64_t, std::uint64_t>::iterator FTop;
  bool FTopOpen = false;
  std::uint64_t FNextTidy = 0;
};

} // namespace Seqchk

#endif
