// Keeps checking past a difference: follows the input byte by byte along
// an expected stream, finds where it is back in step after each damaged
// place, and tells, for each place, how many bytes were changed, missing
// or extra. One tracker for every kind of stream; what differs between
// them is where the input may be back in step (Candidates.h).
#ifndef SEQCHK_SEQCHK_KEEP_TRACKER_H
#define SEQCHK_SEQCHK_KEEP_TRACKER_H

#include "masters/ExpectedStream.h"
#include "masters/NumberedStream.h"
#include "masters/RepeatedStream.h"
#include "seqchk/contract/Check.h"
#include "seqchk/contract/Piece.h"
#include "seqchk/keep/Ledger.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Seqchk {

class TCandidates;
class TSmallestEdit;
class TSources;
struct TOpenPlace;

// How much of a place the tracker holds.
struct TTrackerLimits {
  // A place takes its bytes in pieces of this size, and is looked for the
  // way back into step after each, so at most this much is read twice.
  std::size_t Chunk = 4096;
  // A place up to this long is kept whole, so that its missing or extra
  // run is placed exactly; in a longer one the run is put at its end.
  std::size_t HeadLimit = 32 * 1024 * 1024;
  // A place that outgrows its head by this much has its head let go: the
  // search looks at most this far past the place's end before it decides,
  // so a place of up to HeadLimit bytes is resolved with its head.
  std::size_t Slack = 4 * 4096;
  // What a long place keeps of its latest bytes besides what the search
  // still needs.
  std::size_t Kept = 4 * 4096;
};

// The stream of numbered blocks keeps the differing bits of its head when
// it lets the head go (its runs may be as long as the place), so its head
// is half as long, for the same memory.
inline constexpr TTrackerLimits NumberedLimits{.HeadLimit = 16 * 1024 * 1024};

// In step, a byte must equal the stream at its position. At a difference
// a damaged place begins at offset O, position P; it ends at the first
// offset O2 from which the input agrees with the stream for 32 bytes at a
// candidate position P + E, and the input goes on in step from there.
class TTracker {
public:
  // The first byte fed is at input offset Start and stands for stream
  // position Position. Stream must outlive the tracker.
  TTracker(const Masters::TExpectedStream &Stream,
           std::unique_ptr<TCandidates> Candidates, std::uint64_t Start,
           std::uint64_t Position, const TTrackerLimits &Limits);
  ~TTracker();
  TTracker(const TTracker &) = delete;
  TTracker &operator=(const TTracker &) = delete;

  // Called for each damaged place, in input order, as soon as it is known.
  std::function<void(const TPlace &, const TPlaceView &)> OnPlace;
  // Called, when set, with the bytes of each place too long to keep whole,
  // as TPlaceBytes says: those the search can no longer give back as it
  // lets them go, the rest right before OnPlace.
  std::function<void(const TPlaceBytes &)> OnLongBytes;

  // From now on, which stream positions the input stands for goes into
  // Ledger: the bytes in step, the changed bytes of each place, and the
  // extra bytes that Sources finds to be the stream's from elsewhere.
  // Both must outlive the tracker.
  void Record(TLedger &Ledger, const TSources &Sources) noexcept {
    FLedger = &Ledger;
    FSources = &Sources;
  }

  // The next bytes of the input, from a read that returned at the clock
  // reading Clock (the places' times in their views).
  void Feed(const TPiece &Piece, std::int64_t Clock = 0);
  // The input may end here: the last windows may bring a place still open
  // back in step (and what follows may hold more places). Once this has
  // left a place open, nothing more is to be fed.
  void Settle(std::int64_t Clock = 0);
  // The input has ended (or failed): a place still open runs to the end.
  void Finish(std::int64_t Clock = 0);

