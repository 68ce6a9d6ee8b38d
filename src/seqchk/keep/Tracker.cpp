#include "seqchk/keep/Tracker.h"

#include "Bytes.h"
#include "Candidates.h"
#include "Replay.h"
#include "SmallestEdit.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Seqchk {

TTracker::TTracker(const Masters::TExpectedStream &Stream,
                   std::unique_ptr<TCandidates> Candidates, std::uint64_t Start,
                   std::uint64_t Position, const TTrackerLimits &Limits)
    : FStream(Stream), FCandidates(std::move(Candidates)), FLimits(Limits),
      FEnd(Start), FPos(Position), FExpected(Limits.Chunk),
      FBefore(Limits.Chunk) {}

TTracker::~TTracker() = default;

TOpenPlace TTracker::Open() const noexcept {
  return {FStart, FP, FBase, FEnd, FBuffer.data()};
}

const unsigned char *TTracker::Expected(std::uint64_t Position,
                                        std::size_t Size,
                                        unsigned char *Scratch) const {
  if (const unsigned char *Held = FStream.InPlace(Position, Size))
    return Held;
  FStream.Fill(Position, Scratch, Size);
  return Scratch;
}

void TTracker::Count(std::uint64_t From, std::uint64_t To,
                     std::uint64_t &Changed, std::uint64_t &Bits,
                     bool Remember) {
  // Byte O stands for P + (O - O0).
  auto Slot = static_cast<std::size_t>(Remember ? From % FTailSlots : 0);
  for (std::uint64_t O = From; O < To;) {
    const auto Part = static_cast<std::size_t>(
        std::min<std::uint64_t>(FLimits.Chunk, To - O));
    const unsigned char *Stream =
        Expected(FP + (O - FStart), Part, FExpected.data());
    CountDifferences(At(O), Stream, Part, Changed, Bits);
    if (Remember)
      Nibbles(At(O), Stream, Part, FTail.data(), FTailSlots, Slot);
    O += Part;
  }
}

