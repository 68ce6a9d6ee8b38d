// Ending a damaged place: how many bytes were changed, missing or extra,
// and where a missing or extra run lies.
#include "seqchk/keep/DamageTracker.h"

#include "seqchk/keep/Bytes.h"
#include "seqchk/keep/DamageMath.h"

#include <algorithm>
#include <bit>

namespace Seqchk {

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
    if (In > HeadLimit) {
      // A long place: the run is taken to be at its end, and an extra run
      // comes off whole (from the kept nibbles once the head has gone).
      Place.Changed = AllChanged;
      Place.Bits = AllBits;
      if (!Missing) {
        std::uint64_t TailChanged = 0, TailBits = 0;
        if (FLong)
          TailCount(Back - Run, Back, TailChanged, TailBits);
        else
          Count(Back - Run, Back, PhaseAt(Back - Run), TailChanged, TailBits);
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
  Report(Place, In, E);

  // Back in step at Back; the bytes read past it are fed again.
  const std::size_t Phase = PhasePlus(FStartPhase, E, FLength);
  FReplay.assign(At(Back), At(FEnd));
  FEnd = Back;
  FStartPhase = Phase;
  FInPlace = false;
  FBuffer.clear();
  FTail = {};
}

void TDamageTracker::GoLong() {
  // The latest bytes that an extra run at the end may take: at most half a
  // period, for its expected length is the nearest to what arrived. A
  // multiple of 16 nibbles, so that whole words of them can be written.
  FLong = true;
  FTailSize = (FIndex->Period() / 2 + 8 * 4096 + 15) / 16 * 16;
  FTail.assign(FTailSize / 2, 0);
  const std::uint64_t From =
      FEnd - std::min<std::uint64_t>(FEnd - FBase, FTailSize - 4096);
  Remember(From, FEnd);
  // The head goes, and its memory with it: what is kept of the bytes is
  // what the window search may still look at.
  const std::uint64_t Keep = KeepFrom();
  std::vector<unsigned char> Kept(At(Keep), At(FEnd));
  FBuffer.swap(Kept);
  FBase = Keep;
}

void TDamageTracker::Remember(std::uint64_t From, std::uint64_t To) {
  std::size_t Phase = PhaseAt(From);
  const unsigned char *Master = FPattern.Data();
  const auto One = [&](std::uint64_t O) {
    const auto Bits = static_cast<unsigned>(
        std::popcount(static_cast<unsigned>(*At(O) ^ Master[Phase])));
    const std::size_t Slot = static_cast<std::size_t>(O % FTailSize);
    unsigned char &Pair = FTail[Slot / 2];
    Pair = static_cast<unsigned char>(Slot % 2 ? (Pair & 0x0F) | (Bits << 4)
                                               : (Pair & 0xF0) | Bits);
    if (++Phase == FLength)
      Phase = 0;
  };
  std::uint64_t O = From;
  for (; O < To && O % 16 != 0; ++O)
    One(O);
  // Sixteen bytes at a time: the bit count of each byte of the difference,
  // then two counts a byte.
  for (; O + 16 <= To; O += 16) {
    unsigned char *Out = FTail.data() + O % FTailSize / 2;
    for (int Half = 0; Half < 2; ++Half) {
      std::uint64_t V = Load64(At(O) + 8 * Half) ^ Load64(Master + Phase);
      V = V - ((V >> 1) & 0x5555555555555555u);
      V = (V & 0x3333333333333333u) + ((V >> 2) & 0x3333333333333333u);
      V = (V + (V >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
      V |= V >> 4;
      for (int K = 0; K < 4; ++K)
        Out[4 * Half + K] = static_cast<unsigned char>(V >> (16 * K));
      Phase += 8;
      if (Phase >= FLength)
        Phase -= FLength;
    }
  }
  for (; O < To; ++O)
    One(O);
}

void TDamageTracker::TailCount(std::uint64_t From, std::uint64_t To,
                               std::uint64_t &Changed,
                               std::uint64_t &Bits) const noexcept {
  for (std::uint64_t O = From; O < To; ++O) {
    const std::size_t Slot = static_cast<std::size_t>(O % FTailSize);
    const unsigned Nibble = (FTail[Slot / 2] >> (Slot % 2 * 4)) & 0x0F;
    Changed += Nibble != 0;
    Bits += Nibble;
  }
}

} // namespace Seqchk
