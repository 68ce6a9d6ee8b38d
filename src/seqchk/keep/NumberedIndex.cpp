#include "NumberedIndex.h"

#include "Bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Seqchk {

namespace {
// A few stream positions at a time are made while the index is built.
constexpr std::size_t Piece = 1 << 20;
} // namespace

TNumberedIndex::TNumberedIndex(const Masters::TNumberedStream &Stream,
                               std::uint64_t Low, std::uint64_t High) {
  Build(Stream, Low, High);
}

void TNumberedIndex::Build(const Masters::TNumberedStream &Stream,
                           std::uint64_t Low, std::uint64_t High) {
  FLow = Low;
  FHigh = High;
  FWidth = 17;
  FStride = 16;
  FSampling = 1;
  const auto Positions = static_cast<std::size_t>(High - Low);
  // Every position while that is cheap. Beyond, every Sampling-th, with
  // windows of 9 bytes looked up every Stride bytes of the input
  // (Stride x Sampling <= 24, the two coprime), sparse enough that the
  // index takes about as much memory as one block (7 bytes an entry).
  if (Positions > 12u * 1024 * 1024) {
    constexpr std::size_t Spare = 28u * 1024 * 1024;
    const std::size_t Needed = Positions / 3 * 21 / (Positions / 3 + Spare) + 1;
    constexpr struct {
      std::size_t Sampling, Stride;
    } Shapes[] = {{5, 4}, {7, 3}, {11, 2}, {23, 1}};
    FWidth = 9;
    for (const auto &S : Shapes) {
      FSampling = S.Sampling;
      FStride = S.Stride;
      if (S.Sampling >= Needed)
        break;
    }
  }
  const std::size_t Count = (Positions + FSampling - 1) / FSampling;
  // About two entries a bucket, four once the index is sparse.
  const std::size_t Buckets =
      std::bit_ceil(std::max<std::size_t>(Count / (FSampling > 1 ? 4 : 2), 1));
  FMask = Buckets - 1;
  // Eight filter bits an entry: most lookups of input that is out of step
  // end at the filter.
  const std::size_t FilterBits =
      std::bit_ceil(std::max<std::size_t>(8 * Count, 64));
  FFilterShift = static_cast<unsigned>(64 - std::countr_zero(FilterBits));
  FFilter.assign(FilterBits / 64, 0);
  FStart.assign(Buckets + 2, 0);
  FEntries.resize(Count);

  // A place opens at most every few blocks of a damaged stream, and each
  // builds its own index: while the windows fit, their buckets are found
  // once and kept for the second pass (4 bytes a window, so only for the
  // small index of a few blocks); beyond, the windows are made again rather
  // than kept.
  const bool Keep = Count <= KeptBuckets;
  if (Keep)
    FKept.resize(Count);
  // No larger than the blocks at hand, and kept for the next place.
  FBytes.resize(std::min(Piece, Positions) + WindowSize);
  const auto EachWindow = [&](auto Visit) {
    for (std::size_t From = 0; From < Positions; From += Piece) {
      const std::size_t Part = std::min(Piece, Positions - From);
      Stream.Fill(Low + From, FBytes.data(), Part + WindowSize);
      for (std::size_t Q = (From + FSampling - 1) / FSampling * FSampling;
           Q < From + Part; Q += FSampling)
        Visit(Q, HashOf(FBytes.data() + (Q - From)));
    }
  };
  // Bucket B's entries end at FStart[B + 1] once counted and summed, and
  // are put in from there down, so that FStart[B + 1] ends where they begin
  // and no second array of bucket ends is needed. (Through locals: the
  // counts are stored as the same type as the filter's shift, which the
  // compiler would otherwise load again after every count.)
  std::uint32_t *const Start = FStart.data();
  std::uint64_t *const Filter = FFilter.data();
  std::uint32_t *const Entries = FEntries.data();
  std::uint32_t *const Kept = FKept.data();
  const std::size_t Mask = FMask;
  const unsigned Shift = FFilterShift;
  const std::size_t Sampling = FSampling;
  const auto BucketOf = [Mask](std::uint64_t H) {
    return static_cast<std::size_t>(H >> 7) & Mask;
  };
  // The windows come in order, each the next of the buckets kept.
  std::size_t Next = 0;
  EachWindow([&](std::size_t, std::uint64_t H) {
    const std::size_t B = BucketOf(H);
    if (Keep)
      Kept[Next++] = static_cast<std::uint32_t>(B);
    ++Start[B + 1];
    const std::uint64_t Bit = H >> Shift;
    Filter[static_cast<std::size_t>(Bit >> 6)] |= std::uint64_t{1}
                                                  << (Bit & 63);
  });
  for (std::size_t B = 0; B < Buckets; ++B)
    Start[B + 1] += Start[B];
  Start[Buckets + 1] = static_cast<std::uint32_t>(Count);
  const auto Put = [&](std::size_t Q, std::uint64_t H) {
    Entries[--Start[BucketOf(H) + 1]] = static_cast<std::uint32_t>(Q);
  };
  if (Keep) {
    for (std::size_t I = 0; I < Count; ++I)
      Entries[--Start[Kept[I] + 1]] = static_cast<std::uint32_t>(I * Sampling);
  } else {
    EachWindow(Put);
  }
}

std::uint64_t
TNumberedIndex::HashOf(const unsigned char *Window) const noexcept {
  std::uint64_t H = Load64(Window) * 0x9E3779B97F4A7C15u;
  if (FWidth == 17)
    H = (H ^ Load64(Window + 8)) * 0x9E3779B97F4A7C15u ^ Window[16];
  else
    H ^= Window[8];
  return HashMix64(H);
}

} // namespace Seqchk
