#include "seqchk/latency/Histogram.h"

#include <algorithm>

namespace Seqchk {

namespace {
// Each decade from 1 us up holds 900 buckets, of 100 to 999 units of a
// hundredth of its start: the first bucket holds everything up to 1 us.
constexpr std::size_t PerDecade = 900;
constexpr std::size_t Decades = 9; // 1 us to 1000 s
constexpr std::size_t Buckets = 1 + PerDecade * Decades;

// 10^K nanoseconds, for K from 0 to 12.
constexpr std::uint64_t Power(unsigned K) noexcept {
  std::uint64_t P = 1;
  for (unsigned I = 0; I < K; ++I)
    P *= 10;
  return P;
}
} // namespace

THistogram::THistogram() : FBuckets(Buckets, 0) {}

std::size_t THistogram::BucketOf(std::uint64_t Ns) noexcept {
  if (Ns <= Least)
    return 0;
  if (Ns > Most)
    return Buckets - 1;
  unsigned D = 3; // Ns lies in (10^D, 10^(D+1)]
  while (Ns > Power(D + 1))
    ++D;
  const std::uint64_t Unit = Power(D - 2);
  const std::uint64_t M = (Ns - 1) / Unit; // 100 to 999
  return 1 + (D - 3) * PerDecade + static_cast<std::size_t>(M - 100);
}

std::uint64_t THistogram::UpperEdge(std::size_t Bucket) noexcept {
  if (Bucket == 0)
    return Least;
  const std::size_t I = Bucket - 1;
  const auto D = static_cast<unsigned>(3 + I / PerDecade);
  return (100 + I % PerDecade + 1) * Power(D - 2);
}

void THistogram::Add(std::uint64_t Ns) noexcept {
  ++FBuckets[BucketOf(Ns)];
  FMin = FCount ? std::min(FMin, Ns) : Ns;
  FMax = std::max(FMax, Ns);
  ++FCount;
  FSum += static_cast<double>(Ns);
}

std::uint64_t THistogram::AtRank(std::uint64_t Rank) const noexcept {
  if (FCount == 0)
    return 0;
  Rank = std::clamp<std::uint64_t>(Rank, 1, FCount);
  if (Rank == FCount)
    return FMax; // exact, even past the last bucket
  std::uint64_t Seen = 0;
  for (std::size_t I = 0; I < FBuckets.size(); ++I) {
    Seen += FBuckets[I];
    // The first bucket holds everything up to 1 us: told as the least.
    if (Seen >= Rank)
      return I == 0 ? Min() : std::clamp(UpperEdge(I), Min(), FMax);
  }
  return FMax;
}

std::uint64_t THistogram::NearestRank(std::uint64_t Count,
                                      unsigned PerMille) noexcept {
  // ceil(N x q) without floating point, so p50 of 2 samples is the first.
  const std::uint64_t Rank =
      (Count / 1000) * PerMille + ((Count % 1000) * PerMille + 999) / 1000;
  return std::max<std::uint64_t>(Rank, 1);
}

std::uint64_t THistogram::Percentile(unsigned PerMille) const noexcept {
  return AtRank(NearestRank(FCount, PerMille));
}

std::uint64_t THistogram::CountAtMost(std::uint64_t Bound) const noexcept {
  std::uint64_t Count = 0;
  for (std::size_t I = 0; I < FBuckets.size() && UpperEdge(I) <= Bound; ++I)
    Count += FBuckets[I];
  return Count;
}

} // namespace Seqchk
