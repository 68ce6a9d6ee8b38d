#include "seqchk/DamageTracker.h"

#include "seqchk/Bytes.h"
#include "seqchk/WindowIndex.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace Seqchk {

namespace {
// Differing bytes and differing bits between two runs of Size bytes.
void CountDifferences(const unsigned char *A, const unsigned char *B,
                      std::size_t Size, std::uint64_t &Changed,
                      std::uint64_t &Bits) noexcept {
  std::size_t I = 0;
  for (; I + 8 <= Size; I += 8) {
    const std::uint64_t D = Load64(A + I) ^ Load64(B + I);
    if (D == 0)
      continue;
    Bits += static_cast<std::uint64_t>(std::popcount(D));
    // One bit per differing byte, then add them up.
    std::uint64_t T = D | (D >> 4);
    T |= T >> 2;
    T |= T >> 1;
    T &= 0x0101010101010101u;
    Changed += (T * 0x0101010101010101u) >> 56;
  }
  for (; I < Size; ++I) {
    const unsigned D = static_cast<unsigned>(A[I] ^ B[I]);
    Changed += D != 0;
    Bits += static_cast<std::uint64_t>(std::popcount(D));
  }
}

// A modulo M in 0 .. M-1, for negative A too.
std::int64_t Mod(std::int64_t A, std::size_t M) {
  const auto Signed = static_cast<std::int64_t>(M);
  return (A % Signed + Signed) % Signed;
}

// The phase A places on from Phase, in a master of Length bytes.
std::size_t PhasePlus(std::size_t Phase, std::int64_t A, std::size_t Length) {
  return static_cast<std::size_t>(
      Mod(static_cast<std::int64_t>(Phase) + A, Length));
}

// The nearest number to I that is congruent to R modulo M (0 <= R < M),
// the smaller on a tie.
std::int64_t NearestCongruent(std::int64_t I, std::int64_t R, std::int64_t M) {
  const std::int64_t Below = I - Mod(I - R, static_cast<std::size_t>(M));
  return I - Below <= Below + M - I ? Below : Below + M;
}
} // namespace

namespace {
// A place takes its bytes in pieces of this size, and is looked for the
// way back into step after each, so at most this much is read twice.
constexpr std::size_t Chunk = 4096;
} // namespace

TDamageTracker::TDamageTracker(const Masters::TRepeatedMaster &Pattern,
                               std::uint64_t Start)
    : FPattern(Pattern), FLength(Pattern.Length()), FEnd(Start),
      // Once a place's head has gone, what is kept covers the window search,
      // which looks a chunk ahead, and an extra run of up to a mebibyte,
      // which is taken off the end.
      FKeep(std::min<std::size_t>(Pattern.Length() / 2, 1024 * 1024) +
            4 * Chunk) {}

TDamageTracker::~TDamageTracker() = default;

std::size_t TDamageTracker::PhaseAt(std::uint64_t Offset) const noexcept {
  return static_cast<std::size_t>((FStartPhase + (Offset - FStart) % FLength) %
                                  FLength);
}

void TDamageTracker::Count(std::uint64_t From, std::uint64_t To,
                           std::size_t Phase, std::uint64_t &Changed,
                           std::uint64_t &Bits) const noexcept {
  const unsigned char *Bytes = At(From);
  std::size_t Size = static_cast<std::size_t>(To - From);
  while (Size > 0) {
    const std::size_t Part = std::min(Size, FPattern.Span() - Phase);
    CountDifferences(Bytes, FPattern.Data() + Phase, Part, Changed, Bits);
    Bytes += Part;
    Size -= Part;
    Phase = (Phase + Part) % FLength;
  }
}

void TDamageTracker::Feed(const unsigned char *Bytes, std::size_t Size,
                          std::size_t Known) {
  if (Known > 0 && !FInPlace && FStartPhase == FEnd % FLength) {
    FEnd += Known;
    FStartPhase = (FStartPhase + Known) % FLength;
    Bytes += Known;
    Size -= Known;
  }
  // Bytes taken back from a place that has ended come first, then the
  // rest of what was fed; a later place's bytes go in front again.
  std::vector<unsigned char> Pending;
  std::size_t PendingAt = 0;
  for (;;) {
    const bool FromPending = PendingAt < Pending.size();
    const unsigned char *Source =
        FromPending ? Pending.data() + PendingAt : Bytes;
    std::size_t Left = FromPending ? Pending.size() - PendingAt : Size;
    if (Left == 0)
      return;
    const std::size_t Before = Left;
    if (!FInPlace) {
      FeedInStep(Source, Left);
    } else {
      const std::size_t Part = std::min(Left, Chunk);
      Append(Source, Part);
      Left -= Part;
      Search();
    }
    const std::size_t Used = Before - Left;
    if (FromPending) {
      PendingAt += Used;
    } else {
      Bytes += Used;
      Size -= Used;
    }
    if (!FReplay.empty()) {
      FReplay.insert(FReplay.end(),
                     Pending.begin() + static_cast<long>(PendingAt),
                     Pending.end());
      Pending.swap(FReplay);
      FReplay.clear();
      PendingAt = 0;
    }
  }
}

