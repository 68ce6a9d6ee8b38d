/*
 * Checks input against a stream of numbered blocks and reports each place where they part. Feed
 * matches in step until a byte differs; Begin then opens a place, and FBuffer grows until Search
 * finds a stream position that fits again. Resolve measures and reports the place, then hands the
 * bytes read past it to Feed, so the three call one another. Finish must follow the last Feed, or
 * an open place goes unreported.
 */
#include "seqchk/NumberedTracker.h"

#include <algorithm>
#include <bit>

namespace Seqchk {

// Only a key into FWindows: Search compares the bytes after a hit, so a collision costs time but
// gives no wrong position.
std::uint64_t TNumberedTracker::Hash(const unsigned char *Bytes) noexcept {
  std::uint64_t H = 0xCBF29CE484222325u;
  for (std::size_t I = 0; I < WindowSize; ++I)
    H = (H ^ Bytes[I]) * 0x100000001B3u;
  return H;
}

void TNumberedTracker::Feed(const unsigned char *Bytes, std::size_t Size) {
  while (Size > 0) {
    if (!FInPlace) {
      const std::size_t Same = FStream.Match(Bytes, Size, FPos);
      FEnd += Same;
      FPos += Same;
      Bytes += Same;
      Size -= Same;
      if (Size == 0)
        return;
      Begin();
    }
    // One byte at a time into the place, so that it ends as soon as it
    // can; what follows its end is fed again in step.
    FBuffer.push_back(*Bytes++);
    --Size;
    ++FEnd;
    Search(false);
  }
}

void TNumberedTracker::Begin() {
  FInPlace = true;
  FStart = FEnd;
  FP = FPos;
  FNextTest = FEnd;
  FBuffer.clear();
  FWindows.clear();
  // With blocks of 512 and P = 1300, Block is 2 and positions 512 to 2047 are indexed. The extra
  // WindowSize bytes give the last position a full window.
  const std::uint64_t Block = FP / FCount;
  const std::uint64_t Low = Block > 0 ? (Block - 1) * FCount : 0;
  const std::uint64_t High = (Block + 2) * FCount;
  std::vector<unsigned char> Bytes(static_cast<std::size_t>(High - Low) +
                                   WindowSize);
  FStream.Fill(Low, Bytes.data(), Bytes.size());
  for (std::uint64_t Q = Low; Q < High; ++Q)
    FWindows.emplace(Hash(Bytes.data() + (Q - Low)), Q);
}

bool TNumberedTracker::Equal(std::uint64_t Offset, std::uint64_t Q,
                             std::size_t Size) const {
  for (std::size_t J = 0; J < Size; ++J)
    if (At(Offset + J) != FStream.Byte(Q + J))
      return false;
  return true;
}

bool TNumberedTracker::Search(bool AtEnd) {
  for (; FNextTest + WindowSize <= FEnd; ++FNextTest) {
    const std::uint64_t Try = FNextTest;
    // Rule b first: it may need more input before it can say.
    std::uint64_t K = 0;
    for (int J = 7; J >= 0; --J)
      K = K << 8 | At(Try + static_cast<std::uint64_t>(J));
    std::vector<std::uint64_t> Qs;
    // The bound keeps the end of block K within a signed 64-bit offset, as the subtraction of FP
    // below needs.
    if (K <= static_cast<std::uint64_t>(INT64_MAX) / FCount - 1) {
      const std::uint64_t Q = K * FCount;
      // The whole block and the eight bytes after it must agree: 520 bytes for blocks of 512.
      const std::uint64_t Need =
          std::max<std::uint64_t>(WindowSize, FCount + 8);
      const std::uint64_t Have = FEnd - Try;
      if (Have < Need && !AtEnd) {
        // Returning here leaves FNextTest alone, so the next byte tries the same offset again.
        if (Equal(Try, Q, static_cast<std::size_t>(Have)))
          return false; // wait: it may yet hold for the whole block
      } else if (Equal(Try, Q,
                       static_cast<std::size_t>(std::min(Need, Have)))) {
        Qs.push_back(Q);
      }
    }
    std::vector<unsigned char> Window(WindowSize);
    for (std::size_t J = 0; J < WindowSize; ++J)
      Window[J] = At(Try + J);
    const auto Range = FWindows.equal_range(Hash(Window.data()));
    for (auto It = Range.first; It != Range.second; ++It)
      if (Equal(Try, It->second, WindowSize) &&
          std::find(Qs.begin(), Qs.end(), It->second) == Qs.end())
        Qs.push_back(It->second);
    if (Qs.empty())
      continue;
    const auto I = static_cast<std::int64_t>(Try - FStart);
    std::int64_t E = 0;
    bool First = true;
    for (const std::uint64_t Q : Qs) {
      const std::int64_t C =
          static_cast<std::int64_t>(Q) - static_cast<std::int64_t>(FP);
      const std::int64_t Dc = C > I ? C - I : I - C;
      const std::int64_t De = E > I ? E - I : I - E;
      if (First || Dc < De || (Dc == De && C < E))
        E = C;
      First = false;
    }
    // Resolve may open another place through Feed and reset FNextTest, so the loop must not go on
    // after it.
    Resolve(Try, E);
    return true;
  }
  return false;
}

void TNumberedTracker::Resolve(std::uint64_t Back, std::int64_t E) {
  const auto I = static_cast<std::int64_t>(Back - FStart);
  TPlace Place;
  Place.Offset = FStart;
  const auto P = static_cast<std::int64_t>(FP);
  const auto St = [&](std::int64_t Q) {
    return FStream.Byte(static_cast<std::uint64_t>(Q));
  };
  const auto X = [&](std::int64_t J) {
    return FBuffer[static_cast<std::size_t>(J)];
  };
  // The stream resumes before P: I = 5 and E = -3 make 8 extra bytes, with none counted as
  // changed.
  if (E < 0) {
    Place.Extra = static_cast<std::uint64_t>(I - E);
  } else {
    // For I = 10 and E = 7, Run is 3: bytes before a split S are held against the stream from P,
    // the three at S are extra, and later ones are held against the stream three places back.
    const std::int64_t Run = E > I ? 0 : I - E;
    const std::int64_t Last = E > I ? I : E;
    std::uint64_t AfterC = 0, AfterB = 0;
    for (std::int64_t J = Run; J < I; ++J) {
      const unsigned D = X(J) ^ St(P + J + E - I);
      AfterC += D != 0;
      AfterB += static_cast<std::uint64_t>(std::popcount(D));
    }
    std::uint64_t BeforeC = 0, BeforeB = 0;
    std::uint64_t BestC = AfterC, BestB = AfterB;
    for (std::int64_t S = 0; S < Last; ++S) {
      const unsigned D1 = X(S) ^ St(P + S);
      BeforeC += D1 != 0;
      BeforeB += static_cast<std::uint64_t>(std::popcount(D1));
      const unsigned D2 = X(S + Run) ^ St(P + S + Run + E - I);
      AfterC -= D2 != 0;
      AfterB -= static_cast<std::uint64_t>(std::popcount(D2));
      // Strictly less keeps the earliest split on a tie, with the bit count of that same split.
      if (BeforeC + AfterC < BestC) {
        BestC = BeforeC + AfterC;
        BestB = BeforeB + AfterB;
      }
    }
    Place.Changed = BestC;
    Place.Bits = BestB;
    if (E > I)
      Place.Missing = static_cast<std::uint64_t>(E - I);
    else
      Place.Extra = static_cast<std::uint64_t>(I - E);
  }
  Report(Place);
  // Back in step at Back; the bytes read past it are fed again.
  std::vector<unsigned char> Rest(
      FBuffer.begin() + static_cast<long>(Back - FStart), FBuffer.end());
  // The state must be in step again before Feed runs, since Feed may open a place and refill
  // FBuffer; Rest is a copy for that reason.
  FInPlace = false;
  FEnd = Back;
  FPos = static_cast<std::uint64_t>(P + E);
  FBuffer.clear();
  Feed(Rest.data(), Rest.size());
}

void TNumberedTracker::Finish() {
  // Each success feeds the rest again, which may leave a new place open, so the search repeats
  // until none is open or nothing fits.
  while (FInPlace && Search(true)) {
  }
  if (!FInPlace)
    return;
  TPlace Place;
  Place.Offset = FStart;
  for (std::uint64_t J = 0; J < FEnd - FStart; ++J) {
    const unsigned D = At(FStart + J) ^ FStream.Byte(FP + J);
    Place.Changed += D != 0;
    Place.Bits += static_cast<std::uint64_t>(std::popcount(D));
  }
  Report(Place);
  FInPlace = false;
}

void TNumberedTracker::Report(const TPlace &Place) {
  ++FPlaces;
  FSums.Changed += Place.Changed;
  FSums.Bits += Place.Bits;
  FSums.Missing += Place.Missing;
  FSums.Extra += Place.Extra;
  if (OnPlace)
    OnPlace(Place);
}

} // namespace Seqchk
