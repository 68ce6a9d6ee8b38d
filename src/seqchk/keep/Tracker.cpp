#include "seqchk/keep/Tracker.h"

#include "Bytes.h"
#include "Candidates.h"
#include "Replay.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Seqchk {

TTracker::TTracker(const Masters::TExpectedStream &Stream,
                   std::unique_ptr<TCandidates> Candidates, std::uint64_t Start,
                   std::uint64_t Position, const TTrackerLimits &Limits)
    : FStream(Stream), FCandidates(std::move(Candidates)), FLimits(Limits),
      FEnd(Start), FPos(Position), FExpected(Limits.Chunk) {}

TTracker::~TTracker() = default;

TOpenPlace TTracker::Open() const noexcept {
  return {FStart, FP, FBase, FEnd, FBuffer.data()};
}

void TTracker::Count(std::uint64_t From, std::uint64_t To,
                     std::uint64_t &Changed, std::uint64_t &Bits) {
  // Byte O stands for P + (O - O0).
  for (std::uint64_t O = From; O < To;) {
    const auto Part = static_cast<std::size_t>(
        std::min<std::uint64_t>(FLimits.Chunk, To - O));
    FStream.Fill(FP + (O - FStart), FExpected.data(), Part);
    CountDifferences(At(O), FExpected.data(), Part, Changed, Bits);
    O += Part;
  }
}

void TTracker::Nibbles(std::uint64_t From, std::uint64_t To,
                       std::uint64_t Origin, unsigned char *Out,
                       std::uint64_t Slots) {
  for (std::uint64_t O = From; O < To;) {
    const auto Part = static_cast<std::size_t>(
        std::min<std::uint64_t>(FLimits.Chunk, To - O));
    FStream.Fill(FP + (O - FStart), FExpected.data(), Part);
    const unsigned char *Bytes = At(O);
    for (std::size_t K = 0; K < Part; ++K) {
      const auto Bits = static_cast<unsigned>(
          std::popcount(static_cast<unsigned>(Bytes[K] ^ FExpected[K])));
      const auto Slot = static_cast<std::size_t>((O + K - Origin) % Slots);
      unsigned char &Pair = Out[Slot / 2];
      Pair = static_cast<unsigned char>(Slot % 2 ? (Pair & 0x0F) | (Bits << 4)
                                                 : (Pair & 0xF0) | Bits);
    }
    O += Part;
  }
}

void TTracker::Feed(const TPiece &Piece, std::int64_t Clock) {
  FClock = Clock;
  const auto InTheirStep = [&] {
    return !FInPlace && FPos == FEnd + Piece.Shift;
  };
  const unsigned char *Bytes = Piece.Bytes;
  std::size_t Size = Piece.Count;
  const unsigned char *const Clean =
      Piece.CleanFrom < Size ? Bytes + Piece.CleanFrom : nullptr;
  if (Piece.Same > 0 && InTheirStep()) {
    FEnd += Piece.Same;
    FPos += Piece.Same;
    Bytes += Piece.Same;
    Size -= Piece.Same;
  }
  FeedWithReplay(Bytes, Size, FReplay,
                 [&](const unsigned char *Source, std::size_t Left,
                     bool Fresh) -> std::size_t {
                   if (Fresh && Clean && Source >= Clean && InTheirStep()) {
                     // Back in step where the reader compared, past the
                     // last difference it saw: the rest is in step.
                     FEnd += Left;
                     FPos += Left;
                     return Left;
                   }
                   if (!FInPlace) {
                     const std::size_t Same = FStream.Match(Source, Left, FPos);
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
  if (FLong && FBuffer.size() + Size > 2 * FLimits.Kept + FLimits.Chunk) {
    // Only the latest bytes are still needed once the head has gone.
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
  Count(From, FEnd, FChanged, FBits);
  if (FLong)
    Nibbles(From, FEnd, 0, FTail.data(), FTailSlots);
}

std::uint64_t TTracker::KeepFrom() const {
  // A few chunks back, and at least what the search may still look at.
  const std::uint64_t Latest =
      FEnd - std::min<std::uint64_t>(FEnd, FLimits.Kept);
  return std::max(FBase, std::min(Latest, FCandidates->Needed(Open())));
}

void TTracker::GoLong() {
  FLong = true;
  // The latest bytes that an extra run at the end may take, and as far
  // again as the search reads past the place's end. An even number of
  // slots, so that a byte holds two.
  const std::optional<std::uint64_t> Run = FCandidates->LongestRun();
  const std::uint64_t Reach = 2 * FLimits.Slack + FLimits.Chunk;
  FTailSlots = (Run.value_or(0) + Reach + 1) / 2 * 2;
  FTail.assign(static_cast<std::size_t>(FTailSlots / 2), 0);
  Nibbles(FEnd - std::min(FEnd - FBase, FTailSlots - FLimits.Chunk), FEnd, 0,
          FTail.data(), FTailSlots);
  if (!Run) {
    // A run may be as long as the place: the head's bits are kept too.
    FHeadSlots = FEnd - FStart;
    FHead.assign(static_cast<std::size_t>((FHeadSlots + 1) / 2), 0);
    Nibbles(FStart, FEnd, FStart, FHead.data(), FHeadSlots);
  }
  // The head goes, and its memory with it.
  const std::uint64_t Keep = KeepFrom();
  std::vector<unsigned char> Kept(At(Keep), At(FEnd));
  FBuffer.swap(Kept);
  FBase = Keep;
}

bool TTracker::Search(bool AtEnd) {
  const std::optional<std::uint64_t> Back = FCandidates->Search(Open(), AtEnd);
  if (!Back)
    return false;
  Resolve(*Back, FCandidates->Expected(Open(), *Back));
  return true;
}

void TTracker::Finish(std::int64_t Clock) {
  FClock = Clock;
  // The last windows of the input may still bring a place back in step,
  // and what follows may hold more places.
  while (FInPlace && Search(true)) {
    std::vector<unsigned char> Replay;
    Replay.swap(FReplay);
    Feed({Replay.data(), Replay.size()}, Clock);
  }
  if (!FInPlace)
    return;
  // Never back in step: the place runs to the end, and expected as many
  // bytes as arrived.
  TPlace Place;
  Place.Offset = FStart;
  Place.Changed = FChanged;
  Place.Bits = FBits;
  const std::uint64_t Length = FEnd - FStart;
  Report(Place, Length, static_cast<std::int64_t>(Length), true);
  FInPlace = false;
  FBuffer.clear();
  FTail = {};
  FHead = {};
}

void TTracker::Report(const TPlace &Place, std::uint64_t Length, std::int64_t E,
                      bool ToTheEnd) {
  ++FPlaces;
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
