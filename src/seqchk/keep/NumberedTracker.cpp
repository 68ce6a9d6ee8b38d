#include "seqchk/keep/NumberedTracker.h"

#include "seqchk/keep/Replay.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "seqchk/keep/Bytes.h"

namespace Seqchk {

namespace {
// A place takes its bytes in pieces of this size, and is looked for the
// way back into step after each.
constexpr std::size_t Chunk = 4096;
// What a long place keeps of its bytes besides what the searches need.
constexpr std::size_t KeepBytes = 4 * Chunk;

std::uint64_t LittleEndian64(const unsigned char *P) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    return Load64(P);
  } else {
    std::uint64_t V = 0;
    for (int J = 7; J >= 0; --J)
      V = V << 8 | P[J];
    return V;
  }
}
} // namespace

TNumberedTracker::TNumberedTracker(const Masters::TNumberedStream &Stream)
    : FStream(Stream), FCount(Stream.Count()),
      FMostBlock(static_cast<std::uint64_t>(INT64_MAX) / FCount - 1) {}

TNumberedTracker::~TNumberedTracker() = default;

bool TNumberedTracker::Agrees(std::uint64_t Offset, std::uint64_t Q,
                              std::size_t Size) const {
  return FStream.Match(At(Offset), Size, Q) == Size;
}

void TNumberedTracker::Count(std::uint64_t From, std::uint64_t To,
                             std::uint64_t &Changed,
                             std::uint64_t &Bits) const {
  // Under the place's starting position: byte O + J stands for P + J.
  unsigned char Expected[Chunk];
  for (std::uint64_t O = From; O < To;) {
    const auto Part =
        static_cast<std::size_t>(std::min<std::uint64_t>(Chunk, To - O));
    FStream.Fill(FP + (O - FStart), Expected, Part);
    CountDifferences(At(O), Expected, Part, Changed, Bits);
    O += Part;
  }
}

