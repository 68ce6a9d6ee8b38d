// The marks that the classic faults of a serial line or a disk leave on
// the bytes of one damaged place: what the diagnosis judges each place by.
// A place kept whole is judged on its view; a place too long to keep whole
// on its bytes as they stream past, for the marks that need each byte once.
#ifndef SEQCHK_SEQCHK_REPORT_FAULTMARKS_H
#define SEQCHK_SEQCHK_REPORT_FAULTMARKS_H

#include "seqchk/contract/Check.h"

#include <cstdint>
#include <vector>

namespace Seqchk {

// The marks on a place's bytes, in the order they are judged.
enum TMark {
  CrAddedMark,   // the input less each CR right before an LF is the stream
  CrAsLfMark,    // each changed byte an LF where the stream has a CR
  LfAsCrMark,    // each changed byte a CR where the stream has an LF
  CrLostMark,    // the stream less each CR is the input
  XonXoffMark,   // the stream less each XON and XOFF is the input
  SevenBitsMark, // each byte the stream's with its top bit clear
  ZerosMark,     // each changed byte 0x00
  OnesMark,      // each changed byte 0xFF
  Marks
};

// What one place shows: whether it bears each mark, and how many of the
// bytes the mark names it holds (the bytes taken out or changed; for 0x00
// and 0xFF, those that read so).
struct TPlaceMarks {
  bool Bears[Marks] = {};
  std::uint64_t Named[Marks] = {};
};

// The marks of a place kept whole.
TPlaceMarks WholeMarks(const TPlace &Place, const TPlaceView &View);

// The marks of a place too long to keep whole, from its bytes as they are
// told: all but the two that swap CR and LF in place, which such a place
// never bears (it would have been back in step within 32 bytes).
class TStreamedMarks {
public:
  // Period: how far the stream goes at most before it repeats, so that a
  // stream of nothing but CRs cannot keep the judging going for ever.
  explicit TStreamedMarks(std::uint64_t Period) noexcept : FPeriod(Period) {}

  void Bytes(const TPlaceBytes &Bytes);
  // The marks of the place whose bytes were told, now that it has ended;
  // a place whose bytes were not all told bears none.
  TPlaceMarks End(const TPlace &Place, const TPlaceView &View);

private:
  // The input with some of its bytes taken out, against the stream.
  struct TLess {
    bool Holds = true;
    std::uint64_t K = 0; // the next stream byte, from the place's position
    std::uint64_t Dropped = 0;
    bool Pending = false; // a CR held back until the next byte shows
  };
  // Each byte against the stream's at its own position.
  struct TEach {
    bool Holds = true;
    std::uint64_t Named = 0;
  };

  unsigned char StreamByte(std::uint64_t K) const noexcept {
    return FStream->Byte(FPosition + K);
  }
  bool Match(TLess &Rule, unsigned char Byte) const noexcept;
  void CrAdded(unsigned char Byte);
  template <class TDrop>
  void StreamLess(TLess &Rule, unsigned char Byte, TDrop Drop);
  bool AnyHolds() const noexcept;

  std::uint64_t FPeriod;
  bool FOpen = false;
  bool FBroken = false;     // a byte was not told
  std::uint64_t FStart = 0; // the place's offset
  std::uint64_t FNext = 0;  // the offset of the next byte to be told
  std::uint64_t FPosition = 0;
  const Masters::TExpectedStream *FStream = nullptr;
  TLess FAdded, FLost, FFlow;
  TEach FSeven, FZeros, FOnes;
  std::vector<unsigned char> FExpected;
};

} // namespace Seqchk

#endif
