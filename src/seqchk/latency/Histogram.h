// A histogram of durations in nanoseconds whose memory stays the same
// however many samples it takes: log-linear, three significant decimal
// digits per bucket, so that every bucket is less than 1 % wide and the
// 1-2-5 steps of a metrics exporter fall on bucket edges.
#ifndef SEQCHK_SEQCHK_LATENCY_HISTOGRAM_H
#define SEQCHK_SEQCHK_LATENCY_HISTOGRAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Seqchk {

class THistogram {
public:
  // Samples from 1 us to 1000 s are told apart; those outside go to the
  // first or the last bucket, and are still counted.
  static constexpr std::uint64_t Least = 1000;
  static constexpr std::uint64_t Most = 1000000000000;

  THistogram();

  void Add(std::uint64_t Nanoseconds) noexcept;

  std::uint64_t Count() const noexcept { return FCount; }
  // The smallest and the largest sample, exactly; 0 with none.
  std::uint64_t Min() const noexcept { return FCount ? FMin : 0; }
  std::uint64_t Max() const noexcept { return FMax; }
  // The sum of every sample, for a mean or an exporter's _sum.
  double Sum() const noexcept { return FSum; }

  // The Rank-th smallest sample (from 1 to Count()), as its bucket's
  // upper edge, kept within Min() and Max(): never below the sample, and
  // less than 1 % above it for samples in range; a duration of three
  // significant digits is told as itself. Samples up to 1 us are told as
  // the smallest. 0 with none.
  std::uint64_t AtRank(std::uint64_t Rank) const noexcept;
  // The nearest-rank percentile: the sample of rank ceil(Count x
  // PerMille / 1000), at least the first. 999 is p99.9.
  std::uint64_t Percentile(unsigned PerMille) const noexcept;
  // That rank among Count samples.
  static std::uint64_t NearestRank(std::uint64_t Count,
                                   unsigned PerMille) noexcept;
  // How many samples are at most Bound; exact where Bound is an edge of
  // the buckets, which every 1-2-5 step from 1 us to 1000 s is.
  std::uint64_t CountAtMost(std::uint64_t Bound) const noexcept;

  // Each bucket that holds samples, in rising order: Visit(Edge, Count)
  // with its upper edge.
  template <class TVisit> void ForEach(TVisit &&Visit) const {
    for (std::size_t I = 0; I < FBuckets.size(); ++I)
      if (FBuckets[I])
        Visit(UpperEdge(I), FBuckets[I]);
  }

  // The bucket a sample goes to, and its upper edge (a sample equal to
  // it is in it).
  static std::size_t BucketOf(std::uint64_t Nanoseconds) noexcept;
  static std::uint64_t UpperEdge(std::size_t Bucket) noexcept;

private:
  std::vector<std::uint64_t> FBuckets;
  std::uint64_t FCount = 0;
  std::uint64_t FMin = 0;
  std::uint64_t FMax = 0;
  double FSum = 0;
};

} // namespace Seqchk

#endif
