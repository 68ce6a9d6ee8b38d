// What the damage means: each classic fault of a serial line or a disk
// leaves its own mark on the bytes of every damaged place. The diagnosis
// looks at each place as it is told and names the faults whose mark every
// place bears.
#ifndef SEQCHK_SEQCHK_REPORT_DIAGNOSIS_H
#define SEQCHK_SEQCHK_REPORT_DIAGNOSIS_H

#include "seqchk/check/Check.h"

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
  Zeros        // damaged bytes read as zero
};

class TDiagnosis {
public:
  // Count: the master's length; KnownMaster: it was known in advance (the
  // check then starts at offset 0, else at Count).
  TDiagnosis(std::uint64_t Count, bool KnownMaster) noexcept
      : FCount(Count), FKnownMaster(KnownMaster) {}

  void Place(const TPlace &Place, const TPlaceView &View);
  // The faults that hold, over Total bytes checked.
  std::vector<THint> Hints(std::uint64_t Total) const;

private:
  // For each of the rules that look at bytes: whether every place so far
  // bears its mark, and how many of the bytes it names were seen.
  struct TRule {
    bool Holds = true;
    std::uint64_t Named = 0;
    void Judge(bool Fits, std::uint64_t Bytes) noexcept {
      Holds = Holds && Fits;
      Named += Bytes;
    }
  };
  enum { Added, AsLf, AsCr, Lost, Flow, Seven, ZeroBytes, ByteRules };

  std::uint64_t FCount;
  bool FKnownMaster;
  TRule FRules[ByteRules];
  std::uint64_t FPlaces = 0;
  // The first place, and whether every later one is like it.
  TPlace FFirst;
  std::uint64_t FFirstLength = 0;
  bool FAlike = true;
};

} // namespace Seqchk

#endif
