#include "seqchk/Damage.h"

#include "platform/Text.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Seqchk {

namespace {
std::uint64_t Load64(const unsigned char *P) noexcept {
  std::uint64_t V;
  std::memcpy(&V, P, sizeof V);
  return V;
}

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

std::uint64_t Mix(std::uint64_t H) noexcept {
  H ^= H >> 32;
  H *= 0x9E3779B97F4A7C15u;
  H ^= H >> 29;
  return H;
}
} // namespace

// ---------------------------------------------------------------- index

// An index of the master's windows, so that finding where the input is
// back in step costs one lookup per few input bytes, never a scan of the
// master. A 32-byte stretch of agreement that starts at input offset t
// holds, for each of the Stride offsets t .. t+Stride-1, a window of
// Width = 33 - Stride bytes; one of those offsets is a multiple of Stride.
// So only those input offsets are looked up, and every master window of
// Width bytes is in the index. A master with a shorter period is indexed
// over one period. A period too long for the index has only every
// Sampling-th window in it; every input offset is then looked up with the
// full 32 bytes, and a place may end up to Sampling bytes late.
class TWindowIndex {
public:
  static constexpr std::size_t MaxEntries = std::size_t{1} << 24;

  explicit TWindowIndex(const TPattern &Pattern) : FMaster(Pattern.Data()) {
    const std::size_t N = Pattern.Length();
    FPeriod = PeriodOf(FMaster, N);
    FSampling = (FPeriod + MaxEntries - 1) / MaxEntries;
    static_assert(TDamageTracker::WindowSize == 32);
    FStride = FSampling == 1 ? 16 : 1;
    FWidth = TDamageTracker::WindowSize + 1 - FStride;

    const std::size_t Entries = (FPeriod + FSampling - 1) / FSampling;
    std::size_t Buckets = 1;
    const std::size_t PerBucket = Entries > (std::size_t{1} << 20) ? 64 : 2;
    while (Buckets * PerBucket < Entries)
      Buckets *= 2;
    FMask = Buckets - 1;
    FStart.assign(Buckets + 1, 0);
    FEntries.resize(Entries);
    // A bitmap of the windows' hashes turns most lookups away before they
    // touch the buckets: 8 bits a window, but 2 for the largest masters
    // that are indexed whole, whose memory is dear (a sampled index looks
    // up every input offset and has room to spare).
    std::size_t Bits = 64;
    const std::size_t BitsPerEntry =
        FSampling == 1 && Entries > (std::size_t{1} << 22) ? 2 : 8;
    while (Bits < Entries * BitsPerEntry)
      Bits *= 2;
    FFilterShift = 64 - static_cast<unsigned>(std::countr_zero(Bits));
    FFilter.assign(Bits / 64, 0);
    for (std::size_t E = 0; E < Entries; ++E) {
      const std::uint64_t H = Hash(FMaster + E * FSampling);
      ++FStart[Bucket(H) + 1];
      const std::size_t Bit = FilterBit(H);
      FFilter[Bit / 64] |= std::uint64_t{1} << (Bit % 64);
    }
    for (std::size_t B = 0; B < Buckets; ++B)
      FStart[B + 1] += FStart[B];
    std::vector<std::uint32_t> Fill(FStart.begin(), FStart.end() - 1);
    for (std::size_t E = 0; E < Entries; ++E) {
      const std::uint64_t H = Hash(FMaster + E * FSampling);
      FEntries[Fill[Bucket(H)]++] =
          (Tag(H) << 24) | static_cast<std::uint32_t>(E);
    }
  }

  std::size_t Period() const noexcept { return FPeriod; }
  std::size_t Stride() const noexcept { return FStride; }
  std::size_t Sampling() const noexcept { return FSampling; }

  // Calls Found(Q) for every indexed phase Q whose window equals the
  // Width bytes at Window.
  template <class TFound>
  void Lookup(const unsigned char *Window, TFound &&Found) const {
    const std::uint64_t H = Hash(Window);
    const std::size_t Bit = FilterBit(H);
    if (!(FFilter[Bit / 64] >> (Bit % 64) & 1))
      return;
    const std::uint32_t WantTag = Tag(H);
    const std::size_t B = Bucket(H);
    for (std::uint32_t I = FStart[B]; I < FStart[B + 1]; ++I) {
      const std::uint32_t Entry = FEntries[I];
      if ((Entry >> 24) != WantTag)
        continue;
      const std::size_t Q = (Entry & 0xFFFFFFu) * FSampling;
      if (std::memcmp(Window, FMaster + Q, FWidth) == 0)
        Found(Q);
    }
  }

private:
  // The shortest period of the master that divides its length.
  static std::size_t PeriodOf(const unsigned char *Master, std::size_t N) {
    std::vector<std::size_t> Divisors;
    for (std::size_t D = 1; D * D <= N; ++D)
      if (N % D == 0) {
        Divisors.push_back(D);
        Divisors.push_back(N / D);
      }
    std::sort(Divisors.begin(), Divisors.end());
    for (const std::size_t P : Divisors)
      if (P == N || std::memcmp(Master, Master + P, N - P) == 0)
        return P;
    return N;
  }