void TDamageTracker::FeedInStep(const unsigned char *&Bytes,
                                std::size_t &Size) {
  std::size_t Phase = FStartPhase;
  const std::size_t Same = FPattern.Match(Bytes, Size, Phase);
  FEnd += Same;
  Bytes += Same;
  Size -= Same;
  FStartPhase = Phase;
  if (Size == 0)
    return;
  // A difference: a place begins here.
  if (!FIndex)
    FIndex = std::make_unique<TWindowIndex>(FPattern);
  FInPlace = true;
  FStart = FEnd;
  FLong = false;
  FChanged = FBits = 0;
  FBase = FEnd;
  FBuffer.clear();
  const std::size_t Stride = FIndex->Stride();
  FNextTest = (FEnd + Stride - 1) / Stride * Stride;
}

void TDamageTracker::Append(const unsigned char *Bytes, std::size_t Size) {
  if (!FLong && FBuffer.size() + Size > HeadLimit)
    FLong = true;
  const std::size_t Capacity = std::max(HeadLimit, 2 * FKeep);
  if (FBuffer.capacity() < Capacity)
    FBuffer.reserve(Capacity);
  if (FLong && FBuffer.size() + Size > Capacity) {
    // Only the latest bytes are still needed once the head has gone.
    const std::size_t Drop = FBuffer.size() - std::min(FBuffer.size(), FKeep);
    FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<long>(Drop));
    FBase += Drop;
  }
  FBuffer.insert(FBuffer.end(), Bytes, Bytes + Size);
  Count(FEnd, FEnd + Size, PhaseAt(FEnd), FChanged, FBits);
  FEnd += Size;
}

bool TDamageTracker::Search(bool AtEnd) {
  const TWindowIndex &Index = *FIndex;
  const std::size_t Stride = Index.Stride();
  const std::size_t Period = Index.Period();
  const unsigned char *Master = FPattern.Data();
  // While more is to come, an offset is looked up once all the windows it
  // stands for are in; at the end, whatever windows there are will do.
  const std::size_t Need = AtEnd ? WindowSize + 1 - Stride : WindowSize;
  while (FNextTest + Need <= FEnd) {
    const std::uint64_t Test = FNextTest;
    FNextTest += Stride;
    std::uint64_t Best = std::numeric_limits<std::uint64_t>::max();
    std::vector<std::size_t> Phases;
    Index.Lookup(At(Test), [&](std::size_t Q) {
      const std::uint64_t Lowest = std::max(FStart, FBase);
      for (std::size_t J = 0; J < Stride && Test >= Lowest + J; ++J) {
        const std::uint64_t Back = Test - J;
        const std::size_t Phase = (Q + Period * Stride - J) % Period;
        if (Back > Best || Back + WindowSize > FEnd ||
            std::memcmp(At(Back), Master + Phase, WindowSize) != 0)
          continue;
        if (Back < Best)
          Phases.clear();
        Best = Back;
        Phases.push_back(Phase);
      }
    });
    if (Phases.empty())
      continue;
    if (Index.Sampling() > 1) {
      // Only sampled windows are indexed: walk back along each one to where
      // its agreement begins.
      std::uint64_t Earliest = Best;
      std::vector<std::pair<std::uint64_t, std::size_t>> Walked;
      for (std::size_t Phase : Phases) {
        std::uint64_t Back = Best;
        while (Back > FStart && Back > FBase &&
               *At(Back - 1) == Master[(Phase + Period - 1) % Period]) {
          --Back;
          Phase = (Phase + Period - 1) % Period;
        }
        Walked.emplace_back(Back, Phase);
        Earliest = std::min(Earliest, Back);
      }
      Phases.clear();
      for (const auto &[Back, Phase] : Walked)
        if (Back == Earliest)
          Phases.push_back(Phase);
      Best = Earliest;
    }
    // Of the phases that fit, the one whose expected length is nearest to
    // what arrived; the smaller on a tie.
    const auto In = static_cast<std::int64_t>(Best - FStart);
    const auto P = static_cast<std::int64_t>(FStartPhase % Period);
    std::int64_t Expected = 0;
    bool First = true;
    for (const std::size_t Phase : Phases) {
      const std::int64_t R = Mod(static_cast<std::int64_t>(Phase) - P, Period);
      const std::int64_t E =
          NearestCongruent(In, R, static_cast<std::int64_t>(Period));
      const std::int64_t Distance = E > In ? E - In : In - E;
      const std::int64_t Held = Expected > In ? Expected - In : In - Expected;
      if (First || Distance < Held || (Distance == Held && E < Expected)) {
        Expected = E;
        First = false;
      }
    }
    Resolve(Best, Expected);
    return true;
  }
  return false;
}