void TTracker::Nibbles(const unsigned char *Bytes, const unsigned char *Stream,
                       std::size_t Size, unsigned char *Out,
                       std::uint64_t Slots, std::size_t &Slot) {
  // Slot by slot where a word does not fit; else eight bytes a word: the
  // bit count of each byte of the difference, then two counts to a byte.
  const auto Put = [&](unsigned Bits) {
    unsigned char &Pair = Out[Slot / 2];
    Pair = static_cast<unsigned char>(Slot % 2 ? (Pair & 0x0F) | (Bits << 4)
                                               : (Pair & 0xF0) | Bits);
    if (++Slot == Slots)
      Slot = 0;
  };
  for (std::size_t K = 0; K < Size;) {
    if (Slot % 2 == 0 && K + 8 <= Size && Slot + 8 <= Slots) {
      std::uint64_t V = Load64(Bytes + K) ^ Load64(Stream + K);
      V = V - ((V >> 1) & 0x5555555555555555u);
      V = (V & 0x3333333333333333u) + ((V >> 2) & 0x3333333333333333u);
      V = (V + (V >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
      if constexpr (std::endian::native == std::endian::little) {
        V |= V >> 4;
        for (std::size_t J = 0; J < 4; ++J)
          Out[Slot / 2 + J] = static_cast<unsigned char>(V >> (16 * J));
        Slot += 8;
        if (Slot == Slots)
          Slot = 0;
      } else {
        for (int J = 0; J < 8; ++J)
          Put(static_cast<unsigned>(V >> (56 - 8 * J)) & 0x0F);
      }
      K += 8;
    } else {
      Put(static_cast<unsigned>(
          std::popcount(static_cast<unsigned>(Bytes[K] ^ Stream[K]))));
      ++K;
    }
  }
}

void TTracker::Remember(std::uint64_t From, std::uint64_t To,
                        std::uint64_t Origin, unsigned char *Out,
                        std::uint64_t Slots) {
  auto Slot = static_cast<std::size_t>((From - Origin) % Slots);
  for (std::uint64_t O = From; O < To;) {
    const auto Part = static_cast<std::size_t>(
        std::min<std::uint64_t>(FLimits.Chunk, To - O));
    Nibbles(At(O), Expected(FP + (O - FStart), Part, FExpected.data()), Part,
            Out, Slots, Slot);
    O += Part;
  }
}

void TTracker::Feed(const TPiece &Piece, std::int64_t Clock) {
  FClock = Clock;
  const auto InStepAt = [&](std::uint64_t Shift) {
    return !FInPlace && FPos == FEnd + Shift;
  };
  const unsigned char *Bytes = Piece.Bytes;
  std::size_t Size = Piece.Count;
  const unsigned char *const Clean =
      Piece.CleanFrom < Size ? Bytes + Piece.CleanFrom : nullptr;
  if (Piece.Same > 0 && InStepAt(Piece.Shift)) {
    Took(FPos, Piece.Same);
    FEnd += Piece.Same;
    FPos += Piece.Same;
    Bytes += Piece.Same;
    Size -= Piece.Same;
  }
  FeedWithReplay(Bytes, Size, FReplay,
                 [&](const unsigned char *Source, std::size_t Left,
                     bool Fresh) -> std::size_t {
                   if (Fresh && Clean && Source >= Clean &&
                       InStepAt(Piece.CleanShift)) {
                     // Back in step where the reader compared, past the
                     // last difference it saw: the rest is in step.
                     Took(FPos, Left);
                     FEnd += Left;
                     FPos += Left;
                     return Left;
                   }
                   if (!FInPlace) {
                     const std::size_t Same = FStream.Match(Source, Left, FPos);
                     Took(FPos, Same);
                     FEnd += Same;
                     FPos += Same;
                     if (Same < Left)
                       Begin();
                     return Same;
                   }
                   const std::size_t Part = std::min(Left, FLimits.Chunk);
                   Append(Source, Part);
                   Search(false);
                   return Part;
                 });
}

void TTracker::Begin() {
  FInPlace = true;
  FStart = FBase = FEnd;
  FP = FPos;
  FBegan = FClock;
  FLong = false;
  FTold = FStart;
  FChanged = FBits = 0;
  FTailSlots = FHeadSlots = 0;
  FBuffer.clear();
  // The whole head may be needed; reserved, it costs nothing until used,
  // and it is never copied as it grows.
  const std::size_t Head = FLimits.HeadLimit + FLimits.Slack + FLimits.Chunk;
  if (FBuffer.capacity() < Head)
    FBuffer.reserve(Head);
  FCandidates->Begin(Open());
}

void TTracker::Append(const unsigned char *Bytes, std::size_t Size) {
  if (!FLong && FEnd + Size - FStart > FLimits.HeadLimit + FLimits.Slack)
    GoLong();
  TellSettled();
  if (FLong && FBuffer.size() + Size > FBuffer.capacity()) {
    // Only the latest bytes are still needed once the head has gone; they
    // move to the front once the room for many chunks has filled.
    const std::uint64_t Keep = KeepFrom();
    FBuffer.erase(FBuffer.begin(),
                  FBuffer.begin() + static_cast<std::ptrdiff_t>(Keep - FBase));
    FBase = Keep;
  }
  FBuffer.insert(FBuffer.end(), Bytes, Bytes + Size);
  if (FEnd - FStart < FirstBytes)
    std::memcpy(FFirst + (FEnd - FStart), Bytes,
                static_cast<std::size_t>(std::min<std::uint64_t>(
                    FirstBytes - (FEnd - FStart), Size)));
  const std::uint64_t From = FEnd;
  FEnd += Size;
  Count(From, FEnd, FChanged, FBits, FTailSlots > 0);
}

std::uint64_t TTracker::KeepFrom() const {
  // A few chunks back, and at least what the search may still look at.
  const std::uint64_t Latest =
      FEnd - std::min<std::uint64_t>(FEnd, FLimits.Kept);
  return std::max(FBase, std::min(Latest, FCandidates->Needed()));
}

void TTracker::GoLong() {
  FLong = true;
  // What an extra run at the end may take beyond the latest bytes that are
  // kept anyway (and as far again as the search reads past the place's
  // end) is kept as bits, a nibble a byte, in a ring: for a master whose
  // half period is longer than those bytes. An even number of slots, so
  // that a byte holds two.
  const std::optional<std::uint64_t> Run = FCandidates->LongestRun();
  if (Run && *Run + FLimits.Slack > FLimits.Kept) {
    const std::uint64_t Reach = 2 * FLimits.Slack + FLimits.Chunk;
    FTailSlots = (*Run + Reach + 1) / 2 * 2;
    FTail.assign(static_cast<std::size_t>(FTailSlots / 2), 0);
    Remember(FEnd - std::min(FEnd - FBase, FTailSlots - FLimits.Chunk), FEnd, 0,
             FTail.data(), FTailSlots);
  }
  if (!Run) {
    // A run may be as long as the place: the head's bits are kept too.
    FHeadSlots = FEnd - FStart;
    FHead.assign(static_cast<std::size_t>((FHeadSlots + 1) / 2), 0);
    Remember(FStart, FEnd, FStart, FHead.data(), FHeadSlots);
  }
  // The head goes, and its memory with it, but for room for many chunks,
  // so that what is kept moves seldom.
  TellSettled();
  const std::uint64_t Keep = KeepFrom();
  std::vector<unsigned char> Kept;
  Kept.reserve(std::max<std::size_t>(static_cast<std::size_t>(FEnd - Keep),
                                     64 * FLimits.Chunk + 2 * FLimits.Kept));
  Kept.assign(At(Keep), At(FEnd));
  FBuffer.swap(Kept);
  FBase = Keep;
}

void TTracker::TellSettled() {
  // Nothing is asked of the search unless someone listens.
  if (OnLongBytes && FLong)
    TellLong(FCandidates->Needed());
}

void TTracker::TellLong(std::uint64_t To) {
  if (!OnLongBytes || !FLong)
    return;
  // What the search may still look at has not been let go, and the
  // place cannot end before it: every byte told is the place's.
  To = std::min(To, FEnd);
  if (To <= FTold)
    return;
  TPlaceBytes Bytes;
  Bytes.Start = FStart;
  Bytes.Offset = FTold;
  Bytes.Bytes = At(FTold);
  Bytes.Size = static_cast<std::size_t>(To - FTold);
  Bytes.Stream = &FStream;
  Bytes.Position = FP + (FTold - FStart);
  FTold = To;
  OnLongBytes(Bytes);
}

bool TTracker::Search(bool AtEnd) {
  const std::optional<std::uint64_t> Back = FCandidates->Search(Open(), AtEnd);
  if (!Back)
    return false;
  Resolve(*Back, FCandidates->Expected(Open(), *Back));
  return true;
}

void TTracker::Settle(std::int64_t Clock) {
  FClock = Clock;
  while (FInPlace && Search(true)) {
    std::vector<unsigned char> Replay;
    Replay.swap(FReplay);
    Feed({Replay.data(), Replay.size()}, Clock);
  }
}

void TTracker::Finish(std::int64_t Clock) {
  Settle(Clock);
  if (!FInPlace)
    return;
  // Never back in step: the place runs to the end, and expected as many
  // bytes as arrived.
  TPlace Place;
  Place.Offset = FStart;
  const std::uint64_t Length = FEnd - FStart;
  if (!Edit(Place, Length, static_cast<std::int64_t>(Length))) {
    Place.Changed = FChanged;
    Place.Bits = FBits;
  }
  Report(Place, Length, static_cast<std::int64_t>(Length), true);
  Account(Place, Length, static_cast<std::int64_t>(Length));
  FPos = FP + Length;
  FInPlace = false;
  FBuffer.clear();
  FTail = {};
  FHead = {};
}

void TTracker::Report(const TPlace &Place, std::uint64_t Length, std::int64_t E,
                      bool ToTheEnd) {
  TellLong(FStart + Length);
  FPlaces = SaturatingAdd(FPlaces, 1);
  AddCounts(FSums, Place);
  if (!OnPlace)
    return;
  TPlaceView View;
  View.Began = FBegan;
  View.Ended = FClock;
  View.Length = Length;
  View.Whole = !FLong;
  View.ToTheEnd = ToTheEnd;
  if (View.Whole) {
    View.Input = At(FStart);
    View.Kept = static_cast<std::size_t>(FEnd - FStart);
  } else {
    View.Input = FFirst;
    View.Kept = FirstBytes;
  }
  View.Expected = E;
  View.Stream = &FStream;
  View.Position = FP;
  OnPlace(Place, View);
}

} // namespace Seqchk