  // Of a window of Width bytes: 17, or 32 for a sampled index.
  std::uint64_t Hash(const unsigned char *P) const noexcept {
    const std::uint64_t A = Load64(P), B = Load64(P + 8);
    std::uint64_t H =
        A * 0x9E3779B97F4A7C15u ^ std::rotl(B * 0xC2B2AE3D27D4EB4Fu, 23);
    if (FWidth == 32)
      H ^= std::rotl(Load64(P + 16) * 0x165667B19E3779F9u, 41) ^
           Load64(P + 24) * 0xD6E8FEB86659FD93u;
    else
      H ^= P[16] * 0xD6E8FEB86659FD93u;
    return Mix(H);
  }
  std::size_t FilterBit(std::uint64_t H) const noexcept {
    return static_cast<std::size_t>((H * 0xD6E8FEB86659FD93u) >> FFilterShift);
  }
  std::size_t Bucket(std::uint64_t H) const noexcept {
    return static_cast<std::size_t>(H >> 20) & FMask;
  }
  static std::uint32_t Tag(std::uint64_t H) noexcept {
    return static_cast<std::uint32_t>(H >> 56);
  }

  const unsigned char *FMaster;
  std::size_t FPeriod = 1;
  std::size_t FSampling = 1;
  std::size_t FStride = 16;
  std::size_t FWidth = 17;
  std::size_t FMask = 0;
  unsigned FFilterShift = 58;
  std::vector<std::uint64_t> FFilter;
  std::vector<std::uint32_t> FStart;
  std::vector<std::uint32_t> FEntries;
};

// ---------------------------------------------------------------- texts

std::string BitErrorRate(std::uint64_t Bits, std::uint64_t Total) {
  if (Bits == 0 || Total == 0)
    return "0.0e+00";
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.1e",
                static_cast<double>(Bits) / (8.0 * static_cast<double>(Total)));
  // Some C libraries print three exponent digits; the text has two.
  std::string Result(Text);
  const std::size_t E = Result.find('e');
  if (E != std::string::npos && E + 2 < Result.size()) {
    std::string Digits = Result.substr(E + 2);
    while (Digits.size() > 2 && Digits[0] == '0')
      Digits.erase(0, 1);
    Result = Result.substr(0, E + 2) + Digits;
  }
  return Result;
}

namespace {
std::string Changed(std::uint64_t Bytes, std::uint64_t Bits) {
  return Rtl::Format(
      "%llu changed (%llu %s)", static_cast<unsigned long long>(Bytes),
      static_cast<unsigned long long>(Bits), Bits == 1 ? "bit" : "bits");
}
} // namespace

std::string PlaceText(const TPlace &Place) {
  std::string Text = Rtl::Format("Mismatch at %llu character: ",
                                 static_cast<unsigned long long>(Place.Offset));
  const char *Separator = "";
  if (Place.Changed) {
    Text += Changed(Place.Changed, Place.Bits);
    Separator = ", ";
  }
  if (Place.Missing) {
    Text +=
        Separator + Rtl::Format("%llu missing",
                                static_cast<unsigned long long>(Place.Missing));
    Separator = ", ";
  }
  if (Place.Extra)
    Text +=
        Separator +
        Rtl::Format("%llu extra", static_cast<unsigned long long>(Place.Extra));
  return Text;
}

std::string SummaryText(std::uint64_t Total, std::uint64_t Places,
                        const TPlace &Sums) {
  return Rtl::Format(
      "Checked %llu characters: %llu damaged %s, %s, %llu missing, %llu "
      "extra, bit error rate %s",
      static_cast<unsigned long long>(Total),
      static_cast<unsigned long long>(Places), Places == 1 ? "place" : "places",
      Changed(Sums.Changed, Sums.Bits).c_str(),
      static_cast<unsigned long long>(Sums.Missing),
      static_cast<unsigned long long>(Sums.Extra),
      BitErrorRate(Sums.Bits, Total).c_str());
}

// ---------------------------------------------------------------- tracker

namespace {
// A place takes its bytes in pieces of this size, and is looked for the
// way back into step after each, so at most this much is read twice.
constexpr std::size_t Chunk = 4096;
} // namespace

TDamageTracker::TDamageTracker(const TPattern &Pattern, std::uint64_t Start)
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

void TDamageTracker::Feed(const unsigned char *Bytes, std::size_t Size) {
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