void TDamageTracker::Resolve(std::uint64_t Back, std::int64_t Expected) {
  const std::uint64_t In = Back - FStart;
  const auto I = static_cast<std::int64_t>(In);
  const std::int64_t E = Expected;
  TPlace Place;
  Place.Offset = FStart;

  // What the place's own bytes differ by under the starting phase: the
  // running counts, less the bytes read ahead past its end.
  std::uint64_t AheadChanged = 0, AheadBits = 0;
  Count(Back, FEnd, PhaseAt(Back), AheadChanged, AheadBits);
  const std::uint64_t AllChanged = FChanged - AheadChanged;
  const std::uint64_t AllBits = FBits - AheadBits;

  if (E == I) {
    Place.Changed = AllChanged;
    Place.Bits = AllBits;
  } else if (E < 0) {
    Place.Extra = static_cast<std::uint64_t>(I - E);
  } else {
    const bool Missing = E > I;
    const std::uint64_t Run =
        static_cast<std::uint64_t>(Missing ? E - I : I - E);
    (Missing ? Place.Missing : Place.Extra) = Run;
    if (FLong) {
      // The head is gone: the run is taken to be at the end of the place.
      Place.Changed = AllChanged;
      Place.Bits = AllBits;
      if (!Missing) {
        // An extra run longer than what is kept comes off as far as it is
        // kept.
        const std::uint64_t Kept = std::min(Run, Back - FBase);
        std::uint64_t TailChanged = 0, TailBits = 0;
        Count(Back - Kept, Back, PhaseAt(Back - Kept), TailChanged, TailBits);
        Place.Changed -= TailChanged;
        Place.Bits -= TailBits;
      }
    } else {
      // Put the run where the fewest of the other bytes differ from what
      // they then stand for: before it, bytes follow the starting phase;
      // after it, the phase the input is back in step with.
      const unsigned char *X = At(FStart);
      const unsigned char *M = FPattern.Data();
      const std::size_t N = FLength;
      const std::uint64_t Extra = Missing ? 0 : Run;
      const std::uint64_t Last = Missing ? In : static_cast<std::uint64_t>(E);
      const std::size_t P1 = FStartPhase;
      const std::size_t P2 = PhasePlus(P1, E - I, N);
      // After the run, from input byte Extra on.
      std::uint64_t AfterChanged = 0, AfterBits = 0;
      for (std::uint64_t J = Extra; J < In; ++J) {
        const unsigned D = X[J] ^ M[(P2 + J) % N];
        AfterChanged += D != 0;
        AfterBits += static_cast<std::uint64_t>(std::popcount(D));
      }
      std::uint64_t BeforeChanged = 0, BeforeBits = 0;
      std::uint64_t BestChanged = AfterChanged, BestBits = AfterBits;
      for (std::uint64_t S = 0; S < Last; ++S) {
        const unsigned D1 = X[S] ^ M[(P1 + S) % N];
        BeforeChanged += D1 != 0;
        BeforeBits += static_cast<std::uint64_t>(std::popcount(D1));
        const unsigned D2 = X[S + Extra] ^ M[(P2 + S + Extra) % N];
        AfterChanged -= D2 != 0;
        AfterBits -= static_cast<std::uint64_t>(std::popcount(D2));
        if (BeforeChanged + AfterChanged < BestChanged) {
          BestChanged = BeforeChanged + AfterChanged;
          BestBits = BeforeBits + AfterBits;
        }
      }
      Place.Changed = BestChanged;
      Place.Bits = BestBits;
    }
  }
  Report(Place);

  // Back in step at Back; the bytes read past it are fed again.
  const std::size_t Phase = PhasePlus(FStartPhase, E, FLength);
  FReplay.assign(At(Back), At(FEnd));
  FEnd = Back;
  FStartPhase = Phase;
  FInPlace = false;
  FBuffer.clear();
}

void TDamageTracker::Finish() {
  // The last windows of the input may still bring a place back in step,
  // and what follows may hold more places.
  while (FInPlace && Search(true)) {
    std::vector<unsigned char> Replay;
    Replay.swap(FReplay);
    Feed(Replay.data(), Replay.size());
  }
  if (!FInPlace)
    return;
  // Never back in step: the place runs to the end, and expected as many
  // bytes as arrived.
  TPlace Place;
  Place.Offset = FStart;
  Place.Changed = FChanged;
  Place.Bits = FBits;
  Report(Place);
  FInPlace = false;
  FBuffer.clear();
}

void TDamageTracker::Report(const TPlace &Place) {
  ++FPlaces;
  FSums.Changed += Place.Changed;
  FSums.Bits += Place.Bits;
  FSums.Missing += Place.Missing;
  FSums.Extra += Place.Extra;
  if (OnPlace)
    OnPlace(Place);
}

} // namespace Seqchk
