// -keep on the stream of numbered blocks: follows the input byte by byte
// against the stream, which has no period. At a difference a damaged
// place begins; it ends at the first offset from which the input agrees
// with the stream for 32 bytes at a position in the blocks round where it
// was (rule a), or, for a whole block and the next number, at the start
// of the block whose number it reads there (rule b).
#ifndef SEQCHK_SEQCHK_KEEP_NUMBEREDTRACKER_H
#define SEQCHK_SEQCHK_KEEP_NUMBEREDTRACKER_H

#include "masters/NumberedStream.h"
#include "seqchk/check/Check.h"
#include "seqchk/keep/NumberedIndex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Seqchk {

class TNumberedTracker {
public:
  static constexpr std::size_t WindowSize = TNumberedIndex::WindowSize;
  // A place up to this long is kept whole, so that its missing or extra
  // run is placed exactly; in a longer one the run is put at its end.
  static constexpr std::size_t HeadLimit = 16 * 1024 * 1024;

  explicit TNumberedTracker(const Masters::TNumberedStream &Stream);
  ~TNumberedTracker();
  TNumberedTracker(const TNumberedTracker &) = delete;
  TNumberedTracker &operator=(const TNumberedTracker &) = delete;

  std::function<void(const TPlace &, const TPlaceView &)> OnPlace;
  // The clock when the read that brought the bytes now fed returned.
  std::int64_t Clock = 0;

  // As TDamageTracker::Feed: the first Known bytes, and those from
  // CleanFrom on, equal the stream at their offset plus Shift.
  void Feed(const unsigned char *Bytes, std::size_t Size, std::size_t Known = 0,
            std::size_t CleanFrom = SIZE_MAX, std::uint64_t Shift = 0);
  void Finish();

  // In step: the stream position less the input offset; in a place,
  // where it was when the place began.
  std::uint64_t Shift() const noexcept {
    return FInPlace ? FP - FStart : FPos - FEnd;
  }
  std::uint64_t Total() const noexcept { return FEnd; }
  std::uint64_t Places() const noexcept { return FPlaces; }
  const TPlace &Sums() const noexcept { return FSums; }
  bool InPlace() const noexcept { return FInPlace; }
  std::int64_t PlaceSince() const noexcept { return FBegan; }

private:
  void Begin();
  void Append(const unsigned char *Bytes, std::size_t Size);
  bool Search(bool AtEnd);
  void Probe(std::uint64_t Test, std::uint64_t Hash);
  bool NumberAt(std::uint64_t Try, bool AtEnd, bool &Wait) const;
  std::int64_t Expected(std::uint64_t Back, bool ByNumber) const;
  void Resolve(std::uint64_t Back, std::int64_t E);
  void Count(std::uint64_t From, std::uint64_t To, std::uint64_t &Changed,
             std::uint64_t &Bits) const;
  void Report(const TPlace &Place, std::uint64_t Length, std::int64_t E,
              bool ToTheEnd);
  bool Agrees(std::uint64_t Offset, std::uint64_t Q, std::size_t Size) const;
  const unsigned char *At(std::uint64_t Offset) const noexcept {
    return FBuffer.data() + (Offset - FBase);
  }

  const Masters::TNumberedStream &FStream;
  std::uint64_t FCount;
  std::uint64_t FMostBlock; // the largest block number the stream can have
  std::uint64_t FEnd = 0;   // input offset of the next byte
  std::uint64_t FPos = 0;   // in step: stream position of the next byte
  std::uint64_t FPlaces = 0;
  TPlace FSums;

  bool FInPlace = false;
  std::uint64_t FStart = 0;   // where it began, O
  std::uint64_t FP = 0;       // the stream position there, P
  std::uint64_t FHighest = 0; // rule a: positions below this
  std::int64_t FBegan = 0;
  bool FLong = false;
  std::uint64_t FChanged = 0, FBits = 0; // under P, as bytes come
  std::uint64_t FNextTest = 0;           // rule a: next lookup
  std::uint64_t FNextNumber = 0;         // rule b: next offset to read
  std::uint64_t FBest = NoOffset;        // earliest agreement found
  bool FBestByNumber = false;
  std::uint64_t FBase = 0; // offset of FBuffer[0]
  std::vector<unsigned char> FBuffer;
  static constexpr std::size_t FirstBytes = 16;
  unsigned char FFirst[FirstBytes] = {};
  // A long place's head, once let go: the differing bits of each byte
  // under P, two to a byte.
  std::vector<unsigned char> FHead;
  std::unique_ptr<TNumberedIndex> FIndex;
  std::vector<unsigned char> FReplay;
  static constexpr std::uint64_t NoOffset = ~std::uint64_t{0};
};

} // namespace Seqchk

#endif