void TNumberedTracker::Feed(const unsigned char *Bytes, std::size_t Size,
                            std::size_t Known, std::size_t CleanFrom,
                            std::uint64_t Shift) {
  const auto InTheirStep = [&] { return !FInPlace && FPos == FEnd + Shift; };
  const unsigned char *const Clean =
      CleanFrom < Size ? Bytes + CleanFrom : nullptr;
  if (Known > 0 && InTheirStep()) {
    FEnd += Known;
    FPos += Known;
    Bytes += Known;
    Size -= Known;
  }
  FeedWithReplay(Bytes, Size, FReplay,
                 [&](const unsigned char *Source, std::size_t Left,
                     bool Fresh) -> std::size_t {
                   if (Fresh && Clean && Source >= Clean && InTheirStep()) {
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
                   const std::size_t Part = std::min(Left, Chunk);
                   Append(Source, Part);
                   Search(false);
                   return Part;
                 });
}

void TNumberedTracker::Begin() {
  FInPlace = true;
  FStart = FBase = FEnd;
  FP = FPos;
  FBegan = Clock;
  FLong = false;
  FHead.clear();
  FChanged = FBits = 0;
  FBuffer.clear();
  // The whole head may be needed; reserved, it costs nothing until used,
  // and it is never copied as it grows.
  if (FBuffer.capacity() < HeadLimit + 2 * Chunk)
    FBuffer.reserve(HeadLimit + 2 * Chunk);
  FBest = NoOffset;
  FBestByNumber = false;
  const std::uint64_t Block = FP / FCount;
  const std::uint64_t Low = Block > 0 ? (Block - 1) * FCount : 0;
  // Rule a takes positions up to the end of the next block; the windows of
  // those near the end reach past it.
  FHighest = (Block + 2) * FCount;
  // The index of the last place serves again for the same blocks (blocks
  // 0 and 1 share their low end, not their high one).
  if (!FIndex || FIndex->Low() != Low ||
      FIndex->High() != FHighest + WindowSize)
    FIndex =
        std::make_unique<TNumberedIndex>(FStream, Low, FHighest + WindowSize);
  const std::size_t Stride = FIndex->Stride();
  FNextTest = (FEnd + Stride - 1) / Stride * Stride;
  FNextNumber = FEnd;
}

void TNumberedTracker::Append(const unsigned char *Bytes, std::size_t Size) {
  if (!FLong && FEnd + Size - FStart > HeadLimit) {
    // The head goes; what an extra run at the end leaves of it to count is
    // kept: each byte's differing bits, a nibble each.
    FLong = true;
    FHead.assign(static_cast<std::size_t>((FEnd - FStart + 1) / 2), 0);
    unsigned char Expected[Chunk];
    for (std::uint64_t O = FStart; O < FEnd; O += Chunk) {
      const auto Part =
          static_cast<std::size_t>(std::min<std::uint64_t>(Chunk, FEnd - O));
      FStream.Fill(FP + (O - FStart), Expected, Part);
      for (std::size_t K = 0; K < Part; ++K) {
        const std::size_t J = static_cast<std::size_t>(O - FStart) + K;
        const auto Bits = static_cast<unsigned>(
            std::popcount(static_cast<unsigned>(*At(O + K) ^ Expected[K])));
        FHead[J / 2] = static_cast<unsigned char>(FHead[J / 2] |
                                                  (J % 2 ? Bits << 4 : Bits));
      }
    }
  }
  if (FLong && FBuffer.size() + Size > FBuffer.capacity()) {
    // Room is made in what was reserved for the head: only what the
    // searches may still look at is kept.
    const std::uint64_t Reach = FIndex->Reach() + FIndex->Stride();
    const std::uint64_t Keep = std::max(
        FBase,
        std::min({FEnd - std::min<std::uint64_t>(FEnd, KeepBytes),
                  FNextTest - std::min(FNextTest, Reach), FNextNumber, FBest}));
    FBuffer.erase(FBuffer.begin(),
                  FBuffer.begin() + static_cast<long>(Keep - FBase));
    FBase = Keep;
  }
  FBuffer.insert(FBuffer.end(), Bytes, Bytes + Size);
  if (FEnd - FStart < FirstBytes)
    std::copy_n(Bytes,
                std::min<std::uint64_t>(FirstBytes - (FEnd - FStart), Size),
                FFirst + (FEnd - FStart));
  const std::uint64_t From = FEnd;
  FEnd += Size;
  Count(From, FEnd, FChanged, FBits);
}

bool TNumberedTracker::NumberAt(std::uint64_t Try, bool AtEnd,
                                bool &Wait) const {
  // Rule b: the block whose number is read here, through the block and the
  // next number (never fewer than 32 bytes), or to the end of the input.
  const std::uint64_t K = LittleEndian64(At(Try));
  if (K > FMostBlock)
    return false; // no block of the stream: most offsets end here
  const std::uint64_t Q = K * FCount;
  const std::uint64_t Need = std::max<std::uint64_t>(WindowSize, FCount + 8);
  const std::uint64_t Have = FEnd - Try;
  if (Have < Need && !AtEnd) {
    // It may yet hold: wait for the rest.
    Wait = Agrees(Try, Q, static_cast<std::size_t>(Have));
    return false;
  }
  const auto Size = static_cast<std::size_t>(std::min(Need, Have));
  return Size >= WindowSize && Agrees(Try, Q, Size);
}

void TNumberedTracker::Probe(std::uint64_t Test, std::uint64_t H) {
  const TNumberedIndex &Index = *FIndex;
  const std::uint64_t Lowest = std::max(FStart, FBase);
  const std::size_t Reach = Index.Reach();
  Index.ForEach(H, [&](std::uint64_t Q) {
    if (!Agrees(Test, Q, Index.Width()))
      return;
    // The earliest agreement this window stands for begins at most Reach
    // bytes before it.
    const std::size_t Most = static_cast<std::size_t>(
        std::min<std::uint64_t>({Reach, Test - Lowest, Q - Index.Low()}));
    for (std::size_t J = Most + 1; J-- > 0;) {
      const std::uint64_t Back = Test - J;
      if (Back >= FBest)
        return;
      if (Back + WindowSize <= FEnd && Q - J < FHighest &&
          Agrees(Back, Q - J, WindowSize)) {
        FBest = Back;
        FBestByNumber = false;
        return;
      }
    }
  });
}

bool TNumberedTracker::Search(bool AtEnd) {
  const TNumberedIndex &Index = *FIndex;
  const std::size_t Need = AtEnd ? Index.Width() : WindowSize;
  const auto Wanted = [&](std::uint64_t Test) {
    return Test + Need <= FEnd &&
           (FBest == NoOffset || Test < FBest + Index.Reach());
  };
  const auto Lookups = [&] {
    while (Wanted(FNextTest)) {
      // A batch of lookups whose first accesses to memory go out together.
      constexpr std::size_t Batch = 32;
      std::uint64_t Hashes[Batch];
      std::size_t K = 0;
      for (std::uint64_t Test = FNextTest; K < Batch && Test + Need <= FEnd;
           Test += Index.Stride(), ++K) {
        Hashes[K] = Index.HashOf(At(Test));
        Index.Prefetch(Hashes[K]);
      }
      for (std::size_t I = 0; I < K && Wanted(FNextTest); ++I) {
        if (Index.MayHold(Hashes[I]))
          Probe(FNextTest, Hashes[I]);
        FNextTest += Index.Stride();
      }
    }
  };
  Lookups();
  // Rule b, offset by offset, up to the earliest agreement found. A block
  // number is below 2^63 / Count: its last byte is at most Top, which
  // most offsets of input out of step are not.
  bool Wait = false;
  const auto Top = static_cast<unsigned char>(FMostBlock >> 56);
  while (FNextNumber < FBest && FNextNumber + WindowSize <= FEnd) {
    const std::uint64_t Limit = std::min(FBest, FEnd - WindowSize + 1);
    if (Top == 0) {
      const unsigned char *From = At(FNextNumber + 7);
      const void *Zero =
          std::memchr(From, 0, static_cast<std::size_t>(Limit - FNextNumber));
      if (!Zero) {
        FNextNumber = Limit;
        break;
      }
      FNextNumber += static_cast<std::uint64_t>(
          static_cast<const unsigned char *>(Zero) - From);
    } else if (At(FNextNumber)[7] > Top) {
      ++FNextNumber;
      continue;
    }
    if (NumberAt(FNextNumber, AtEnd, Wait)) {
      FBest = FNextNumber;
      FBestByNumber = true;
      break;
    }
    if (Wait)
      break;
    ++FNextNumber;
  }
  Lookups();
  if (FBest == NoOffset)
    return false;
  // Decided once no earlier agreement can still show.
  if (!AtEnd && (FNextTest < FBest + Index.Reach() || FNextNumber < FBest))
    return false;
  const std::uint64_t Back = FBest;
  Resolve(Back, Expected(Back, FBestByNumber));
  return true;
}

std::int64_t TNumberedTracker::Expected(std::uint64_t Back,
                                        bool ByNumber) const {
  // Of the positions that agree at Back, the one whose expected length is
  // nearest to what arrived, the smaller on a tie.
  const TNumberedIndex &Index = *FIndex;
  const auto In = static_cast<std::int64_t>(Back - FStart);
  const auto P = static_cast<std::int64_t>(FP);
  std::int64_t Best = 0;
  bool First = true;
  const auto Consider = [&](std::uint64_t Q) {
    const std::int64_t E = static_cast<std::int64_t>(Q) - P;
    const std::int64_t D = E > In ? E - In : In - E;
    const std::int64_t Held = Best > In ? Best - In : In - Best;
    if (First || D < Held || (D == Held && E < Best)) {
      Best = E;
      First = false;
    }
  };
  bool Wait = false;
  if (ByNumber || NumberAt(Back, true, Wait))
    Consider(LittleEndian64(At(Back)) * FCount);
  if (Back + WindowSize > FEnd)
    return Best;
  const std::size_t Stride = Index.Stride();
  for (std::uint64_t Test = (Back + Stride - 1) / Stride * Stride;
       Test <= Back + Index.Reach() && Test + Index.Width() <= FEnd;
       Test += Stride) {
    const std::uint64_t J = Test - Back;
    Index.ForEach(Index.HashOf(At(Test)), [&](std::uint64_t Q) {
      if (Q >= Index.Low() + J && Q - J < FHighest &&
          Agrees(Back, Q - J, WindowSize))
        Consider(Q - J);
    });
  }
  return Best;
}

} // namespace Seqchk