  // In step: the stream position less the input offset (the input slipped
  // at damaged places); in a place, as it was where the place began.
  std::uint64_t Shift() const noexcept {
    return FInPlace ? FP - FStart : FPos - FEnd;
  }
  std::uint64_t Total() const noexcept { return FEnd; }
  // The stream position the input has stood for so far; in a place, as if
  // it stood for as many bytes as arrived.
  std::uint64_t Position() const noexcept {
    return FInPlace ? FP + (FEnd - FStart) : FPos;
  }
  std::uint64_t Places() const noexcept { return FPlaces; }
  const TPlace &Sums() const noexcept { return FSums; }
  // A place is open, since the read that returned at PlaceSince.
  bool InPlace() const noexcept { return FInPlace; }
  std::int64_t PlaceSince() const noexcept { return FBegan; }

private:
  TOpenPlace Open() const noexcept;
  void Begin();
  void Append(const unsigned char *Bytes, std::size_t Size);
  bool Search(bool AtEnd);
  void Resolve(std::uint64_t Back, std::int64_t E);
  // The counts of the place's smallest edit, if it is held whole and has
  // few enough edits; else false, and Place is as it was.
  bool Edit(TPlace &Place, std::uint64_t In, std::int64_t E);
  void Run(TPlace &Place, std::uint64_t Back, std::int64_t E);
  void PlaceRun(TPlace &Place, std::uint64_t Back, std::int64_t E);
  void PlaceRunAtEnd(TPlace &Place, std::uint64_t Back, std::int64_t E);
  void GoLong();
  // A long place's bytes up to To (at most what was fed), from where the
  // last call stopped; TellSettled up to where the search may still end.
  void TellLong(std::uint64_t To);
  void TellSettled();
  std::uint64_t KeepFrom() const;
  // Size bytes of the stream from Position on: where it holds them, or
  // made in Scratch.
  const unsigned char *Expected(std::uint64_t Position, std::size_t Size,
                                unsigned char *Scratch) const;
  // Differences (and their bits) of the kept bytes [From, To) from what
  // they stand for under the place's starting position; with Remember,
  // each byte's bits into the tail too.
  void Count(std::uint64_t From, std::uint64_t To, std::uint64_t &Changed,
             std::uint64_t &Bits, bool Remember = false);
  // The bits in which each of Size bytes differs from the stream's, a
  // nibble each, into Out from slot Slot on (a ring of Slots).
  static void Nibbles(const unsigned char *Bytes, const unsigned char *Stream,
                      std::size_t Size, unsigned char *Out, std::uint64_t Slots,
                      std::size_t &Slot);
  // The same for the kept bytes [From, To), at slot (Offset - Origin) mod
  // Slots.
  void Remember(std::uint64_t From, std::uint64_t To, std::uint64_t Origin,
                unsigned char *Out, std::uint64_t Slots);
  void Report(const TPlace &Place, std::uint64_t Length, std::int64_t E,
              bool ToTheEnd);
  // Bytes in step at Position.
  void Took(std::uint64_t Position, std::uint64_t Size) {
    if (FLedger)
      FLedger->Receive(Position, Size);
  }
  // The positions that an ended place's In bytes stand for, into the
  // ledger.
  void Account(const TPlace &Place, std::uint64_t In, std::int64_t E);
  void Stray(std::uint64_t From, std::uint64_t Size);
  void Standing(std::uint64_t From, std::uint64_t Size, std::uint64_t Missing);
  const unsigned char *At(std::uint64_t Offset) const noexcept {
    return FBuffer.data() + (Offset - FBase);
  }

  const Masters::TExpectedStream &FStream;
  std::unique_ptr<TCandidates> FCandidates;
  TTrackerLimits FLimits;
  std::uint64_t FEnd; // input offset of the next byte
  std::uint64_t FPos; // in step: stream position of the next byte
  std::uint64_t FPlaces = 0;
  TPlace FSums;
  std::int64_t FClock = 0;

  // The open place.
  bool FInPlace = false;
  std::uint64_t FStart = 0;              // where it began, O
  std::uint64_t FP = 0;                  // the stream position there, P
  std::int64_t FBegan = 0;               // the clock when it began
  bool FLong = false;                    // its head was let go
  std::uint64_t FTold = 0;               // its bytes told up to here
  std::uint64_t FChanged = 0, FBits = 0; // under P, as bytes come
  static constexpr std::size_t FirstBytes = 16;
  unsigned char FFirst[FirstBytes] = {};
  std::uint64_t FBase = 0; // offset of FBuffer[0]
  std::vector<unsigned char> FBuffer;
  // Once the head of a long place has gone: the bits in which each byte
  // differs under P, a nibble each, for the latest bytes (a ring that an
  // extra run at the end comes off of) and, where a run may be as long as
  // the place, for the head's.
  std::vector<unsigned char> FTail;
  std::uint64_t FTailSlots = 0;
  std::vector<unsigned char> FHead;
  std::uint64_t FHeadSlots = 0;
  // Chunks of the stream, to compare with.
  std::vector<unsigned char> FExpected, FBefore;
  std::vector<unsigned char> FReplay;
  TLedger *FLedger = nullptr;
  const TSources *FSources = nullptr;
  // Made at the first place held whole, kept for its buffers.
  std::unique_ptr<TSmallestEdit> FEdit;
};

// Trackers over the two kinds of stream, with their own candidates.
std::unique_ptr<TTracker>
RepeatedTracker(const Masters::TRepeatedStream &Stream, std::uint64_t Start,
                const TTrackerLimits &Limits = {});
std::unique_ptr<TTracker>
NumberedTracker(const Masters::TNumberedStream &Stream,
                const TTrackerLimits &Limits = NumberedLimits);

} // namespace Seqchk

#endif
