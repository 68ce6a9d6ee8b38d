// What the damage means: each classic fault of a serial line or a disk
// leaves its own mark on the bytes of a damaged place. The diagnosis looks
// at each place as it is told and names the faults whose mark nearly every
// place bears, so that a stray accident elsewhere does not hide them.
#ifndef SEQCHK_SEQCHK_REPORT_DIAGNOSIS_H
#define SEQCHK_SEQCHK_REPORT_DIAGNOSIS_H

#include "seqchk/contract/Check.h"
#include "seqchk/report/FaultMarks.h"
#include "seqchk/report/PlaceKinds.h"

#include <cstdint>
#include <vector>

namespace Seqchk {

// The faults, in the order they are judged.
enum class THint {
  CrAdded,     // LF turned into CR LF
  CrAsLf,      // CR received as LF
  LfAsCr,      // LF received as CR
  CrLost,      // CR dropped
  XonXoff,     // XON and XOFF taken out by software flow control
  SevenBits,   // the top bit of every byte cleared
  NeverInStep, // the whole input out of step: another master altogether
  FirstBlock,  // the same difference in every block: the first was damaged
  Zeros,       // damaged bytes read as 0x00
  Ones,        // damaged bytes read as 0xFF
  Repeats,     // the input repeats with another period than the count
  // Told after the others: what comes back under -send arrives in steps
  // (Every ms) of a USB adapter's latency timer.
  LatencyTimer
};

// A fault found, and how many of the places bear its mark.
struct TFoundHint {
  THint Hint = THint::CrAdded;
  std::uint64_t Places = 0;
  std::uint64_t Of = 0; // all the damaged places
  // Repeats: the input's period, and the count it was checked with;
  // LatencyTimer: the step in ms.
  std::uint64_t Every = 0;
  std::uint64_t Count = 0;
  bool Partial() const noexcept { return Places < Of; }
};

class TDiagnosis {
public:
  // Count: the master's length; KnownMaster: it was known in advance (the
  // check then starts at offset 0, else at Count).
  TDiagnosis(std::uint64_t Count, bool KnownMaster) noexcept
      : FCount(Count), FKnownMaster(KnownMaster), FBlocks(Count), FSteps(0),
        FStreamed(Count) {}

  // The bytes of a place too long to keep whole, before the place.
  void Bytes(const TPlaceBytes &Bytes) { FStreamed.Bytes(Bytes); }
  void Place(const TPlace &Place, const TPlaceView &View);
  // The faults that hold, over Total bytes read.
  std::vector<TFoundHint> Hints(std::uint64_t Total) const;

private:
  // For each mark: the places that bear it, their damaged bytes and their
  // length, and how many of the bytes it names they hold.
  struct TTally {
    std::uint64_t Places = 0;
    std::uint64_t Damaged = 0;
    std::uint64_t Length = 0;
    std::uint64_t Named = 0;
  };
  // Places and Damaged are nearly all there are.
  bool NearlyAll(std::uint64_t Places, std::uint64_t Damaged) const noexcept;

  std::uint64_t FCount;
  bool FKnownMaster;
  TTally FTallies[Marks];
  std::uint64_t FPlaces = 0;
  std::uint64_t FDamaged = 0;
  // The first place, for the input never in step.
  TPlace FFirst;
  std::uint64_t FFirstLength = 0;
  // Places alike in their counts and their phase in the master, and alike
  // in their counts alone.
  TPlaceKinds FBlocks;
  TPlaceKinds FSteps;
  // The last place, when the end of the input cut it short: its counts
  // say only how far it went.
  bool FCut = false;
  std::uint64_t FCutOffset = 0;
  std::uint64_t FCutDamaged = 0;
  TStreamedMarks FStreamed;
};

} // namespace Seqchk

#endif
