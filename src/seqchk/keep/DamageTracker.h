// Keeps checking past a difference: finds where the input is back in step
// with the master and tells, for each damaged place, how many bytes were
// changed, missing or extra.
#ifndef SEQCHK_SEQCHK_KEEP_DAMAGETRACKER_H
#define SEQCHK_SEQCHK_KEEP_DAMAGETRACKER_H

#include "masters/RepeatedMaster.h"
#include "seqchk/check/Check.h"
#include "seqchk/keep/WindowIndex.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Seqchk {

// Follows the input byte by byte against a repeated master. In step, a
// byte must equal the master at the current phase. At a difference a
// damaged place begins; it ends at the first offset from which the next
// WindowSize bytes equal the master repeated from some phase Q, and the
// input then continues in step from Q.
class TDamageTracker {
public:
  static constexpr std::size_t WindowSize = TWindowIndex::WindowSize;

  // Pattern holds the master, repeated; it must outlive the tracker. The
  // first byte fed is at offset Start, phase 0.
  TDamageTracker(const Masters::TRepeatedMaster &Pattern, std::uint64_t Start);
  ~TDamageTracker();
  TDamageTracker(const TDamageTracker &) = delete;
  TDamageTracker &operator=(const TDamageTracker &) = delete;

  // Called for each damaged place, in input order, as soon as it is known.
  std::function<void(const TPlace &, const TPlaceView &)> OnPlace;
  // The clock when the read that brought the bytes now fed returned: when
  // a place begins and ends, for its view.
  std::int64_t Clock = 0;

  // The next Size bytes of the input. The first Known of them, and those
  // from CleanFrom on, are known to equal the master at the phase of their
  // offset plus Shift, modulo its length, which saves comparing them again
  // while the input is in step at that phase.
  void Feed(const unsigned char *Bytes, std::size_t Size, std::size_t Known = 0,
            std::size_t CleanFrom = SIZE_MAX, std::uint64_t Shift = 0);
  // In step: how many phases on from its offset's the input is now (it
  // slipped at damaged places); in a place, where it was when the place
  // began.
  std::size_t Shift() const noexcept {
    const std::uint64_t At = FInPlace ? FStart : FEnd;
    return static_cast<std::size_t>((FStartPhase + FLength - At % FLength) %
                                    FLength);
  }
  // The input has ended (or failed): a place still open runs to the end.
  void Finish();

  std::uint64_t Total() const noexcept { return FEnd; }
  // A place is open, since the read that returned at PlaceSince.
  bool InPlace() const noexcept { return FInPlace; }
  std::int64_t PlaceSince() const noexcept { return FBegan; }
  std::uint64_t Places() const noexcept { return FPlaces; }
  const TPlace &Sums() const noexcept { return FSums; }

  // A place up to this long is kept whole, so that its missing or extra
  // run is placed exactly; in a longer one the run is put at its end.
  static constexpr std::size_t HeadLimit = 32 * 1024 * 1024;

private:
  void FeedInStep(const unsigned char *&Bytes, std::size_t &Size);
  void Append(const unsigned char *Bytes, std::size_t Size);
  bool Search(bool AtEnd = false);
  void Probe(std::uint64_t Test, std::uint64_t Hash);
  std::int64_t Expected(std::uint64_t Back) const;
  void Resolve(std::uint64_t Back, std::int64_t Expected);
  void PlaceRun(TPlace &Place, std::uint64_t In, std::int64_t E) const;
  void GoLong();
  std::uint64_t KeepFrom() const noexcept;
  void Remember(std::uint64_t From, std::uint64_t To);
  void TailCount(std::uint64_t From, std::uint64_t To, std::uint64_t &Changed,
                 std::uint64_t &Bits) const noexcept;
  void Report(const TPlace &Place, std::uint64_t Length, std::int64_t E,
              bool ToTheEnd = false);
  std::size_t PhaseAt(std::uint64_t Offset) const noexcept;
  const unsigned char *At(std::uint64_t Offset) const noexcept {
    return FBuffer.data() + (Offset - FBase);
  }
  // Alignment-1 differences (and their bits) of the bytes [From, To).
  void Count(std::uint64_t From, std::uint64_t To, std::size_t Phase,
             std::uint64_t &Changed, std::uint64_t &Bits) const noexcept;

  const Masters::TRepeatedMaster &FPattern;
  std::size_t FLength;
  std::unique_ptr<TWindowIndex> FIndex;
  std::uint64_t FEnd; // offset of the next byte to come
  std::uint64_t FPlaces = 0;
  TPlace FSums;

  // The open place.
  bool FInPlace = false;
  std::uint64_t FStart = 0; // where it began
  // In step: the master's phase of the next byte; in a place: the phase
  // where the place began.
  std::size_t FStartPhase = 0;
  bool FLong = false;      // its head was let go
  std::int64_t FBegan = 0; // the clock when it began
  // Its first bytes, for its view once the head has gone.
  static constexpr std::size_t FirstBytes = 16;
  unsigned char FFirst[FirstBytes] = {};
  std::uint64_t FChanged = 0; // differences under the starting phase
  std::uint64_t FBits = 0;
  std::uint64_t FNextTest = 0; // next offset whose window is looked up
  // The earliest offset found so far from which the input agrees with the
  // master for WindowSize bytes; later lookups may still find one before.
  std::uint64_t FBest = NoOffset;
  std::uint64_t FBase = 0; // offset of FBuffer[0]
  std::vector<unsigned char> FBuffer;
  // Once the head of a long place has gone: for each of its latest bytes,
  // the bits in which it differs from the starting phase, a nibble each,
  // so that an extra run at its end comes off exactly.
  std::vector<unsigned char> FTail;
  std::size_t FTailSize = 0; // nibbles
  std::vector<unsigned char> FReplay;
  static constexpr std::uint64_t NoOffset = ~std::uint64_t{0};
};

} // namespace Seqchk

#endif
