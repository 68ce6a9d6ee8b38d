#include "WindowIndex.h"

#include "Bytes.h"
#include "platform/System.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Seqchk {

namespace {
// The index's shape for a period: the smaller the share of phases it
// holds, the more input offsets are looked up. A full index costs about 6
// bytes a phase; every 4th, 1.4; every 8th, 0.7. Together with the master,
// the bytes of a long place and the reader's buffers, they stay within
// twice the count plus 64 MiB.
struct TShape {
  std::size_t Sampling, Stride, Width;
};
TShape ShapeFor(std::size_t Period) {
  constexpr std::size_t MiB = 1024 * 1024;
  if (Period <= 4 * MiB)
    return {1, 16, 17};
  if (Period <= 32 * MiB)
    return {4, 5, 13};
  return {8, 3, 9};
}
} // namespace

std::size_t TWindowIndex::PeriodOf(const unsigned char *Master, std::size_t N) {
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

TWindowIndex::TWindowIndex(const Masters::TRepeatedMaster &Pattern)
    : FMaster(Pattern.Data()) {
  FPeriod = PeriodOf(FMaster, Pattern.Length());
  const TShape Shape = ShapeFor(FPeriod);
  FSampling = Shape.Sampling;
  FStride = Shape.Stride;
  FWidth = Shape.Width;

  // Every Sampling-th phase, and the last Stride phases before the wrap,
  // so that an agreement across the wrap is found too. They are walked
  // twice, to count and to file them, rather than listed.
  const std::size_t Tail = FPeriod > FStride ? FPeriod - FStride : 0;
  const auto ForEachPhase = [&](auto &&Visit) {
    for (std::size_t Q = 0; Q < FPeriod; Q += FSampling)
      if (Q < Tail)
        Visit(static_cast<std::uint32_t>(Q));
    for (std::size_t Q = Tail; Q < FPeriod; ++Q)
      Visit(static_cast<std::uint32_t>(Q));
  };
  std::size_t Entries = 0;
  ForEachPhase([&](std::uint32_t) { ++Entries; });

  // Four entries a bucket, on average.
  std::size_t Buckets = 1;
  while (Buckets * 4 < Entries)
    Buckets *= 2;
  FMask = Buckets - 1;
  // A blocked filter: three bits of one word a window, 8 bits a window but
  // for the largest indexes, whose memory is dear.
  const std::size_t BitsPerEntry = Entries <= (std::size_t{1} << 26) ? 8 : 4;
  std::size_t Words = 1;
  while (Words * 64 < Entries * BitsPerEntry)
    Words *= 2;
  FFilterShift = 64 - static_cast<unsigned>(std::countr_zero(Words));
  // The tables are read at random, a lookup at a time: large pages, if the
  // system will, before they are first touched.
  const auto Reserve = [](auto &Table, std::size_t Size) {
    Table.reserve(Size);
    Rtl::System().AdviseRandomAccess(Table.data(),
                                     Size * sizeof(Table.front()));
  };
  Reserve(FFilter, Words);
  Reserve(FStart, Buckets + 1);
  Reserve(FEntries, Entries);
  FFilter.assign(Words, 0);

  // A counting sort into the buckets, FStart serving as the cursor.
  // Each pass scatters over tables larger than the cache: the phases are
  // taken a batch at a time, their slots fetched ahead.
  const auto InBatches = [&](auto &&Fetch, auto &&Visit) {
    constexpr std::size_t Batch = 32;
    std::uint32_t Phases[Batch];
    std::uint64_t Hashes[Batch];
    std::size_t K = 0;
    const auto Flush = [&] {
      for (std::size_t I = 0; I < K; ++I)
        Visit(Phases[I], Hashes[I]);
      K = 0;
    };
    ForEachPhase([&](std::uint32_t Q) {
      Phases[K] = Q;
      Hashes[K] = HashOf(FMaster + Q);
      Fetch(Hashes[K]);
      if (++K == Batch)
        Flush();
    });
    Flush();
  };
  FStart.assign(Buckets + 1, 0);
  InBatches(
      [&](std::uint64_t H) {
        __builtin_prefetch(FStart.data() + Bucket(H) + 1);
        __builtin_prefetch(FFilter.data() + Word(H));
      },
      [&](std::uint32_t, std::uint64_t H) {
        ++FStart[Bucket(H) + 1];
        FFilter[Word(H)] |= FilterBits(H);
      });
  for (std::size_t B = 0; B < Buckets; ++B)
    FStart[B + 1] += FStart[B];
  FEntries.resize(Entries);
  InBatches(
      [&](std::uint64_t H) { __builtin_prefetch(FStart.data() + Bucket(H)); },
      [&](std::uint32_t Q, std::uint64_t H) {
        FEntries[FStart[Bucket(H)]++] = Q;
      });
  // Each cursor now stands at the start of the next bucket.
  for (std::size_t B = Buckets; B > 0; --B)
    FStart[B] = FStart[B - 1];
  FStart[0] = 0;
  // Each bucket's phases came in phase order (but for the tail); they are
  // put in their final order when the bucket is first looked into.
  FSorted.assign((Buckets + 63) / 64, 0);
}

void TWindowIndex::Sort(std::size_t B) const {
  // Within a bucket, the phases of one window together (by its hash, as
  // FindHash looks for them), by their context (by its hash, as RunEnd
  // looks for it) and then in order. Done when a bucket is first looked
  // into: most never are.
  FSorted[B / 64] |= std::uint64_t{1} << (B % 64);
  std::uint32_t *Lo = FEntries.data() + FStart[B];
  std::uint32_t *Hi = FEntries.data() + FStart[B + 1];
  const auto Size = static_cast<std::size_t>(Hi - Lo);
  if (Size < 2)
    return;
  struct TKey {
    std::uint64_t Window, Context;
    std::uint32_t Phase;
    bool operator<(const TKey &O) const noexcept {
      return Window != O.Window     ? Window < O.Window
             : Context != O.Context ? Context < O.Context
                                    : Phase < O.Phase;
    }
  };
  const auto KeyOf = [&](std::uint32_t Q) {
    return TKey{HashOf(FMaster + Q), ContextHash(Q), Q};
  };
  // A large bucket is mostly one window in a few contexts (a master whose
  // windows repeat): its phases, already in order, are dealt out to the
  // few kinds stably rather than sorted. Its keys are worked out as they
  // are needed rather than held: held, they took four times the memory
  // of the index for such a master.
  constexpr std::size_t FewKinds = 64;
  using TKind = std::pair<std::uint64_t, std::uint64_t>;
  std::vector<TKind> Kinds;
  bool InOrder = true;
  TKey Before = KeyOf(*Lo);
  for (const std::uint32_t *E = Lo; E < Hi; ++E) {
    const TKey K = E == Lo ? Before : KeyOf(*E);
    InOrder = InOrder && (E == Lo || Before < K);
    Before = K;
    const TKind Kind{K.Window, K.Context};
    if (Kinds.size() <= FewKinds &&
        std::find(Kinds.begin(), Kinds.end(), Kind) == Kinds.end())
      Kinds.push_back(Kind);
  }
  if (InOrder)
    return;
  if (Kinds.size() >= FewKinds || Size < 2 * FewKinds) {
    std::vector<TKey> Keys;
    Keys.reserve(Size);
    for (const std::uint32_t *E = Lo; E < Hi; ++E)
      Keys.push_back(KeyOf(*E));
    std::sort(Keys.begin(), Keys.end());
    for (const TKey &K : Keys)
      *Lo++ = K.Phase;
    return;
  }
  std::sort(Kinds.begin(), Kinds.end());
  std::vector<unsigned char> KindOf(Size); // fewer than 256 kinds
  std::vector<std::size_t> Starts(Kinds.size() + 1, 0);
  for (std::size_t I = 0; I < Size; ++I) {
    const TKey K = KeyOf(Lo[I]);
    KindOf[I] = static_cast<unsigned char>(
        std::lower_bound(Kinds.begin(), Kinds.end(),
                         TKind{K.Window, K.Context}) -
        Kinds.begin());
    ++Starts[KindOf[I] + 1u];
  }
  for (std::size_t I = 0; I < Kinds.size(); ++I)
    Starts[I + 1] += Starts[I];
  std::vector<std::uint32_t> Dealt(Size);
  for (std::size_t I = 0; I < Size; ++I)
    Dealt[Starts[KindOf[I]]++] = Lo[I];
  std::copy(Dealt.begin(), Dealt.end(), Lo);
  // Each kind is a run: the lookups of this bucket need not look for them.
  TKinds &Found = FKinds[B];
  for (std::size_t I = 0; I < Kinds.size(); ++I) {
    Found.Windows.push_back(Kinds[I].first);
    Found.Ends.push_back(Lo + Starts[I]);
  }
}

std::uint64_t TWindowIndex::HashOf(const unsigned char *P) const noexcept {
  // Three overlapping words cover any width from 9 to 24 bytes.
  const std::uint64_t A = Load64(P), B = Load64(P + (FWidth - 8) / 2),
                      C = Load64(P + FWidth - 8);
  return MixBits(A * 0x9E3779B97F4A7C15u ^
                 std::rotl(B * 0xC2B2AE3D27D4EB4Fu, 23) ^
                 std::rotl(C * 0x165667B19E3779F9u, 41));
}

TWindowIndex::TGroup TWindowIndex::FindHash(std::uint64_t H) const {
  if (!MayHold(H))
    return {};
  const std::size_t B = Bucket(H);
  const std::uint32_t *First = FEntries.data() + FStart[B];
  const std::uint32_t *Last = FEntries.data() + FStart[B + 1];
  if (!(FSorted[B / 64] >> (B % 64) & 1)) {
    // Most lookups that pass the filter find nothing: they need no order.
    if (std::none_of(First, Last,
                     [&](std::uint32_t Q) { return HashOf(FMaster + Q) == H; }))
      return {};
    Sort(B);
  }
  // Windows that only share the hash may come along; the agreement of
  // WindowSize bytes is checked for every phase taken.
  TGroup G;
  if (const auto It = FKinds.find(B); It != FKinds.end()) {
    const TKinds &K = It->second;
    const auto From = std::lower_bound(K.Windows.begin(), K.Windows.end(), H);
    const auto To = std::upper_bound(From, K.Windows.end(), H);
    if (From == To)
      return {};
    const auto I = static_cast<std::size_t>(From - K.Windows.begin());
    const auto J = static_cast<std::size_t>(To - K.Windows.begin());
    G.Lo = I == 0 ? First : K.Ends[I - 1];
    G.Hi = K.Ends[J - 1];
    G.RunEnds = K.Ends.data() + I;
    return G;
  }
  G.Lo = std::partition_point(
      First, Last, [&](std::uint32_t Q) { return HashOf(FMaster + Q) < H; });
  G.Hi = std::partition_point(
      G.Lo, Last, [&](std::uint32_t Q) { return HashOf(FMaster + Q) == H; });
  return G;
}

const unsigned char *TWindowIndex::Context(std::uint32_t Q) const noexcept {
  // The master repeated in memory holds the bytes before a phase once it
  // is a whole number of periods in; the period is at most its span.
  std::size_t At = Q;
  if (At < ContextBefore)
    At += (ContextBefore + FPeriod - 1) / FPeriod * FPeriod;
  return FMaster + At - ContextBefore;
}

std::uint64_t TWindowIndex::ContextHash(std::uint32_t Q) const noexcept {
  const unsigned char *P = Context(Q);
  std::uint64_t H = 0;
  for (std::size_t I = 0; I < ContextBefore + ContextAfter; I += 8)
    H = MixBits((H ^ Load64(P + I)) * 0x9E3779B97F4A7C15u);
  return H;
}

const std::uint32_t *TWindowIndex::RunEnd(const std::uint32_t *Lo,
                                          const std::uint32_t *Hi) const {
  const std::uint64_t First = ContextHash(*Lo);
  return std::partition_point(
      Lo + 1, Hi, [&](std::uint32_t Q) { return ContextHash(Q) == First; });
}

std::size_t TWindowIndex::NearestIn(const std::uint32_t *Lo,
                                    const std::uint32_t *Hi,
                                    std::size_t Target) const {
  const std::uint32_t *Up = std::lower_bound(
      Lo, Hi, Target, [](std::uint32_t Q, std::size_t T) { return Q < T; });
  const std::size_t Above = Up == Hi ? *Lo : *Up;
  const std::size_t Below = Up == Lo ? Hi[-1] : Up[-1];
  const std::size_t UpDistance = (Above + FPeriod - Target) % FPeriod;
  const std::size_t DownDistance = (Target + FPeriod - Below) % FPeriod;
  return DownDistance <= UpDistance ? Below : Above;
}

} // namespace Seqchk
